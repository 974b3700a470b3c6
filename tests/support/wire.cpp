// SPDX-License-Identifier: MIT
#include "support/wire.h"

namespace quillow {
namespace wire {

Bytes lengthField(std::size_t length) {
    // Lengths up to 126 fit one byte; from 127 on, the long form gives 0x80 plus the count of
    // big-endian length bytes, so 300 becomes 82 01 2C and 127 becomes 81 7F, while 0 is 00.
    if (length <= 126) return {static_cast<std::uint8_t>(length)};
    Bytes digits;
    for (std::size_t rest = length; rest != 0; rest >>= 8) {
        digits.insert(digits.begin(), static_cast<std::uint8_t>(rest & 0xFF));
    }
    Bytes field{static_cast<std::uint8_t>(0x80 + digits.size())};
    field.insert(field.end(), digits.begin(), digits.end());
    return field;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes element(std::uint8_t tag, const Bytes& content) {
    Bytes bytes{tag};
    const Bytes length = lengthField(content.size());
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes signedContent(std::int64_t value) {
    Bytes content;
    // Starts from all eight big-endian bytes of the two's-complement value.
    for (int shift = 56; shift >= 0; shift -= 8) {
        content.push_back(static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> shift) & 0xFF));
    }
    // A leading 00 or FF is dropped while the next byte keeps the same sign bit: 128 stays 00 80,
    // -129 stays FF 7F, -1 shrinks to FF and 0 to 00.
    while (content.size() > 1 &&
           ((content[0] == 0x00 && content[1] < 0x80) || (content[0] == 0xFF && content[1] >= 0x80))) {
        content.erase(content.begin());
    }
    return content;
}

Bytes unsignedContent(std::uint64_t value) {
    Bytes content;
    for (int shift = 56; shift >= 0; shift -= 8) content.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    while (content.size() > 1 && content[0] == 0x00) content.erase(content.begin());
    if (content[0] >= 0x80) content.insert(content.begin(), 0x00);
    return content;
}

Bytes integer(std::int64_t value) { return element(0x02, signedContent(value)); }
Bytes unsignedNumber(std::uint8_t tag, std::uint64_t value) { return element(tag, unsignedContent(value)); }
Bytes octets(const std::string& s) { return element(0x04, text(s)); }

Bytes oid(const std::vector<std::uint32_t>& arcs) {
    Bytes content;
    auto put = [&content](std::uint32_t v) {
        // Base-128 groups, most significant first, with the high bit set on every group but the
        // last: 200 becomes 81 48.
        Bytes groups{static_cast<std::uint8_t>(v & 0x7F)};
        for (v >>= 7; v != 0; v >>= 7) groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
        content.insert(content.end(), groups.begin(), groups.end());
    };
    // The first two arcs share one number, 40 times the first plus the second, so 1.3 becomes 2B.
    if (arcs.size() >= 2) put(40 * arcs[0] + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
    return element(0x06, content);
}

Bytes varbind(const Bytes& name, const Bytes& value) { return element(0x30, concat({name, value})); }

Bytes message(std::int64_t version, const std::string& community, std::uint8_t pduTag, const Bytes& header,
              const std::vector<Bytes>& bindings) {
    Bytes list;
    for (const Bytes& b : bindings) list.insert(list.end(), b.begin(), b.end());
    const Bytes pdu = element(pduTag, concat({header, element(0x30, list)}));
    return element(0x30, concat({integer(version), octets(community), pdu}));
}

Bytes basicHeader(std::int64_t requestId, std::int64_t errorStatus, std::int64_t errorIndex) {
    return concat({integer(requestId), integer(errorStatus), integer(errorIndex)});
}

Bytes trapHeader(const Bytes& enterprise, const Bytes& address4, std::int64_t generic, std::int64_t specific,
                 std::uint32_t timeStamp) {
    return concat(
        {enterprise, element(0x40, address4), integer(generic), integer(specific), unsignedNumber(0x43, timeStamp)});
}

Bytes pdu(std::uint8_t tag, const Bytes& header, const std::vector<Bytes>& bindings) {
    Bytes list;
    for (const Bytes& b : bindings) list.insert(list.end(), b.begin(), b.end());
    return element(tag, concat({header, element(0x30, list)}));
}

Bytes scopedPdu(const Bytes& contextEngineId, const Bytes& contextName, const Bytes& pdu) {
    return element(0x30, concat({contextEngineId, contextName, pdu}));
}

Bytes v3Message(const V3Parts& p) {
    // Every part comes already encoded, so a test can give any bytes, wrong tags or lengths
    // included; each trailer is appended inside its layer after its last field.
    const Bytes global = element(0x30, concat({p.msgId, p.maxSize, p.flags, p.securityModel, p.globalTrailer}));
    const Bytes usm = element(0x30, concat({p.engineId, p.engineBoots, p.engineTime, p.userName, p.authParameters,
                                            p.privParameters, p.usmTrailer}));
    // The USM SEQUENCE travels inside an OCTET STRING as the security parameters.
    const Bytes security = element(0x04, concat({usm, p.securityTrailer}));
    return element(0x30, concat({p.version, global, security, p.msgData, p.messageTrailer}));
}

Bytes v3Message(const V3Fields& f) {
    const Bytes usm =
        element(0x30, concat({element(0x04, f.engineId), integer(f.boots), integer(f.time), octets(f.user),
                              element(0x04, Bytes(f.macLength, 0)), element(0x04, Bytes(f.saltLength, 0))}));
    const Bytes header =
        element(0x30, concat({element(0x02, f.msgId), integer(65507), element(0x04, {f.flags}), integer(3)}));
    // With flag bit 2 set the ScopedPDU bytes are taken as ciphertext and wrapped in an OCTET
    // STRING; otherwise they go in as they are.
    const Bytes data = (f.flags & 2) != 0 ? element(0x04, f.scopedPdu) : f.scopedPdu;
    return element(0x30, concat({integer(3), header, element(0x04, usm), data}));
}

Bytes scopedPdu(const Bytes& contextEngineId, const std::string& contextName, const Bytes& pdu) {
    return element(0x30, concat({element(0x04, contextEngineId), octets(contextName), pdu}));
}

Bytes toolRequest(const std::string& community, std::int64_t requestId, const std::vector<std::uint32_t>& arcs) {
    // Version 0, tag A0 and one binding whose value is NULL.
    return message(0, community, 0xA0, basicHeader(requestId, 0, 0), {varbind(oid(arcs), {0x05, 0x00})});
}

std::uint8_t Reader::byte() {
    // Once bad the reader stays bad and yields zeros, so callers can read several elements and
    // check bad() once.
    if (bad_ || at_ >= bytes_.size()) {
        bad_ = true;
        return 0;
    }
    return bytes_[at_++];
}

Reader::Element Reader::next(bool enter) {
    Element e;
    e.headerStart = at_;
    e.tag = byte();
    std::size_t length = byte();
    // In the long form the low seven bits count the length bytes; zero (indefinite length) or more
    // than four is refused.
    if ((length & 0x80) != 0) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 4) bad_ = true;
        length = 0;
        for (std::size_t i = 0; i < count && !bad_; ++i) length = (length << 8) | byte();
    }
    // at_ never passes the end, so the subtraction cannot wrap; a length beyond what is left marks
    // the reader bad and returns an empty Element with tag 0.
    if (bad_ || length > bytes_.size() - at_) {
        bad_ = true;
        return Element();
    }
    e.start = at_;
    e.length = length;
    // Entering leaves the reader at the content's start, so the next call reads the first child;
    // otherwise it moves past the whole element.
    if (!enter) at_ += length;
    return e;
}

Bytes Reader::content(const Element& e) const {
    return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(e.start),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(e.start + e.length));
}

