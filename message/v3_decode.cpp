// SPDX-License-Identifier: MIT
// The two views of v3.h, read in one forward pass each. Every element is read
// inside the one around it: its content becomes a cursor of its own, so no
// read can leave its container, and a container must be used up exactly.
#include <cstdint>
#include <limits>
#include <new>

#include "../ber/arena.h"
#include "../ber/ber.h"
#include "pdu_reader.h"
#include "v3.h"

namespace quillow {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// The padding that may follow a decrypted ScopedPDU: less than a block of
// the ciphers in use, AES's 16 bytes being the largest. DES pads to its
// 8-byte block; AES in CFB mode needs none, but some agents pad it to its
// block all the same (pysnmp's, for one), and what they pad is read past.
constexpr std::size_t kMaxBlockPadding = 15;

// A length field: the short form, or the long form with one to four length
// bytes. The indefinite form, longer fields and a length that runs past the
// container all refuse, so no length is ever trusted.
bool readLength(DecodeCursor& cursor, std::size_t& length) {
    const std::uint8_t first = cursor.readByte();
    if (cursor.bad()) return false;
    length = first;
    if (first >= 0x80) {
        const std::size_t count = first & 0x7Fu;
        const std::uint8_t* bytes = count >= 1 && count <= 4 ? cursor.take(count) : nullptr;
        if (bytes == nullptr) {
            cursor.markBad();
            return false;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
        length = value;
    }
    if (length > cursor.remaining()) {
        cursor.markBad();
        return false;
    }
    return true;
}

// The element at the cursor, which must carry exactly `tag`: its content is
// handed out and the cursor moves past the whole element.
bool readElement(DecodeCursor& cursor, std::uint8_t tag, ByteSpan& content) {
    if (cursor.readByte() != tag || cursor.bad()) {
        cursor.markBad();
        return false;
    }
    std::size_t length = 0;
    if (!readLength(cursor, length)) return false;
    content.data = cursor.take(length);
    content.size = length;
    return cursor.good();
}

bool readOctets(DecodeCursor& cursor, std::size_t maxSize, ByteSpan& span) {
    return readElement(cursor, kTagOctetString, span) && span.size <= maxSize;
}

// An INTEGER within min..max, in its shortest form: one to four content
// bytes, and no leading byte that only repeats the sign of the next. The
// engine matches ids by their bytes, so a value that also reads from a
// longer form must not pass for the one it sent.
bool readInteger(DecodeCursor& cursor, std::int64_t min, std::int64_t max, std::int32_t& value,
                 ByteSpan* content = nullptr) {
    ByteSpan bytes;
    if (!readElement(cursor, kTagInteger, bytes) || bytes.size < 1 || bytes.size > 4) return false;
    const std::uint8_t* c = bytes.data;
    if (bytes.size > 1 && ((c[0] == 0x00 && c[1] < 0x80) || (c[0] == 0xFF && c[1] >= 0x80))) return false;
    std::int64_t number = (c[0] & 0x80u) != 0 ? -1 : 0;
    for (std::size_t i = 0; i < bytes.size; ++i) number = number * 256 + c[i];
    if (number < min || number > max) return false;
    value = static_cast<std::int32_t>(number);
    if (content != nullptr) *content = bytes;
    return true;
}

bool readGlobalData(DecodeCursor& message, V3MessageView& view) {
    ByteSpan content;
    if (!readElement(message, kTagSequence, content)) return false;
    DecodeCursor global(content.data, content.size);
    ByteSpan flags;
    std::int32_t model = 0;
    if (!readInteger(global, 0, kInt32Max, view.msgId) ||
        !readInteger(global, kMinV3MaxSize, kInt32Max, view.maxSize) || !readOctets(global, 1, flags) ||
        flags.size != 1 || !readInteger(global, kUsmSecurityModel, kUsmSecurityModel, model)) {
        return false;
    }
    view.flags = flags.data[0];
    const bool privWithoutAuth = (view.flags & kV3FlagPriv) != 0 && (view.flags & kV3FlagAuth) == 0;
    return !privWithoutAuth && global.remaining() == 0;
}

// The USM parameters: a SEQUENCE that fills the OCTET STRING around it.
bool readSecurityParameters(DecodeCursor& message, const std::uint8_t* datagram, V3MessageView& view) {
    ByteSpan octets;
    ByteSpan content;
    if (!readElement(message, kTagOctetString, octets)) return false;
    DecodeCursor wrapper(octets.data, octets.size);
    if (!readElement(wrapper, kTagSequence, content) || wrapper.remaining() != 0) return false;
    DecodeCursor usm(content.data, content.size);
    if (!readOctets(usm, kMaxEngineIdSize, view.engineId) || !readInteger(usm, 0, kInt32Max, view.engineBoots) ||
        !readInteger(usm, 0, kInt32Max, view.engineTime) || !readOctets(usm, kMaxUserNameSize, view.userName) ||
        !readOctets(usm, kMaxAuthParametersSize, view.authParameters) ||
        !readOctets(usm, kMaxPrivParametersSize, view.privParameters)) {
        return false;
    }
    view.authParametersOffset = static_cast<std::size_t>(view.authParameters.data - datagram);
    return usm.remaining() == 0;
}

// msgData: the ciphertext's content, or the plaintext ScopedPDU whole, for
// decodeScopedPdu to read.
bool readMsgData(DecodeCursor& message, V3MessageView& view) {
    view.encrypted = (view.flags & kV3FlagPriv) != 0;
    if (view.encrypted) return readElement(message, kTagOctetString, view.msgData);
    const std::uint8_t* start = message.position();
    ByteSpan content;
    if (!readElement(message, kTagSequence, content)) return false;
    view.msgData.data = start;
    view.msgData.size = static_cast<std::size_t>(content.data + content.size - start);
    return true;
}

// The PDU's three header INTEGERs and its binding list, which must fill it.
bool readPduFrame(const ByteSpan& pdu, const std::uint8_t* bytes, ScopedPduView& view) {
    DecodeCursor cursor(pdu.data, pdu.size);
    ByteSpan id;
    if (!readInteger(cursor, kInt32Min, kInt32Max, view.requestId, &id) ||
        !readInteger(cursor, 0, kInt32Max, view.errorStatus) || !readInteger(cursor, 0, kInt32Max, view.errorIndex)) {
        return false;
    }
    view.requestIdBytes.offset = static_cast<std::size_t>(id.data - bytes);
    view.requestIdBytes.length = id.size;
    const std::uint8_t* start = cursor.position();
    ByteSpan list;
    if (!readElement(cursor, kTagSequence, list) || cursor.remaining() != 0) return false;
    view.bindings.data = start;
    view.bindings.size = static_cast<std::size_t>(list.data + list.size - start);
    return true;
}

}  // namespace

bool decodeV3Message(const std::uint8_t* bytes, std::size_t size, V3MessageView& view) {
    view = V3MessageView();
    DecodeCursor datagram(bytes, size);
    ByteSpan content;
    if (!readElement(datagram, kTagSequence, content) || datagram.remaining() != 0) return false;
    DecodeCursor message(content.data, content.size);
    std::int32_t version = 0;
    return readInteger(message, kSnmpVersion3, kSnmpVersion3, version) && readGlobalData(message, view) &&
           readSecurityParameters(message, bytes, view) && readMsgData(message, view) && message.remaining() == 0;
}

bool decodeScopedPdu(const std::uint8_t* bytes, std::size_t size, ScopedPduView& view, ScopedPduEnd end) {
    view = ScopedPduView();
    DecodeCursor all(bytes, size);
    ByteSpan content;
    if (!readElement(all, kTagSequence, content)) return false;
    if (all.remaining() > (end == ScopedPduEnd::BlockPadding ? kMaxBlockPadding : 0)) return false;
    DecodeCursor scoped(content.data, content.size);
    if (!readOctets(scoped, kMaxEngineIdSize, view.contextEngineId) ||
        !readOctets(scoped, kMaxContextNameSize, view.contextName)) {
        return false;
    }
    const std::uint8_t* start = scoped.position();
    const int tag = scoped.peek(0);
    if (tag < 0 || !isV3PduType(static_cast<std::uint8_t>(tag))) return false;
    view.pduType = static_cast<std::uint8_t>(tag);
    ByteSpan pdu;
    if (!readElement(scoped, view.pduType, pdu) || scoped.remaining() != 0) return false;
    view.pdu.data = start;
    view.pdu.size = static_cast<std::size_t>(pdu.data + pdu.size - start);
    return readPduFrame(pdu, bytes, view);
}

std::unique_ptr<SnmpMessage> decodeV3Pdu(const ScopedPduView& scoped) {
    if (!isV3PduType(scoped.pduType) || !hasPduClass(scoped.pduType) || scoped.pdu.data == nullptr) return nullptr;
    DecodeCursor cursor(scoped.pdu.data, scoped.pdu.size);
    // As in MessageParser: the message and all its parts from one arena.
    ArenaScope arena;
    std::unique_ptr<SnmpMessage> message(new (std::nothrow) SnmpMessage());
    if (message == nullptr) return nullptr;
    // The version is read in place from its content bytes, which costs no
    // allocation, so that nothing but the PDU's own parts can fail.
    static const std::uint8_t kVersion3[] = {0x01, 0x03};
    DecodeCursor version(kVersion3, sizeof kVersion3);
    message->readVersion(version);
    message->setCommunityValue(nullptr);
    if (!detail::readPduAndBindings(cursor, *message) || cursor.bad() || cursor.remaining() != 0 ||
        message->getPdu() == nullptr) {
        return nullptr;
    }
    return message;
}

}  // namespace quillow
