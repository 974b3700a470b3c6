// SPDX-License-Identifier: MIT
// The engine's sending side: a queued request checked and started, its
// datagrams built and sent, and what happens at its deadlines.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "../message/v3.h"
#include "../security/keys.h"
#include "../values/oid.h"
#include "../values/strict.h"
#include "engine_state.h"
#include "target.h"
#include "v3_wire.h"
#include "walk.h"

namespace quillow {
namespace client {

namespace {

// The PDU of the request's next datagram.
std::uint8_t pduTagOf(const Request& r) {
    switch (r.operation) {
        case Operation::Get: return kTagGetRequest;
        case Operation::GetNext: return kTagGetNextRequest;
        case Operation::GetBulk: return kTagGetBulkRequest;
        case Operation::Set: return kTagSetRequest;
        case Operation::Walk: break;
    }
    return r.version == Version::V1 ? kTagGetNextRequest : kTagGetBulkRequest;
}

}  // namespace

// What the flight's next datagram carries: its PDU and bindings.
RequestShape Engine::State::shapeOf(const Flight& flight) const {
    const Request& r = flight.request;
    RequestShape shape;
    shape.version = r.version;
    shape.pduTag = pduTagOf(r);
    shape.community = &r.community;
    shape.nonRepeaters = r.operation == Operation::Walk ? 0 : r.nonRepeaters;
    shape.maxRepetitions = r.maxRepetitions;
    if (r.operation == Operation::Walk) {
        shape.name = &flight.last;
    } else if (r.operation == Operation::Set) {
        shape.values = &r.values;
    } else if (r.operation == Operation::GetBulk) {
        shape.oids = r.oids.data();
        shape.oidCount = r.oids.size();
    } else {
        shape.oids = r.oids.data() + flight.partBegin;
        shape.oidCount = flight.partEnd - flight.partBegin;
    }
    return shape;
}

// Builds and queues the request's next datagram under a new request-id, or
// completes it with the reason it cannot go.
void Engine::State::sendNext(std::uint32_t index) {
    Flight& flight = table.at(index);
    try {
        retireId(flight);
        if (sockets.open(flight.to.family) == sockets::kInvalidSocket) {
            complete(index, Status::SendFailed);
            return;
        }
        if (flight.request.version == Version::V3) {
            sendV3(index, Clock::now());
            return;
        }
        const std::int32_t id = ids.issue(index);
        flight.requestId = id;
        flight.idIssued = true;
        const Status built = encoder.encode(shapeOf(flight), id, flight.datagram);
        if (built != Status::Ok) {
            complete(index, built);
            return;
        }
        flight.namesAt = encoder.namesAt();
        flight.attempts = 0;
        queueSend(index);
    } catch (const std::bad_alloc&) {
        complete(index, Status::OutOfMemory);
    }
}

// An SNMPv3 request goes out once its agent's engine ID is known: the first
// flight to meet an agent sends the discovery probe, and any other to the
// same agent waits (parked) until it is answered. Throws std::bad_alloc.
void Engine::State::sendV3(std::uint32_t index, Clock::time_point now) {
    Flight& flight = table.at(index);
    const Request& r = flight.request;
    Peer& peer = peers.at(flight.to, now);
    if (peer.engineId.empty() && !r.v3->engineId.empty()) peer.engineId = r.v3->engineId;
    if (peer.engineId.empty()) {
        if (peer.discovering) {
            table.setState(flight, FlightState::Parked);
            peer.waiting.push_back(PendingSend{index, flight.generation});
            return;
        }
        const std::int32_t id = ids.issue(index);
        flight.requestId = id;
        flight.idIssued = true;
        if (encodeProbe(id, flight.datagram) != Status::Ok) throw std::bad_alloc();
        flight.probing = true;
        peer.discovering = true;
        ++stats.discoveries;
        flight.attempts = 0;
        queueSend(index);
        return;
    }
    flight.probing = false;
    if (r.v3->level != SecurityLevel::NoAuthNoPriv) {
        flight.keys = keyring.keysFor(*r.v3, peer.engineId);
        if (flight.keys == nullptr) {
            complete(index, Status::InvalidSecurity);
            return;
        }
    }
    const std::int32_t id = ids.issue(index);
    flight.requestId = id;
    flight.idIssued = true;
    const Status built =
        encodeV3Request(encoder, shapeOf(flight), id, *r.v3, peer, flight.keys.get(), now, flight.datagram, scratch);
    if (built != Status::Ok) {
        complete(index, built);
        return;
    }
    flight.namesAt = 0;
    flight.attempts = 0;
    queueSend(index);
}

// Puts the flight's datagram, as it is, in its socket's send list. Throws
// std::bad_alloc when the list cannot grow.
void Engine::State::queueSend(std::uint32_t index) {
    Flight& flight = table.at(index);
    table.setState(flight, FlightState::Sending);
    sockets.of(flight.to.family).toSend.push_back(PendingSend{index, flight.generation});
}

void Engine::State::flushSends(Clock::time_point now) {
    sockets.forEach([&](FamilySocket& s) {
        std::vector<PendingSend>& list = s.toSend;
        std::size_t at = 0;
        while (at < list.size()) {
            // A batch of the current entries from `at` on; each one's place
            // in the list is kept, to know where to go on after a partial send.
            sockets::Outgoing out[64];
            std::uint32_t slots[64];
            std::size_t places[64];
            std::size_t count = 0;
            std::size_t scanned = at;
            for (; count < 64 && scanned < list.size(); ++scanned) {
                const PendingSend& p = list[scanned];
                if (!table.isCurrent(p.slot, p.generation)) continue;
                const Flight& f = table.at(p.slot);
                out[count] = sockets::Outgoing{f.datagram.data(), f.datagram.size(), f.to};
                slots[count] = p.slot;
                places[count++] = scanned;
            }
            const std::size_t sent = count == 0 ? 0 : sockets::sendMany(s.handle, out, count);
            for (std::size_t i = 0; i < sent; ++i) markSent(slots[i], now);
            if (sent == count) {
                at = scanned;
            } else if (sockets::wouldBlock()) {
                // The socket is full: the rest wait for room.
                at = places[sent];
                break;
            } else {
                // The platform refuses this one datagram; the rest go on.
                complete(slots[sent], Status::SendFailed);
                at = places[sent] + 1;
            }
        }
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(at));
    });
}

// The flight's datagram went out: its deadline starts.
void Engine::State::markSent(std::uint32_t index, Clock::time_point now) {
    Flight& f = table.at(index);
    ++stats.datagramsSent;
    if (f.attempts > 0) ++stats.retries;
    ++f.attempts;
    table.setState(f, FlightState::Waiting);
    try {
        deadlines.push(Deadline{now + std::chrono::milliseconds(f.request.timeoutMs), index, f.generation});
    } catch (const std::bad_alloc&) {
        complete(index, Status::OutOfMemory);
    }
}

void Engine::State::expire(Clock::time_point now) {
    while (!deadlines.empty() && deadlines.top().at <= now) {
        const Deadline d = deadlines.top();
        deadlines.pop();
        if (!table.isCurrent(d.slot, d.generation)) continue;
        Flight& flight = table.at(d.slot);
        if (flight.attempts <= flight.request.retries) {
            // The same datagram again, under the same request-id.
            try {
                queueSend(d.slot);
            } catch (const std::bad_alloc&) {
                complete(d.slot, Status::OutOfMemory);
            }
        } else {
            complete(d.slot, Status::Timeout);
        }
    }
}

// Milliseconds until the earliest live deadline; -1 when there is none.
int Engine::State::msUntilDeadline(Clock::time_point now) {
    while (!deadlines.empty() && !table.isCurrent(deadlines.top().slot, deadlines.top().generation)) deadlines.pop();
    if (deadlines.empty()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadlines.top().at - now).count();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>((left + 999) / 1000, 0x7FFFFFFF));
}