Bytes Reader::whole(const Element& e) const {
    return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(e.headerStart),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(e.start + e.length));
}

std::int64_t signedValue(const Bytes& content) {
    // Sign extension: a first byte with its top bit set starts from all ones, so FF 7F reads as
    // -129, and empty content reads as 0.
    std::int64_t value = (!content.empty() && (content[0] & 0x80) != 0) ? -1 : 0;
    for (std::uint8_t byte : content) value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 8) | byte;
    return value;
}

Request readRequest(const Bytes& datagram) {
    Reader reader(datagram);
    Request request;
    // Any early return leaves ok false, with only the fields read so far set.
    if (reader.next(true).tag != 0x30) return request;
    const Reader::Element version = reader.next(false);
    if (version.tag != 0x02) return request;
    request.version = signedValue(reader.content(version));
    const Reader::Element community = reader.next(false);
    if (community.tag != 0x04) return request;
    request.community = reader.content(community);
    const Reader::Element pdu = reader.next(true);
    request.pduTag = pdu.tag;
    const Reader::Element id = reader.next(false);
    const Reader::Element status = reader.next(false);
    const Reader::Element index = reader.next(false);
    if (id.tag != 0x02 || status.tag != 0x02 || index.tag != 0x02) return request;
    // The request-id stays as raw content bytes; the next two integers land in nonRepeaters and
    // maxRepetitions, which in a non-bulk PDU hold error status and error index.
    request.requestId = reader.content(id);
    request.nonRepeaters = signedValue(reader.content(status));
    request.maxRepetitions = signedValue(reader.content(index));
    if (reader.next(true).tag != 0x30) return request;
    while (!reader.atEnd()) {
        // Each binding's name and value are kept whole, tag and length included.
        if (reader.next(true).tag != 0x30) return request;
        request.names.push_back(reader.whole(reader.next(false)));
        request.values.push_back(reader.whole(reader.next(false)));
    }
    request.ok = !reader.bad();
    return request;
}

}  // namespace wire
}  // namespace quillow
