// SPDX-License-Identifier: MIT
// The engine's SNMPv3 replies: a datagram matched by its msgID and sender,
// authenticated before anything in it is believed, decrypted, and then read
// as any reply; Reports acted on as the user-based security model lets them
// act, authenticated or not.
#include <cstring>
#include <new>

#include "../message/report.h"
#include "../values/oid.h"
#include "engine_state.h"
#include "reply.h"
#include "v3_wire.h"

namespace quillow {
namespace client {

namespace {

// The usmStats counter a Report names in its first binding.
UsmStat reportedStat(const ScopedPduView& scoped) {
    ReplyReader reader(scoped.pdu.data, scoped.pdu.size);
    ReplyHeader header;
    BindingSpan first;
    if (!reader.readPduHeader(header) || !reader.nextBinding(first) || first.nameTag != kTagObjectIdentifier) {
        return UsmStat::Other;
    }
    // 1.3.6.1.6.3.15.1.1.N.0, encoded.
    static const std::uint8_t kPrefix[] = {0x2B, 0x06, 0x01, 0x06, 0x03, 0x0F, 0x01, 0x01};
    if (first.name.size != sizeof kPrefix + 2 || std::memcmp(first.name.data, kPrefix, sizeof kPrefix) != 0 ||
        first.name.data[sizeof kPrefix + 1] != 0) {
        return UsmStat::Other;
    }
    const std::uint8_t arc = first.name.data[sizeof kPrefix];
    return arc >= 1 && arc <= 6 ? static_cast<UsmStat>(arc) : UsmStat::Other;
}

}  // namespace

void Engine::State::handleV3Datagram(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from) {
    V3MessageView view;
    if (!decodeV3Message(bytes, size, view)) {
        ++stats.droppedUndecodable;
        return;
    }
    std::uint32_t index = 0;
    if (!replyTo(true, view.msgId, from, index)) return;
    Flight& flight = table.at(index);
    if (flight.request.version != Version::V3) {
        ++stats.droppedOtherVersion;
        return;
    }
    Peer* peer = peers.find(flight.to);
    if (peer == nullptr) {
        ++stats.droppedUnknownRequestId;
        return;
    }
    try {
        if (flight.probing) {
            handleDiscovery(index, view, *peer);
        } else {
            handleV3Reply(index, bytes, size, view, *peer);
        }
    } catch (const std::bad_alloc&) {
        complete(index, Status::OutOfMemory);
    }
}

// The answer to a probe: a Report, unauthenticated as discovery is, that
// carries the agent's engine ID, boots and time. Every flight that waited
// for it goes on.
void Engine::State::handleDiscovery(std::uint32_t index, const V3MessageView& view, Peer& peer) {
    ScopedPduView scoped;
    if (view.encrypted || view.engineId.size == 0 || !decodeScopedPdu(view.msgData.data, view.msgData.size, scoped) ||
        scoped.pduType != kTagReport) {
        ++stats.droppedUndecodable;
        return;
    }
    ++stats.repliesMatched;
    peer.engineId.assign(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
    // What discovery says is all there is to go by until an authenticated
    // message says more.
    peer.boots = static_cast<std::uint32_t>(view.engineBoots);
    peer.time = peer.latestTime = static_cast<std::uint32_t>(view.engineTime);
    peer.timeAt = Clock::now();
    endDiscovery(peer, Status::Ok);
    sendNext(index);
}

// Discovery is over: each flight parked on it goes on (Ok) or completes
// with the probe's failure.
void Engine::State::endDiscovery(Peer& peer, Status outcome) {
    peer.discovering = false;
    std::vector<PendingSend> waiting;
    waiting.swap(peer.waiting);
    for (const PendingSend& w : waiting) {
        if (!table.isCurrent(w.slot, w.generation) || table.at(w.slot).state != FlightState::Parked) continue;
        if (outcome == Status::Ok) {
            sendNext(w.slot);
        } else {
            complete(w.slot, outcome);
        }
    }
}

void Engine::State::handleV3Reply(std::uint32_t index, const std::uint8_t* bytes, std::size_t size,
                                  const V3MessageView& view, Peer& peer) {
    Flight& flight = table.at(index);
    const SecurityLevel level = flight.request.v3->level;
    const bool authenticated = (view.flags & kV3FlagAuth) != 0;
    // A MAC is checked with the keys of the agent's engine: a message from
    // another engine ID cannot be this user's (but a Report of an unknown
    // engine ID, which is not authenticated, may come from one).
    if (authenticated && !sameBytes(view.engineId, peer.engineId)) {
        ++stats.droppedUnauthenticated;
        return;
    }
    ScopedPduView scoped;
    switch (openV3Reply(bytes, size, view, flight.keys.get(), plain, scoped)) {
        case Opened::Unauthenticated: ++stats.droppedUnauthenticated; return;
        case Opened::Malformed: ++stats.droppedUndecodable; return;
        case Opened::Ok: break;
    }
    if (authenticated) {
        learnTime(peer, static_cast<std::uint32_t>(view.engineBoots), static_cast<std::uint32_t>(view.engineTime),
                  Clock::now());
    }
    if (scoped.pduType == kTagReport) {
        handleReport(index, view, scoped, authenticated, peer);
        return;
    }
    if (scoped.pduType != kTagGetResponse) {
        ++stats.droppedNotResponse;
        return;
    }
    // A reply at a lower level than its request could be anyone's.
    if ((level != SecurityLevel::NoAuthNoPriv && !authenticated) ||
        (level == SecurityLevel::AuthPriv && !view.encrypted)) {
        ++stats.droppedUnauthenticated;
        return;
    }
    if (scoped.requestId != flight.requestId) {
        ++stats.droppedUnknownRequestId;
        return;
    }
    ReplyReader reader(scoped.pdu.data, scoped.pdu.size);
    ReplyHeader header;
    if (!reader.readPduHeader(header) || !readSpans(reader, flight.request.operation != Operation::Get)) {
        ++stats.droppedUndecodable;
        return;
    }
    ++stats.repliesMatched;
    handleReply(index, header);
}

// A Report in answer to a request. The ones an agent sends when it cannot
// authenticate (unknown engine ID, unknown user, unsupported level, wrong
// digest, decryption error) come unauthenticated and are believed so; an
// unknown engine ID, or a time outside the window (whose Report is
// authenticated, and is not believed otherwise), sends the request once
// more with what the Report told.
void Engine::State::handleReport(std::uint32_t index, const V3MessageView& view, const ScopedPduView& scoped,
                                 bool authenticated, Peer& peer) {
    Flight& flight = table.at(index);
    const UsmStat stat = reportedStat(scoped);
    if ((stat == UsmStat::NotInTimeWindows || stat == UsmStat::Other) && !authenticated &&
        flight.request.v3->level != SecurityLevel::NoAuthNoPriv) {
        ++stats.droppedUnauthenticated;
        return;
    }
    ++stats.repliesMatched;
    const bool again = !flight.resentAfterReport;
    switch (stat) {
        case UsmStat::UnknownEngineIds:
            if (!again || view.engineId.size == 0) break;
            peer.engineId.assign(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
            peer.boots = static_cast<std::uint32_t>(view.engineBoots);
            peer.time = peer.latestTime = static_cast<std::uint32_t>(view.engineTime);
            peer.timeAt = Clock::now();
            flight.keys.reset();
            flight.resentAfterReport = true;
            sendNext(index);
            return;
        case UsmStat::NotInTimeWindows:
            if (!again) break;
            // Authenticated: the agent's boots and time as they are, even
            // where they go back (what discovery said may have been wrong).
            peer.boots = static_cast<std::uint32_t>(view.engineBoots);
            peer.time = peer.latestTime = static_cast<std::uint32_t>(view.engineTime);
            peer.timeAt = Clock::now();
            flight.resentAfterReport = true;
            sendNext(index);
            return;
        default: break;
    }
    switch (stat) {
        case UsmStat::UnknownEngineIds: complete(index, Status::UnknownEngineId); return;
        case UsmStat::NotInTimeWindows: complete(index, Status::NotInTimeWindow); return;
        case UsmStat::UnknownUserNames: complete(index, Status::UnknownUserName); return;
        case UsmStat::UnsupportedSecLevels: complete(index, Status::UnsupportedSecurityLevel); return;
        case UsmStat::WrongDigests: complete(index, Status::WrongDigest); return;
        case UsmStat::DecryptionErrors: complete(index, Status::DecryptionError); return;
        case UsmStat::Other: break;
    }
    // Another Report (an unknown context, say): its bindings tell what. A
    // walk's bindings are the objects of its subtree, in order, and stay
    // so: it keeps those walked before the Report, and the Report's are
    // left out.
    ReplyReader reader(scoped.pdu.data, scoped.pdu.size);
    ReplyHeader header;
    if (flight.request.operation != Operation::Walk && reader.readPduHeader(header) && readSpans(reader, true)) {
        for (const BindingSpan& span : spans) {
            Binding binding;
            readName(span.name, binding.oid);
            readValue(span, binding);
            flight.result.bindings.push_back(std::move(binding));
        }
    }
    complete(index, Status::AgentReport);
}

}  // namespace client
}  // namespace quillow
