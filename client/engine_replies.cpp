// SPDX-License-Identifier: MIT
// The engine's receiving side: datagrams read in batches, each matched to
// the request it answers by its header alone, and a matched reply made into
// the request's results.
#include <cstring>
#include <new>

#include "../ber/tags.h"
#include "../values/oid.h"
#include "../values/oid_content.h"
#include "engine_state.h"
#include "reply.h"
#include "walk.h"

namespace quillow {
namespace client {

namespace {

// Our request-ids have four content bytes and a clear top bit; a reply's
// request-id is ours only in exactly that form.
bool requestIdOf(const ByteSpan& content, std::int32_t& id) {
    if (content.size != 4 || (content.data[0] & 0x80u) != 0) return false;
    id = static_cast<std::int32_t>((std::uint32_t{content.data[0]} << 24) | (std::uint32_t{content.data[1]} << 16) |
                                   (std::uint32_t{content.data[2]} << 8) | content.data[3]);
    return true;
}

}  // namespace

void Engine::State::receiveAll(Clock::time_point& now) {
    if (batch == nullptr || batch->capacity() == 0) return;
    sockets.forEach([&](FamilySocket& s) {
        if (!s.readable || s.handle == sockets::kInvalidSocket) return;
        for (std::size_t round = 0; round < kBatchesPerPerform; ++round) {
            const long count = sockets::receiveMany(s.handle, *batch);
            if (count <= 0) break;
            for (long i = 0; i < count; ++i) {
                const auto at = static_cast<std::size_t>(i);
                handleDatagram(batch->data(at), batch->size(at), batch->truncated(at), batch->from(at));
            }
            now = Clock::now();
            expire(now);
            if (static_cast<std::size_t>(count) < batch->capacity()) break;
        }
    });
}

bool Engine::State::replyTo(bool idRead, std::int32_t id, const sockets::Endpoint& from, std::uint32_t& index) {
    if (!idRead || !ids.find(id, index)) {
        if (idRead && ids.issuedRecently(id)) {
            ++stats.droppedLate;
        } else {
            ++stats.droppedUnknownRequestId;
        }
        return false;
    }
    if (table.at(index).to != from) {
        ++stats.droppedOtherSender;
        return false;
    }
    return true;
}

void Engine::State::handleDatagram(const std::uint8_t* bytes, std::size_t size, bool cut,
                                   const sockets::Endpoint& from) {
    ++stats.datagramsReceived;
    // 30 LL 02 01 03: an SNMPv3 message, read by rules of its own.
    static const std::uint8_t kV3Version[] = {0x02, 0x01, 0x03};
    if (!cut && size > 5 && bytes[0] == kTagSequence) {
        const std::size_t at = bytes[1] < 0x80u ? 2 : 2 + (bytes[1] & 0x7Fu);
        if (at + 3 <= size && std::memcmp(bytes + at, kV3Version, 3) == 0) {
            handleV3Datagram(bytes, size, from);
            return;
        }
    }
    ReplyReader reader(bytes, size);
    ReplyHeader header;
    if (cut || size == 0 || !reader.readMessageHeader(header)) {
        ++stats.droppedUndecodable;
        return;
    }
    if (header.pduTag != kTagGetResponse) {
        ++stats.droppedNotResponse;
        return;
    }
    std::int32_t id = 0;
    std::uint32_t index = 0;
    const bool idRead = requestIdOf(header.requestId, id);
    if (!replyTo(idRead, id, from, index)) return;
    Flight& flight = table.at(index);
    // A reply of another version than the request's is read by another set
    // of rules (an SNMPv1 error-status where SNMPv2c has an exception), so
    // it answers no request of ours.
    if (flight.request.version == Version::V3 || header.version != (flight.request.version == Version::V1 ? 0 : 1)) {
        ++stats.droppedOtherVersion;
        return;
    }
    if (!readSpans(reader, flight.request.operation != Operation::Get)) {
        ++stats.droppedUndecodable;
        return;
    }
    ++stats.repliesMatched;
    try {
        handleReply(index, header);
    } catch (const std::bad_alloc&) {
        complete(index, Status::OutOfMemory);
    }
}

// Reads every binding of the reply into `spans`, so that a reply that is
// malformed anywhere is refused whole before any of it is taken. Only a
// Get's reply may name a binding with something other than an identifier:
// that binding is then its object's error, where in any other reply there is
// nothing to tell which object it was meant for.
bool Engine::State::readSpans(ReplyReader& reader, bool namesMustBeOids) {
    spans.clear();
    BindingSpan span;
    try {
        while (reader.nextBinding(span)) {
            if (namesMustBeOids &&
                (span.nameTag != kTagObjectIdentifier || !isWellFormedOid(span.name.data, span.name.size))) {
                return false;
            }
            spans.push_back(span);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !reader.malformed();
}

void Engine::State::handleReply(std::uint32_t index, const ReplyHeader& header) {
    Flight& flight = table.at(index);
    Result& result = flight.result;
    result.errorStatus = header.errorStatus;
    result.errorIndex = header.errorIndex;
    switch (flight.request.operation) {
        case Operation::Walk: handleWalk(index, header); return;
        case Operation::Get:
        case Operation::GetNext: handleObjects(index, header); return;
        default: break;
    }
    if (header.errorStatus != 0) {
        complete(index, Status::AgentError);
        return;
    }
    result.bindings.reserve(spans.size());
    for (const BindingSpan& span : spans) {
        Binding binding;
        readName(span.name, binding.oid);
        readValue(span, binding);
        result.bindings.push_back(std::move(binding));
    }
    complete(index, Status::Ok);
}

void Engine::State::handleWalk(std::uint32_t index, const ReplyHeader& header) {
    Flight& flight = table.at(index);
    // An SNMPv1 agent ends its view with noSuchName.
    if (header.errorStatus != 0) {
        const bool end = flight.request.version == Version::V1 && header.errorStatus == 2;
        if (end) flight.result.errorStatus = flight.result.errorIndex = 0;
        complete(index, end ? Status::Ok : Status::AgentError);
        return;
    }
    const WalkStep step = readWalkStep(flight, spans);
    // The next request goes out before the bindings' texts are made: making
    // them is most of what a step costs here, and the agent works on the
    // next step meanwhile, so a walk takes little more than the agent's own
    // time.
    if (step.more) {
        sendNext(index);
        flushSends(Clock::now());
        // A step that could not be sent for want of memory leaves no
        // bindings behind, like any request that runs out of memory.
        if (flight.state == FlightState::Done && flight.result.status == Status::OutOfMemory) return;
    }
    Result& result = flight.result;
    result.bindings.reserve(result.bindings.size() + step.taken);
    for (std::size_t i = 0; i < step.taken; ++i) {
        Binding binding;
        readName(spans[i].name, binding.oid);
        readValue(spans[i], binding);
        result.bindings.push_back(std::move(binding));
    }
    if (!step.more) complete(index, step.end);
}

void Engine::State::retireId(Flight& flight) {
    if (!flight.idIssued) return;
    ids.retire(flight.requestId);
    flight.idIssued = false;
}

void Engine::State::complete(std::uint32_t index, Status status) {
    Flight& flight = table.at(index);
    if (flight.state == FlightState::Done || flight.state == FlightState::Free) return;
    retireId(flight);
    // A probe that failed fails those that waited for it, for the same
    // reason (a silent agent is silent to all of them).
    if (flight.probing) {
        flight.probing = false;
        Peer* peer = peers.find(flight.to);
        if (peer != nullptr && peer->discovering) endDiscovery(*peer, status == Status::Ok ? Status::Timeout : status);
    }
    flight.keys.reset();
    Result& result = flight.result;
    result.status = status;
    result.handle = flight.handle;
    result.userData = flight.request.userData;
    result.operation = flight.request.operation;
    result.target.swap(flight.request.target);
    if (status == Status::OutOfMemory) result.bindings.clear();
    if (status == Status::Timeout) ++stats.timeouts;
    ++stats.requestsCompleted;
    table.finish(index);
}

}  // namespace client
}  // namespace quillow
