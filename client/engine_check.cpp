// SPDX-License-Identifier: MIT
// A request checked before it starts: everything that can be known before
// sending, from its identifiers and security settings to where its target
// leads, and how a Get or GetNext of many objects is cut into parts.
#include "../message/v3.h"
#include "../security/keys.h"
#include "../values/strict.h"
#include "engine_state.h"
#include "target.h"
#include "walk.h"

namespace quillow {
namespace client {

namespace {

// An identifier the library refuses would go out as another object, or as
// the empty one; so would one with an empty part, which SnmpOid skips.
bool refused(const std::string& oid) { return !isStrictOid(oid); }

}  // namespace

// Every identifier of the request is one the library takes, and there are
// as many as its operation needs.
Status Engine::State::checkIdentifiers(Flight& flight) {
    const Request& r = flight.request;
    if (r.operation == Operation::Set) {
        if (r.values.empty()) return Status::InvalidRequest;
        for (const SetValue& v : r.values) {
            if (refused(v.oid)) return Status::InvalidOid;
        }
        return Status::Ok;
    }
    if (r.oids.empty()) return Status::InvalidOid;
    if (r.operation == Operation::Walk && r.oids.size() != 1) return Status::InvalidRequest;
    for (const std::string& oid : r.oids) {
        if (refused(oid)) return Status::InvalidOid;
    }
    return Status::Ok;
}

// SNMPv3 settings that can be used: a user, and for each level the
// protocols and secrets it needs, within the lengths the message carries.
Status Engine::State::checkV3(const V3Settings& v) const {
    if (v.user.empty() || v.user.size() > kMaxUserNameSize || v.contextName.size() > kMaxContextNameSize ||
        v.contextEngineId.size() > kMaxEngineIdSize || v.engineId.size() > kMaxEngineIdSize) {
        return Status::InvalidSecurity;
    }
    if (v.level == SecurityLevel::NoAuthNoPriv) return Status::Ok;
    const std::size_t authLength = security::authKeyLength(v.authProtocol);
    if (authLength == 0) return Status::InvalidSecurity;
    if (v.authKey.empty() ? v.authPassword.size() < security::kMinPasswordLength : v.authKey.size() != authLength) {
        return Status::InvalidSecurity;
    }
    if (v.level == SecurityLevel::AuthNoPriv) return Status::Ok;
    const std::size_t privLength = security::privKeyLength(v.privProtocol);
    if (privLength == 0) return Status::InvalidSecurity;
    // A privacy key is given as localisation makes it (the authentication
    // hash's length, stretched as the protocol says) or whole.
    if (v.privKey.empty() ? v.privPassword.size() < security::kMinPasswordLength
                          : v.privKey.size() != authLength && v.privKey.size() != privLength) {
        return Status::InvalidSecurity;
    }
    return Status::Ok;
}

// Checks the request and everything it needs that can be known before
// sending; the status it fails with, or Ok.
Status Engine::State::check(Flight& flight) {
    const Request& r = flight.request;
    if (options.window == 0) return Status::InvalidWindow;
    if (r.timeoutMs == 0) return Status::InvalidTimeout;
    if (r.version == Version::V3) {
        if (r.v3 == nullptr) return Status::InvalidSecurity;
        const Status security = checkV3(*r.v3);
        if (security != Status::Ok) return security;
    } else if (r.community.size() > kMaxCommunity || r.community.find('\0') != std::string::npos) {
        return Status::CommunityTooLong;
    }
    if (r.operation == Operation::GetBulk && r.version == Version::V1) return Status::InvalidRequest;
    // The identifiers of the last request built (polling many agents for the
    // same objects) are known good and known to fit one datagram.
    const bool known =
        r.operation != Operation::Set && r.operation != Operation::Walk &&
        (r.version == Version::V3 ? r.oids == wholeV3Oids
                                  : encoder.knows(r.oids, r.community) && encoder.templateSize() <= kPartBytes);
    if (!known) {
        const Status identifiers = checkIdentifiers(flight);
        if (identifiers != Status::Ok) return identifiers;
    }
    if (r.operation == Operation::GetBulk || r.operation == Operation::Walk) {
        if (r.nonRepeaters < 0 || r.maxRepetitions < 1) return Status::InvalidRequest;
    }
    if (r.target == lastTarget && lastEndpoint.family != sockets::Family::None) {
        flight.to = lastEndpoint;
    } else {
        TargetText target;
        if (!parseTarget(r.target, target)) return Status::InvalidTarget;
        if (sockets::resolve(target.host.c_str(), target.port, target.family, flight.to) != 0) {
            return Status::Unresolved;
        }
        lastTarget = r.target;
        lastEndpoint = flight.to;
    }
    if (r.operation == Operation::Walk && !startWalk(flight)) return Status::InvalidOid;
    if (r.operation == Operation::Get || r.operation == Operation::GetNext) {
        flight.partBegin = 0;
        flight.partEnd = known ? r.oids.size() : partEnd(flight, 0);
        flight.result.bindings.reserve(r.oids.size());
        // SNMPv3 requests have no template to tell the identifiers known
        // good and whole in one datagram: the last such set is kept.
        if (r.version == Version::V3 && !known && flight.partEnd == r.oids.size()) wholeV3Oids = r.oids;
    }
    return Status::Ok;
}

// The end of the part that starts at `begin`: as many objects as fit in
// kPartBytes, one at least.
std::size_t Engine::State::partEnd(const Flight& flight, std::size_t begin) const {
    const Request& r = flight.request;
    // An SNMPv3 message carries more around its PDU than a community does:
    // counted as a community of that many bytes, at their longest (engine
    // IDs, the longest MAC, the salt, a cipher's padding, the header's
    // numbers).
    const std::size_t framing = r.version == Version::V3
                                    ? 112 + r.v3->user.size() + r.v3->contextName.size() + 2 * kMaxEngineIdSize
                                    : r.community.size();
    std::size_t bindings = 0;
    std::size_t end = begin;
    while (end < r.oids.size()) {
        const std::size_t next = bindings + bindingSize(r.oids[end]);
        if (end > begin && datagramSize(framing, next) > kPartBytes) break;
        bindings = next;
        ++end;
    }
    return end;
}

}  // namespace client
}  // namespace quillow
