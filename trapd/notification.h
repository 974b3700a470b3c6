// SPDX-License-Identifier: MIT
// A received notification as plain data: what the receiver hands on once a
// datagram has been decoded, authorised, acknowledged and found new. Nothing
// in it points into the message it came from, so it can cross a queue to
// another thread and outlive every library object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../message/message.h"
#include "../sockets/sockets.h"
#include "users.h"

namespace quillow {
namespace trapd {

enum class Version : std::uint8_t { V1, V2c, V3 };
// An SNMPv1 Trap-PDU; an SNMPv2 Trap; an InformRequest, which the receiver
// has acknowledged.
enum class Kind : std::uint8_t { V1Trap, Trap, Inform };

const char* versionText(Version version);  // "1", "2c", "3"
const char* kindText(Kind kind);           // "v1trap", "trap", "inform"

struct Binding {
    std::string oid;
    // The type name and value text the companion tools print; both empty for
    // an exception, which `exception` names instead (noSuchObject,
    // noSuchInstance, endOfMibView).
    std::string type;
    std::string value;
    const char* exception = nullptr;
};

struct Notification {
    // When the datagram was read: milliseconds since 1970-01-01 UTC.
    std::int64_t receivedMs = 0;
    sockets::Endpoint sender;
    std::string senderAddress;  // the sender's address as numeric text
    Version version = Version::V2c;
    Kind kind = Kind::Trap;
    // The name the sender spoke in, its bytes as received: the community,
    // or the SNMPv3 user.
    std::string securityName;
    // SNMPv3 alone: the level the message came at, the engine ID it was
    // authenticated under (a trap's is its sender's; an inform's, the
    // receiver's own), and the context of its ScopedPDU (whose engine ID
    // the sender of a notification sets to its own).
    SecurityLevel securityLevel = SecurityLevel::NoAuthNoPriv;
    std::string engineId;
    std::string contextEngineId;
    std::string contextName;
    std::int32_t requestId = 0;
    // sysUpTime.0 of an SNMPv2 notification, the time-stamp of a v1 trap.
    std::uint32_t uptime = 0;
    // snmpTrapOID.0; for a v1 trap its RFC 3584 translation.
    std::string trapOid;
    // The v1 trap's own header fields (empty and 0 for SNMPv2).
    std::string enterprise;
    std::string agentAddress;
    std::int32_t genericTrap = 0;
    std::int32_t specificTrap = 0;
    // Every binding as received, sysUpTime.0 and snmpTrapOID.0 included.
    std::vector<Binding> bindings;
};

// snmpTrapOID.0 of a v1 trap as RFC 3584 (3.1) translates it: a generic
// trap 0 to 5 is snmpTraps.(generic + 1), an enterprise-specific one the
// enterprise, 0 and the specific-trap.
std::string translateV1TrapOid(const char* enterprise, std::int32_t genericTrap, std::int32_t specificTrap);

// Fills `out` from a decoded notification (a v1 Trap-PDU, an SNMPv2 Trap or
// an InformRequest that isWhole accepts): the version, the kind, the
// community (the SNMPv3 fields are the security step's to fill), the
// request-id, the uptime, the trap identifier and the bindings. May throw
// std::bad_alloc.
void describe(const SnmpMessage& message, Notification& out);

}  // namespace trapd
}  // namespace quillow
