// SPDX-License-Identifier: MIT
#include "reply_reader.h"

#include "../ber/ber.h"

namespace quillow {

// Error-status and error-index travel as INTEGERs of one to four content
// bytes; a longer one is no number an agent answers with.
bool ReplyReader::readInteger(std::size_t end, std::int32_t& value) {
    std::size_t contentEnd = 0;
    if (!enter(kTagInteger, end, contentEnd)) return false;
    const std::size_t size = contentEnd - cursor_.offset();
    const std::uint8_t* bytes = cursor_.take(size);
    if (bytes == nullptr || size == 0 || size > 4) {
        cursor_.markBad();
        return false;
    }
    std::uint32_t bits = (bytes[0] & 0x80u) != 0 ? 0xFFFFFFFFu : 0u;
    for (std::size_t i = 0; i < size; ++i) bits = (bits << 8) | bytes[i];
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool ReplyReader::readMessageHeader(ReplyHeader& header) {
    std::size_t messageEnd = 0;
    std::size_t end = 0;
    if (!enter(kTagSequence, cursor_.size(), messageEnd) || !enter(kTagInteger, messageEnd, end)) return false;
    // Only a one-byte version can be one a request of ours went out in; a
    // longer INTEGER whose low byte matches is another version.
    const std::size_t versionSize = end - cursor_.offset();
    const std::uint8_t* version = cursor_.take(versionSize);
    header.version = versionSize == 1 && version != nullptr && *version < 0x80u ? *version : -1;
    if (!enter(kTagOctetString, messageEnd, end)) return false;
    header.community.size = end - cursor_.offset();
    header.community.data = cursor_.take(header.community.size);
    return readPduFrom(messageEnd, header);
}

bool ReplyReader::readPduHeader(ReplyHeader& header) { return readPduFrom(cursor_.size(), header); }

bool ReplyReader::readPduFrom(std::size_t end, ReplyHeader& header) {
    const int tag = cursor_.peek(0);
    if (tag < 0) {
        cursor_.markBad();
        return false;
    }
    header.pduTag = static_cast<std::uint8_t>(tag);
    std::size_t pduEnd = 0;
    std::size_t idEnd = 0;
    if (!enter(header.pduTag, end, pduEnd) || !enter(kTagInteger, pduEnd, idEnd)) return false;
    header.requestId.size = idEnd - cursor_.offset();
    header.requestId.data = cursor_.take(header.requestId.size);
    if (!readInteger(pduEnd, header.errorStatus) || !readInteger(pduEnd, header.errorIndex)) return false;
    if (!enter(kTagSequence, pduEnd, listEnd_)) return false;
    return cursor_.good();
}

bool ReplyReader::nextBinding(BindingSpan& binding) {
    if (cursor_.bad() || cursor_.offset() >= listEnd_) return false;
    std::size_t bindingEnd = 0;
    if (!enter(kTagSequence, listEnd_, bindingEnd)) return false;
    // The name: any tag, so that a caller can tell a name that is no
    // identifier from a binding that is not one.
    binding.nameTag = cursor_.readByte();
    const std::uint32_t nameLength = berReadLength(cursor_);
    if (cursor_.bad() || nameLength > bindingEnd - cursor_.offset() || cursor_.offset() > bindingEnd) {
        cursor_.markBad();
        return false;
    }
    binding.name.size = nameLength;
    binding.name.data = cursor_.take(nameLength);
    // The value: its tag, then the rest of the binding, which must be
    // exactly one element.
    binding.valueTag = cursor_.readByte();
    const std::size_t valueStart = cursor_.offset();
    const std::uint32_t valueLength = berReadLength(cursor_);
    // A value's content length is 16 bits, as the decoder holds values to.
    if (cursor_.bad() || cursor_.offset() > bindingEnd || valueLength != bindingEnd - cursor_.offset() ||
        valueLength > 0xFFFFu) {
        cursor_.markBad();
        return false;
    }
    binding.valueElement.data = bytes_ + valueStart;
    binding.valueElement.size = bindingEnd - valueStart;
    cursor_.take(valueLength);
    return cursor_.good();
}

}  // namespace quillow