bool Engine::State::rateAllows(Clock::time_point now) {
    if (options.maxRequestsPerSecond <= 0) return true;
    const double rate = options.maxRequestsPerSecond;
    const double burst = std::max(1.0, rate / 100.0);
    tokens = std::min(burst, tokens + std::chrono::duration<double>(now - tokensAt).count() * rate);
    tokensAt = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

// Milliseconds until the rate lets the next request start.
int Engine::State::msUntilToken() const {
    if (options.maxRequestsPerSecond <= 0 || tokens >= 1) return 0;
    return static_cast<int>(std::ceil((1 - tokens) / options.maxRequestsPerSecond * 1000.0));
}

void Engine::State::startQueued(Clock::time_point now) {
    const std::size_t window = options.window == 0 ? 1 : options.window;
    while (!queue.empty() && table.active() < window) {
        if (options.window != 0 && !rateAllows(now)) break;
        std::uint32_t index = 0;
        Flight* flight = table.take(index);
        if (flight == nullptr) break;
        flight->handle = queue.front().first;
        flight->request = std::move(queue.front().second);
        queue.pop_front();
        flight->result = Result();
        flight->idIssued = false;
        flight->root.clear();
        flight->last.clear();
        flight->probing = false;
        flight->resentAfterReport = false;
        flight->keys.reset();
        table.setState(*flight, FlightState::Sending);
        Status status = Status::Ok;
        try {
            status = check(*flight);
        } catch (const std::bad_alloc&) {
            status = Status::OutOfMemory;
        }
        if (status != Status::Ok) {
            complete(index, status);
            continue;
        }
        sendNext(index);
    }
}

}  // namespace client
}  // namespace quillow
