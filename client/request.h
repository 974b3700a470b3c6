// SPDX-License-Identifier: MIT
// What a caller asks of the client engine: one Request per target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillow {
namespace client {

enum class Version : std::uint8_t { V1, V2c };

enum class Operation : std::uint8_t {
    Get,      // the objects named
    GetNext,  // the object after each one named
    GetBulk,  // SNMPv2c only: nonRepeaters, then maxRepetitions rows
    Set,      // the values given
    Walk,     // every object under the one identifier named
};

// The types of value a Set carries.
enum class ValueType : std::uint8_t {
    Integer,
    OctetString,
    ObjectIdentifier,
    IpAddress,
    Counter,
    Gauge,
    TimeTicks,
    Counter64
};

// One object to set: its identifier, its type, and its value as text: a
// decimal number (Integer: -2147483648 to 2147483647; Counter, Gauge,
// TimeTicks: 0 to 4294967295; Counter64: 0 to 18446744073709551615), the
// string's bytes, a dotted identifier, or a dotted IPv4 address.
struct SetValue {
    std::string oid;
    ValueType type = ValueType::OctetString;
    std::string value;
};

struct Request {
    // "host", "host:port", "[v6address]" or "[v6address]:port"; port 161
    // unless given.
    std::string target;
    Version version = Version::V2c;
    std::string community = "public";
    Operation operation = Operation::Get;
    // The identifiers, dotted: the objects of a Get, GetNext or GetBulk, the
    // root of a Walk (exactly one).
    std::vector<std::string> oids;
    // The objects of a Set.
    std::vector<SetValue> values;
    // GetBulk's, and each GetBulk step of an SNMPv2c walk (max-repetitions).
    std::int32_t nonRepeaters = 0;
    std::int32_t maxRepetitions = 10;
    // How long one attempt waits for its reply, and how many times a
    // request is sent again when none comes.
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 1;
    // The caller's own mark, handed back in the result.
    std::uint64_t userData = 0;
};

}  // namespace client
}  // namespace quillow
