// SPDX-License-Identifier: MIT
// A BER writer and reader of the tests' own, apart from the library's
// encoders and decoder: the datagrams the tests, the responder, the fuzz
// seeds and the benchmarks hand to the decoder are never shaped by the code
// under test, and what the library sends is read without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace quillow {
namespace wire {

using test::Bytes;

// A definite length field in its shortest form (127 and up in the long form).
Bytes lengthField(std::size_t length);
Bytes concat(std::initializer_list<Bytes> parts);
// Tag, shortest length field, content.
Bytes element(std::uint8_t tag, const Bytes& content);
Bytes text(const std::string& s);

// Minimal two's-complement content of a signed number.
Bytes signedContent(std::int64_t value);
// Minimal unsigned content, with a leading 0x00 when the top bit is set, as
// Counter, Gauge, TimeTicks and Counter64 values travel.
Bytes unsignedContent(std::uint64_t value);

Bytes integer(std::int64_t value);
Bytes unsignedNumber(std::uint8_t tag, std::uint64_t value);
Bytes octets(const std::string& s);
// An OBJECT IDENTIFIER from its arcs (the first two packed into one byte).
Bytes oid(const std::vector<std::uint32_t>& arcs);
Bytes varbind(const Bytes& name, const Bytes& value);

// A community message: SEQUENCE of version, community and the PDU, whose
// content is the header and the list of the bindings.
Bytes message(std::int64_t version, const std::string& community, std::uint8_t pduTag, const Bytes& header,
              const std::vector<Bytes>& bindings);
// Request-id, error-status and error-index.
Bytes basicHeader(std::int64_t requestId, std::int64_t errorStatus, std::int64_t errorIndex);
// Enterprise, agent-addr, generic-trap, specific-trap and time-stamp.
Bytes trapHeader(const Bytes& enterprise, const Bytes& address4, std::int64_t generic, std::int64_t specific,
                 std::uint32_t timeStamp);

// A PDU element: its tag, the header and the list of the bindings.
Bytes pdu(std::uint8_t tag, const Bytes& header, const std::vector<Bytes>& bindings);
// A ScopedPDU: contextEngineID, contextName and the PDU, all whole elements.
Bytes scopedPdu(const Bytes& contextEngineId, const Bytes& contextName, const Bytes& pdu);

// The parts of an SNMPv3 message, each as its whole element, so that a test
// can put any bytes in any place; v3Message works out the containers around
// them. The defaults make a discovery probe (msgID 0x12345678, request-id
// 0x2A3B4C5D); each trailer is put behind the last part of its container.
struct V3Parts {
    Bytes version = integer(3);
    Bytes msgId = integer(0x12345678);
    Bytes maxSize = integer(65507);
    Bytes flags = element(0x04, {0x04});
    Bytes securityModel = integer(3);
    Bytes globalTrailer;
    Bytes engineId = element(0x04, {});
    Bytes engineBoots = integer(0);
    Bytes engineTime = integer(0);
    Bytes userName = element(0x04, {});
    Bytes authParameters = element(0x04, {});
    Bytes privParameters = element(0x04, {});
    Bytes usmTrailer;
    // Inside the OCTET STRING that holds the USM SEQUENCE, behind it.
    Bytes securityTrailer;
    Bytes msgData = scopedPdu(element(0x04, {}), element(0x04, {}), pdu(0xA0, basicHeader(0x2A3B4C5D, 0, 0), {}));
    Bytes messageTrailer;
};
Bytes v3Message(const V3Parts& parts);

// An SNMPv3 message of the user-based security model: msgID (INTEGER
// content), msgMaxSize 65507, the flags, security model 3, the USM
// parameters (the authentication parameters as macLength zeros, the privacy
// parameters as saltLength zeros), and msgData: the ScopedPDU whole, or with
// the privacy flag (2) an OCTET STRING of its bytes, not encrypted.
struct V3Fields {
    Bytes msgId;
    std::uint8_t flags = 0;
    Bytes engineId;
    std::int64_t boots = 0;
    std::int64_t time = 0;
    std::string user;
    std::size_t macLength = 0;
    std::size_t saltLength = 0;
    Bytes scopedPdu;
};
Bytes v3Message(const V3Fields& fields);
// A ScopedPDU: the context engine ID, the context name and the PDU element.
Bytes scopedPdu(const Bytes& contextEngineId, const std::string& contextName, const Bytes& pdu);

// The quillow tool's request: SNMPv1, the community, a GetRequest with the
// request-id and one binding of the identifier to NULL.
Bytes toolRequest(const std::string& community, std::int64_t requestId, const std::vector<std::uint32_t>& arcs);

// Reads the elements of received bytes without trusting any length; a
// reader that meets bytes it cannot read goes bad and yields nothing more.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

    struct Element {
        std::uint8_t tag = 0;
        std::size_t headerStart = 0;  // where the tag stands
        std::size_t start = 0;        // where the content starts
        std::size_t length = 0;
    };
    // The next element. With `enter` the reader moves into its content (for
    // a container), otherwise past it.
    Element next(bool enter);
    Bytes content(const Element& e) const;
    Bytes whole(const Element& e) const;
    bool bad() const { return bad_; }
    bool atEnd() const { return bad_ || at_ >= bytes_.size(); }

private:
    std::uint8_t byte();
    const Bytes& bytes_;
    std::size_t at_ = 0;
    bool bad_ = false;
};

// The parts of a community-based request or response that the tests look
// at, read with Reader: empty when the bytes are not such a message.
struct Request {
    bool ok = false;
    std::int64_t version = -1;
    Bytes community;
    std::uint8_t pduTag = 0;
    Bytes requestId;                  // INTEGER content
    std::int64_t nonRepeaters = 0;    // error-status's place
    std::int64_t maxRepetitions = 0;  // error-index's place
    std::vector<Bytes> names;         // every binding's name element, whole
    std::vector<Bytes> values;        // every binding's value element, whole
};
Request readRequest(const Bytes& datagram);

// A signed INTEGER content as a number.
std::int64_t signedValue(const Bytes& content);

}  // namespace wire
}  // namespace quillow
