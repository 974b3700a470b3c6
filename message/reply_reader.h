// SPDX-License-Identifier: MIT
// Reading a response in place: its header fields and its bindings as spans
// of the received bytes, without building a message. The client engine
// reads every reply this way, so that a datagram that answers nothing of
// its own (another request-id, another sender) costs no more than its
// header, and one that does becomes its results without a tree of objects
// in between. The rules are strict: every tag is the one the layout has,
// and every element lies inside its container, which lies inside the
// datagram; bytes after the outer SEQUENCE are passed over, as the decoder
// passes over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../ber/ber.h"
#include "../ber/cursor.h"
#include "../ber/span.h"

namespace quillow {

// The header of a community-based message and of its PDU.
struct ReplyHeader {
    // The version's content byte: 0 (SNMPv1), 1 (SNMPv2c); -1 for a
    // version that is not a one-byte INTEGER of 0 to 127, which is no
    // version a request of ours is answered in.
    int version = -1;
    ByteSpan community;
    std::uint8_t pduTag = 0;
    // The request-id's content bytes, as they came.
    ByteSpan requestId;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
};

// One binding: its name's tag and content, and its value's tag with the
// element after the tag (length field and content), which a value class's
// decoding constructor reads.
struct BindingSpan {
    std::uint8_t nameTag = 0;
    ByteSpan name;
    std::uint8_t valueTag = 0;
    ByteSpan valueElement;
};

class ReplyReader {
public:
    ReplyReader(const std::uint8_t* bytes, std::size_t size) : cursor_(bytes, size), bytes_(bytes) {}

    // Reads a community-based message up to its first binding: the outer
    // SEQUENCE, version, community, the PDU's tag and length, its header
    // fields (request-id, error-status, error-index, or non-repeaters and
    // max-repetitions, which travel in their places) and the binding
    // list's header. False when the bytes are not such a message.
    bool readMessageHeader(ReplyHeader& header);
    // The same from a PDU element alone (as an SNMPv3 scoped PDU holds it).
    bool readPduHeader(ReplyHeader& header);

    // Takes the bytes as a binding list's content alone (as they stand in a
    // datagram of our own at a known place).
    void readListContent() { listEnd_ = cursor_.size(); }

    // The next binding; false at the end of the list or when the bytes are
    // not a binding (a binding that is not a SEQUENCE of two elements, an
    // element that passes its container), which malformed() then tells.
    bool nextBinding(BindingSpan& binding);
    bool malformed() const { return cursor_.bad(); }

    // Where the reader stands, counted from the first byte.
    std::size_t offset() const { return cursor_.offset(); }
    // Where the request-id's content stands, counted from the first byte.
    std::size_t requestIdOffset(const ReplyHeader& header) const {
        return static_cast<std::size_t>(header.requestId.data - bytes_);
    }

private:
    // Reads an element's tag and length and checks that it ends within
    // `end`; its content then starts at the cursor.
    bool enter(std::uint8_t tag, std::size_t end, std::size_t& contentEnd);
    bool readInteger(std::size_t end, std::int32_t& value);
    bool readPduFrom(std::size_t end, ReplyHeader& header);

    DecodeCursor cursor_;
    const std::uint8_t* bytes_;
    std::size_t listEnd_ = 0;
};

inline bool ReplyReader::enter(std::uint8_t tag, std::size_t end, std::size_t& contentEnd) {
    // Tag and length field are read as two bytes together: nearly every
    // element of a reply has a one-byte length.
    const std::uint8_t* header = cursor_.take(2);
    if (header == nullptr || header[0] != tag) {
        cursor_.markBad();
        return false;
    }
    const std::uint32_t length = header[1] < 0x80u ? header[1] : detail::berReadLongLength(cursor_, header[1]);
    if (cursor_.bad() || length > end - cursor_.offset() || cursor_.offset() > end) {
        cursor_.markBad();
        return false;
    }
    contentEnd = cursor_.offset() + length;
    return true;
}

}  // namespace quillow
