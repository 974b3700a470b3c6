// SPDX-License-Identifier: MIT
#include "notification.h"

#include <cstdio>
#include <new>

#include "../ber/tags.h"
#include "../message/v3.h"
#include "../values/numbers.h"
#include "../values/strings.h"

namespace quillow {
namespace trapd {

namespace {

constexpr const char* kSnmpTrapsPrefix = "1.3.6.1.6.3.1.1.5.";

const char* exceptionName(std::uint8_t receivedTag) {
    switch (receivedTag) {
        case kTagNoSuchObject: return "noSuchObject";
        case kTagNoSuchInstance: return "noSuchInstance";
        case kTagEndOfMibView: return "endOfMibView";
        default: return nullptr;
    }
}

// A value's text is made when first asked for, and is null when that
// allocation fails: the notification is then not whole, and is refused as
// one that memory ran out for rather than handed on with a field missing.
std::string need(const char* text) {
    if (text == nullptr) throw std::bad_alloc();
    return std::string(text);
}

}  // namespace

const char* versionText(Version version) {
    switch (version) {
        case Version::V1: return "1";
        case Version::V3: return "3";
        case Version::V2c: break;
    }
    return "2c";
}

const char* kindText(Kind kind) {
    switch (kind) {
        case Kind::V1Trap: return "v1trap";
        case Kind::Inform: return "inform";
        case Kind::Trap: break;
    }
    return "trap";
}

std::string translateV1TrapOid(const char* enterprise, std::int32_t genericTrap, std::int32_t specificTrap) {
    char number[16];
    if (genericTrap >= 0 && genericTrap <= 5) {
        std::snprintf(number, sizeof number, "%d", static_cast<int>(genericTrap + 1));
        return std::string(kSnmpTrapsPrefix) + number;
    }
    // The specific-trap's 32 bits as an unsigned arc, as the library's own
    // SNMPv2 form of a v1 trap writes it: a sign would make no identifier.
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(static_cast<std::uint32_t>(specificTrap)));
    return std::string(enterprise != nullptr ? enterprise : "") + ".0." + number;
}

void describe(const SnmpMessage& message, Notification& out) {
    const std::uint8_t type = message.getPduType();
    const std::int32_t version = message.getVersion();
    out.version = version == 0 ? Version::V1 : version == kSnmpVersion3 ? Version::V3 : Version::V2c;
    out.kind = type == kTagTrap ? Kind::V1Trap : type == kTagInformRequest ? Kind::Inform : Kind::Trap;
    const SnmpOctetString* community = message.getCommunityValue();
    if (community != nullptr) {
        out.securityName.assign(reinterpret_cast<const char*>(community->getContent()), community->getContentLength());
    } else {
        out.securityName.clear();
    }
    // The same Notification is filled again and again: nothing of the last
    // one may stay.
    out.securityLevel = SecurityLevel::NoAuthNoPriv;
    out.engineId.clear();
    out.contextEngineId.clear();
    out.contextName.clear();
    out.requestId = out.kind == Kind::V1Trap ? 0 : message.getRequestId();

    const VarbindList& list = *message.getVarbinds();
    out.bindings.clear();
    out.bindings.reserve(static_cast<std::size_t>(list.count()));
    for (const Varbind* binding = list.getHead(); binding != nullptr; binding = binding->getNext()) {
        Binding b;
        b.oid = need(binding->getName()->toText());
        const SnmpValue* value = binding->getValue();
        b.exception = exceptionName(value->getReceivedTag());
        if (b.exception == nullptr) {
            b.type = need(displayTypeName(*value));
            b.value = need(value->toText());
        }
        out.bindings.push_back(std::move(b));
    }

    if (out.kind == Kind::V1Trap) {
        out.uptime = message.getTimeStamp();
        out.enterprise = need(message.getEnterprise());
        out.agentAddress = need(message.getAgentAddress());
        out.genericTrap = message.getGenericTrap();
        out.specificTrap = message.getSpecificTrap();
        out.trapOid = translateV1TrapOid(message.getEnterprise(), out.genericTrap, out.specificTrap);
    } else {
        // isWhole has made sure that sysUpTime.0 and snmpTrapOID.0 lead the
        // bindings; a sysUpTime.0 of another type than TimeTicks gives 0.
        const SnmpNumber* uptime = dynamic_cast<const SnmpNumber*>(list.at(1)->getValue());
        out.uptime =
            uptime != nullptr && uptime->getTag() == kTagTimeTicks ? static_cast<std::uint32_t>(uptime->getValue()) : 0;
        out.trapOid = need(list.at(2)->getValue()->toText());
        out.enterprise.clear();
        out.agentAddress.clear();
        out.genericTrap = 0;
        out.specificTrap = 0;
    }
}

}  // namespace trapd
}  // namespace quillow
