// SPDX-License-Identifier: MIT
// What a caller asks of the client engine: one Request per target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../security/protocols.h"

namespace quillow {
namespace client {

enum class Version : std::uint8_t { V1, V2c, V3 };

enum class SecurityLevel : std::uint8_t { NoAuthNoPriv, AuthNoPriv, AuthPriv };

// An SNMPv3 request's user and its security: the user-based security model.
// Each secret is a pass phrase (8 bytes or more), or, where the key is
// given, the key itself as bytes, localised for the agent's engine (as
// operators give generated keys): a privacy key of the length the
// localisation gives, or of the cipher's whole key length. Keys are made
// from a pass phrase once per pass phrase and localised once per engine,
// however many requests use them.
struct V3Settings {
    std::string user;
    SecurityLevel level = SecurityLevel::NoAuthNoPriv;
    security::AuthProtocol authProtocol = security::AuthProtocol::None;
    std::string authPassword;
    std::string authKey;
    security::PrivProtocol privProtocol = security::PrivProtocol::None;
    std::string privPassword;
    std::string privKey;
    // The context, as bytes: its name, and its engine ID (empty: the
    // agent's own).
    std::string contextName;
    std::string contextEngineId;
    // The agent's engine ID, as bytes, when known in advance: no discovery
    // is then sent for it (an authenticated request learns the agent's
    // time from its first answer). Empty: learned from the agent.
    std::string engineId;
};

enum class Operation : std::uint8_t {
    Get,      // the objects named
    GetNext,  // the object after each one named
    GetBulk,  // SNMPv2c and SNMPv3: nonRepeaters, then maxRepetitions rows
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
    // SNMPv1 and SNMPv2c: the community. SNMPv3: the user and its security,
    // shared by the requests that use them (a request is copied and moved
    // for every agent polled, and its settings with it only by reference)
    // and absent from requests of other versions.
    std::string community = "public";
    std::shared_ptr<const V3Settings> v3;
    Operation operation = Operation::Get;
    // The identifiers, dotted: the objects of a Get, GetNext or GetBulk, the
    // root of a Walk (exactly one).
    std::vector<std::string> oids;
    // The objects of a Set.
    std::vector<SetValue> values;
    // GetBulk's, and each GetBulk step of a walk on SNMPv2c or SNMPv3
    // (max-repetitions).
    std::int32_t nonRepeaters = 0;
    std::int32_t maxRepetitions = 10;
    // How long one attempt waits for its reply, and how many times a
    // request is sent again when none comes.
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 1;
    // The caller's own mark, handed back in the result.
    std::uint64_t userData = 0;
};

// The request's SNMPv3 settings, made its own to change: a copy when it
// shares them with other requests, new ones when it has none. (Settings
// meant for many requests are better made once and shared: request.v3 =
// std::make_shared<const V3Settings>(settings).)
inline V3Settings& ownV3Settings(Request& request) {
    std::shared_ptr<V3Settings> own =
        request.v3 != nullptr ? std::make_shared<V3Settings>(*request.v3) : std::make_shared<V3Settings>();
    V3Settings& settings = *own;
    request.v3 = std::move(own);
    return settings;
}

}  // namespace client
}  // namespace quillow
