// SPDX-License-Identifier: MIT
#include "encoder.h"

#include <cstring>
#include <new>

#include "../message/message.h"
#include "../message/reply_reader.h"
#include "../message/v3.h"
#include "../message/v3_encode.h"
#include "../pdu/pdu.h"
#include "../values/oid.h"
#include "set_value.h"

namespace quillow {
namespace client {

namespace {

// An identifier from its content bytes, exactly as they came.
SnmpOid* oidFromContent(const std::vector<std::uint8_t>& content) {
    // The buffer holds only a length field of at most five bytes followed by the content. The
    // cursor is given exactly the bytes written.
    std::vector<std::uint8_t> element(5 + content.size());
    std::uint8_t* at = element.data();
    berWriteLength(at, static_cast<std::uint32_t>(content.size()));
    if (!content.empty()) std::memcpy(at, content.data(), content.size());
    at += content.size();
    DecodeCursor cursor(element.data(), static_cast<std::size_t>(at - element.data()));
    SnmpOid* oid = new (std::nothrow) SnmpOid(cursor);
    // The identifier is kept only if decoding ended cleanly and consumed every content byte.
    // Otherwise it is deleted and null goes to the caller.
    if (oid != nullptr && (cursor.bad() || oid->getContentLength() != content.size())) {
        delete oid;
        return nullptr;
    }
    return oid;
}

// Adds the shape's bindings to the message: Ok, InvalidValue or OutOfMemory.
Status addBindings(const RequestShape& shape, SnmpMessage& message, std::size_t& expected) {
    // The lists are tried in this order, so values win when more than one is given. `expected` is
    // the binding count the message must end with, which buildMessage compares against
    // getVarbindCount.
    if (shape.values != nullptr) {
        expected = shape.values->size();
        for (const SetValue& v : *shape.values) {
            bool outOfMemory = false;
            SnmpValue* value = makeSetValue(v, outOfMemory);
            // makeSetValue sets outOfMemory to tell a failed allocation from a value that does not
            // fit its type.
            if (value == nullptr) return outOfMemory ? Status::OutOfMemory : Status::InvalidValue;
            // A failure returns at once and leaves the bindings already added in the message,
            // which the caller then abandons.
            Varbind* binding = makeVarbind(new (std::nothrow) SnmpOid(v.oid.c_str()), value);
            if (binding == nullptr) return Status::OutOfMemory;
            message.addVarbind(binding);
        }
        return Status::Ok;
    }
    if (shape.name != nullptr) {
        expected = 1;
        Varbind* binding = makeVarbind(oidFromContent(*shape.name), nullptr);
        if (binding == nullptr) return Status::OutOfMemory;
        message.addVarbind(binding);
        return Status::Ok;
    }
    // With neither values nor a name, oidCount identifiers come from oids. A count of zero adds
    // nothing and expects nothing.
    expected = shape.oidCount;
    for (std::size_t i = 0; i < shape.oidCount; ++i) {
        Varbind* binding = makeVarbind(new (std::nothrow) SnmpOid(shape.oids[i].c_str()), nullptr);
        if (binding == nullptr) return Status::OutOfMemory;
        message.addVarbind(binding);
    }
    return Status::Ok;
}

}  // namespace

std::size_t bindingSize(const std::string& oid) {
    const std::size_t content = SnmpOid::contentSizeOf(oid.c_str());
    // A zero content means the library refused the identifier. The 2 is the NULL value's tag and
    // its zero length, wrapped with the name in the binding's SEQUENCE.
    return content == 0 ? 0 : berElementSize(berElementSize(content) + 2);
}

std::size_t datagramSize(std::size_t community, std::size_t bindings) {
    // Version (3), community, and the PDU: request-id (6), two small
    // INTEGERs (3 each) and the list; each container with a length field of
    // up to five bytes.
    const std::size_t pdu = 6 + 3 + 3 + berElementSize(bindings);
    // Both arguments are content sizes: the community's bytes, and the sum of bindingSize over the
    // list.
    return berElementSize(3 + berElementSize(community) + berElementSize(pdu));
}

bool RequestEncoder::Template::fits(const RequestShape& shape, const std::string& k, const std::string& c) const {
    // Only an identifier request (oids set) can match, and version, PDU tag, key, context and
    // identifier count must all agree. Name-shaped and value-shaped requests never reuse a
    // template.
    if (!valid || shape.oids == nullptr || shape.version != version || shape.pduTag != pduTag || k != key ||
        c != context || shape.oidCount != oids.size()) {
        return false;
    }
    // For a GetBulk, non-repeaters and max-repetitions are encoded in the bytes, so they must
    // match as well.
    if (shape.pduTag == kTagGetBulkRequest &&
        (shape.nonRepeaters != nonRepeaters || shape.maxRepetitions != maxRepetitions)) {
        return false;
    }
    for (std::size_t i = 0; i < shape.oidCount; ++i) {
        if (shape.oids[i] != oids[i]) return false;
    }
    return true;
}

void RequestEncoder::Template::copy(std::int32_t requestId, std::vector<std::uint8_t>& out) const {
    out = bytes;
    const auto bits = static_cast<std::uint32_t>(requestId);
    // Writes the id big-endian over the four content bytes at idOffset, so 0x01020304 becomes 01
    // 02 03 04 and -1 becomes FF FF FF FF. Templates are kept only when the request-id has four
    // content bytes, so the length never changes.
    for (std::size_t i = 0; i < 4; ++i) out[idOffset + i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
}

// Keeping a template is a saving, not a need: without memory for it the
// next request is built afresh.
void RequestEncoder::Template::keep(const RequestShape& shape, const std::string& k, const std::string& c,
                                    const std::vector<std::uint8_t>& made, std::size_t id, std::size_t names) try {
    // valid is cleared first, so a bad_alloc from any assignment below leaves a template that fits
    // nothing rather than a half-updated one.
    valid = false;
    version = shape.version;
    pduTag = shape.pduTag;
    key = k;
    context = c;
    nonRepeaters = shape.nonRepeaters;
    maxRepetitions = shape.maxRepetitions;
    oids.assign(shape.oids, shape.oids + shape.oidCount);
    bytes = made;
    idOffset = id;
    namesAt = names;
    valid = true;
} catch (const std::bad_alloc&) {
    valid = false;
}

Status RequestEncoder::encode(const RequestShape& shape, std::int32_t requestId, std::vector<std::uint8_t>& out) {
    static const std::string none;
    // The community template is looked up with an empty context, which is what keepTemplate stores
    // for it.
    if (community_.fits(shape, *shape.community, none)) {
        community_.copy(requestId, out);
        // namesAt_ follows the template, so namesAt() describes the bytes just copied.
        namesAt_ = community_.namesAt;
        return Status::Ok;
    }
    // Reset before building, so a failure leaves namesAt() at 0.
    namesAt_ = 0;
    const Status built = build(shape, requestId, out);
    if (built != Status::Ok) return built;
    // namesAt_ is taken from the template only if keepTemplate managed to keep it.
    if (shape.oids != nullptr) {
        keepTemplate(shape, out);
        namesAt_ = community_.valid ? community_.namesAt : 0;
    }
    return built;
}

Status RequestEncoder::encodeScoped(const RequestShape& shape, const std::string& contextEngineId,
                                    const std::string& contextName, std::int32_t requestId,
                                    std::vector<std::uint8_t>& out) {
    // The scoped template is separate from the community one and is keyed by the context engine ID
    // and context name instead of a community.
    if (scoped_.fits(shape, contextEngineId, contextName)) {
        scoped_.copy(requestId, out);
        return Status::Ok;
    }
    // No community is set: the output is the ScopedPDU, which carries only the context and the
    // PDU.
    SnmpMessage message(shape.pduTag, kSnmpVersion3);
    const Status built = buildMessage(shape, requestId, message);
    if (built != Status::Ok) return built;
    ScopedPduFields fields;
    fields.contextEngineId =
        ByteSpan{reinterpret_cast<const std::uint8_t*>(contextEngineId.data()), contextEngineId.size()};
    fields.contextName = ByteSpan{reinterpret_cast<const std::uint8_t*>(contextName.data()), contextName.size()};
    fields.pdu = &message;
    // A size of zero means the fields cannot be encoded, and it is reported as InvalidSecurity.
    const std::size_t size = scopedPduEncodedSize(fields);
    if (size == 0) return Status::InvalidSecurity;
    out.resize(size);
    ByteRange id;
    if (!encodeScopedPdu(fields, out.data(), size, &id)) return Status::OutOfMemory;
    // id gives where the request-id's content stands inside the ScopedPDU. The template is kept
    // only for four content bytes, and namesAt is not tracked for scoped PDUs.
    if (shape.oids != nullptr && id.length == 4) scoped_.keep(shape, contextEngineId, contextName, out, id.offset, 0);
    return Status::Ok;
}

Status RequestEncoder::build(const RequestShape& shape, std::int32_t requestId, std::vector<std::uint8_t>& out) {
    // shape.community must not be null here. The version is 0 for V1 and 1 for anything else.
    SnmpMessage message(shape.pduTag, shape.version == Version::V1 ? 0 : 1);
    message.setCommunity(shape.community->c_str());
    const Status built = buildMessage(shape, requestId, message);
    if (built != Status::Ok) return built;
    // Sizing `out` to encodedSize exactly meets encode's requirement of room for the whole
    // element.
    out.resize(message.encodedSize());
    std::uint8_t* at = out.data();
    message.encode(at);
    return Status::Ok;
}

Status RequestEncoder::buildMessage(const RequestShape& shape, std::int32_t requestId, SnmpMessage& message) {
    // A GetBulk needs its own PDU class to carry non-repeaters and max-repetitions; other tags
    // keep the message's PDU.
    if (shape.pduTag == kTagGetBulkRequest) {
        GetBulkRequestPdu* bulk = new (std::nothrow) GetBulkRequestPdu();
        if (bulk == nullptr) return Status::OutOfMemory;
        bulk->setNonRepeaters(shape.nonRepeaters);
        bulk->setMaxRepetitions(shape.maxRepetitions);
        message.setPdu(bulk);
    }
    std::size_t expected = 0;
    const Status bindings = addBindings(shape, message, expected);
    if (bindings != Status::Ok) return bindings;
    message.setRequestId(requestId);
    // A message that is not whole, or that holds a different number of bindings than expected (say
    // two for three identifiers), is refused as OutOfMemory.
    if (!isWhole(message) || static_cast<std::size_t>(message.getVarbindCount()) != expected) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

// A whole datagram is kept with where its request-id and, for a
// GetRequest, its binding list stand, which the reader finds.
void RequestEncoder::keepTemplate(const RequestShape& shape, const std::vector<std::uint8_t>& bytes) {
    // Cleared first, so an unreadable header or a request-id without four content bytes leaves no
    // template, and the next request is built afresh.
    community_.valid = false;
    ReplyReader reader(bytes.data(), bytes.size());
    ReplyHeader header;
    if (!reader.readMessageHeader(header) || header.requestId.size != 4) return;
    // The empty string is the context that encode looks up with. The reader's offset is taken
    // right after readMessageHeader, so no other read may come between them.
    community_.keep(shape, *shape.community, std::string(), bytes, reader.requestIdOffset(header),
                    shape.pduTag == kTagGetRequest ? reader.offset() : 0);
}

}  // namespace client
}  // namespace quillow
