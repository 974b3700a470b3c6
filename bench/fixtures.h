// SPDX-License-Identifier: MIT
// The messages the benchmarks feed to both codecs. They are written by the
// tests' BER writer, apart from the library's encoders, so that what is
// decoded was not produced by the code under measurement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillow {
namespace bench {

using Bytes = std::vector<std::uint8_t>;

// The community of every message: six bytes, as the tool's request carries
// for a six-letter community.
constexpr const char* kCommunity = "tundra";
constexpr std::int32_t kRequestId = 123;
constexpr const char* kRequestOid = "1.3.6.1.2.1.1.1.0";

// The tool's GetRequest for sysDescr.0 with request-id 123: 40 bytes.
const Bytes& getRequest40();

// A received message and what it must decode to: its version (0 for SNMPv1,
// 1 for SNMPv2c), its PDU tag (request-id 123 and error-status 0 in every
// one), the tag of every binding's value and the text of every value, as
// Quillow shows it.
struct Received {
    Bytes bytes;
    std::int32_t version = 0;
    std::uint8_t pduTag = 0;
    Bytes tags;
    std::vector<std::string> texts;
};

// A GetResponse carrying sysUpTime.0 = TimeTicks 100: 41 bytes.
const Received& getResponse41();

// The kinds of value that the bindings of a mixed reply cycle through.
enum class ValueKind { Integer, OctetString, Oid, IpAddress, Counter, Gauge, TimeTicks, Counter64 };
constexpr std::size_t kValueKinds = 8;

// A GetResponse (request-id 123, community "tundra") whose bindings cycle
// through the kinds above, named 1.3.6.1.2.1.2.2.1.<kind+1>.<position>.
Received mixedResponse(std::size_t bindings);

// A GetResponse with one binding, sysDescr.0, whose value is an OCTET STRING
// of the given number of printable bytes.
Received octetStringResponse(std::size_t length);

// An SNMPv2c Trap (linkUp) of five bindings, as an agent sends it:
// sysUpTime.0, snmpTrapOID.0, and ifIndex, ifAdminStatus and ifOperStatus of
// the interface: 118 bytes.
const Received& trapV2Of5();

// One value element (tag, length, content) of each text form worth timing.
struct ValueSample {
    const char* name;
    Bytes element;
};
const std::vector<ValueSample>& valueSamples();

}  // namespace bench
}  // namespace quillow
