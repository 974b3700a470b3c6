// SPDX-License-Identifier: MIT
#include "parser.h"

#include <new>

#include "../ber/arena.h"
#include "../values/counter64.h"
#include "../values/oid.h"
#include "pdu_reader.h"

namespace quillow {

SnmpValue* decodeValue(std::uint8_t tag, DecodeCursor& cursor) {
    switch (tag) {
        case kTagInteger: return new (std::nothrow) SnmpInteger(cursor);
        case kTagOctetString: return new (std::nothrow) SnmpOctetString(cursor);
        case kTagObjectIdentifier: return new (std::nothrow) SnmpOid(cursor);
        case kTagIpAddress: return new (std::nothrow) SnmpIpAddress(cursor);
        case kTagCounter: return new (std::nothrow) SnmpCounter(cursor);
        case kTagGauge: return new (std::nothrow) SnmpGauge(cursor);
        case kTagTimeTicks: return new (std::nothrow) SnmpTimeTicks(cursor);
        case kTagCounter64: return new (std::nothrow) SnmpCounter64(cursor);
        default: return new (std::nothrow) SnmpOpaque(cursor, tag);
    }
}

namespace {

// The outer SEQUENCE: its tag is not examined, and its length serves only to
// refuse a datagram shorter than it claims.
bool readOuterHeader(DecodeCursor& cursor) {
    cursor.readByte();
    const std::uint32_t outerLength = berReadLength(cursor);
    return cursor.good() && outerLength <= cursor.size();
}

// The version and the community, each taken only when its tag is the one
// expected. A community whose bytes cannot be held marks the cursor bad.
void readVersionAndCommunity(DecodeCursor& cursor, SnmpMessage& message) {
    if (berReadTag(cursor) == kTagInteger) message.readVersion(cursor);
    if (berReadTag(cursor) == kTagOctetString) message.readCommunity(cursor);
}

// The PDU's tag, its length (read and not used) and its header fields. A tag
// without a class (GetBulk among them) leaves the message without a PDU, and
// the bindings are read from after its length field. False when the PDU
// cannot be allocated.
bool readPdu(DecodeCursor& cursor, SnmpMessage& message) {
    const std::uint8_t pduTag = cursor.readByte();
    if (cursor.bad()) return true;
    if (hasPduClass(pduTag)) {
        SnmpPdu* pdu = makePdu(pduTag);
        if (pdu == nullptr) return false;
        message.setPdu(pdu);
    }
    berReadLength(cursor);
    if (message.getPdu() != nullptr) message.getPdu()->decodeHeader(cursor);
    return true;
}

// The binding list, up to the end its length gives. Names and values
// alternate strictly; the bindings' own lengths are read and not used. A
// binding joins the message once it has both, so a trailing name without a
// value is dropped. False when an allocation fails.
bool readBindings(DecodeCursor& cursor, SnmpMessage& message) {
    cursor.readByte();
    // The end lies the list's length beyond the end of its length field, so
    // the length is read before the position is taken.
    const std::uint32_t listLength = berReadLength(cursor);
    const std::uint64_t listEnd = cursor.offset() + static_cast<std::uint64_t>(listLength);

    bool nameExpected = true;
    std::unique_ptr<Varbind> pending;
    while (cursor.good() && cursor.offset() < listEnd) {
        if (nameExpected) {
            cursor.readByte();
            berReadLength(cursor);
        }
        const std::uint8_t tag = cursor.readByte();
        if (cursor.bad()) break;
        std::unique_ptr<SnmpValue> element(decodeValue(tag, cursor));
        if (element == nullptr) return false;
        if (pending == nullptr) {
            pending.reset(new (std::nothrow) Varbind());
            if (pending == nullptr) return false;
        }
        if (nameExpected) {
            pending->setName(element.release());
        } else {
            pending->setValue(element.release());
        }
        if (pending->getName() != nullptr && pending->getValue() != nullptr) {
            message.addVarbind(pending.release());
        }
        nameExpected = !nameExpected;
    }
    return true;
}

}  // namespace

bool detail::readPduAndBindings(DecodeCursor& cursor, SnmpMessage& message) {
    return readPdu(cursor, message) && readBindings(cursor, message);
}

MessageParser::MessageParser(const std::uint8_t* bytes, std::int32_t count)
    : message_(count > 0 ? decode(bytes, static_cast<std::size_t>(count)) : nullptr) {}

std::unique_ptr<SnmpMessage> MessageParser::decode(const std::uint8_t* bytes, std::size_t count) {
    DecodeCursor cursor(bytes, count);
    if (!readOuterHeader(cursor)) return nullptr;

    // Everything the message is made of comes from one arena, which lives
    // on for as long as any of it does.
    ArenaScope arena;

    // The new message must be whole before anything goes into it.
    std::unique_ptr<SnmpMessage> message(new (std::nothrow) SnmpMessage());
    if (message == nullptr) return nullptr;

    readVersionAndCommunity(cursor, *message);
    if (!detail::readPduAndBindings(cursor, *message) || cursor.bad()) {
        return nullptr;
    }
    return message;
}

}  // namespace quillow
