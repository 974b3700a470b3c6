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

bool sameBytes(const ByteSpan& a, const ByteSpan& b) {
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// A binding that stands for an object the reply did not answer.
Binding unanswered(const std::string& oid, Exception why) {
    Binding binding;
    binding.oid = oid;
    binding.exception = why;
    return binding;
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
    if (!requestIdOf(header.requestId, id) || !ids.find(id, index)) {
        if (ids.issuedRecently(id)) {
            ++stats.droppedLate;
        } else {
            ++stats.droppedUnknownRequestId;
        }
        return;
    }
    Flight& flight = table.at(index);
    if (flight.to != from) {
        ++stats.droppedOtherSender;
        return;
    }
    // A reply of another version than the request's is read by another set
    // of rules (an SNMPv1 error-status where SNMPv2c has an exception), so
    // it answers no request of ours.
    if (header.version != (flight.request.version == Version::V1 ? 0 : 1)) {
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

// A part of a Get or GetNext answered: its objects join the result in the
// order asked, and the next part goes out; an error-status ends the request
// with the index counted in the whole request, but tooBig, which an agent
// answers when the reply would not fit, sends the part again in two halves.
void Engine::State::handleObjects(std::uint32_t index, const ReplyHeader& header) {
    Flight& flight = table.at(index);
    const std::size_t count = flight.partEnd - flight.partBegin;
    if (header.errorStatus == 1 && count > 1) {
        flight.partEnd = flight.partBegin + count / 2;
        sendNext(index);
        return;
    }
    if (header.errorStatus != 0) {
        if (header.errorIndex >= 1 && static_cast<std::size_t>(header.errorIndex) <= count) {
            flight.result.errorIndex = static_cast<std::int32_t>(flight.partBegin) + header.errorIndex;
        } else if (count == 1) {
            flight.result.errorIndex = static_cast<std::int32_t>(flight.partBegin) + 1;
        }
        complete(index, Status::AgentError);
        return;
    }
    if (!readObjectsOfPart(flight)) {
        complete(index, Status::OutOfMemory);
        return;
    }
    flight.partBegin = flight.partEnd;
    if (flight.partBegin == flight.request.oids.size()) {
        complete(index, Status::Ok);
        return;
    }
    flight.partEnd = partEnd(flight, flight.partBegin);
    sendNext(index);
}

// The bindings of the part in flight, one for each object asked. A Get's
// reply must name, in each place, the object asked there, which the request's
// own datagram holds to compare with.
bool Engine::State::readObjectsOfPart(Flight& flight) {
    const Request& r = flight.request;
    const bool get = r.operation == Operation::Get;
    askedSpans.clear();
    if (get && r.version == Version::V3) {
        // An SNMPv3 request's bindings may have gone out encrypted: the
        // names asked are encoded once more from their texts.
        askedNames.clear();
        std::vector<std::size_t> ends;
        for (std::size_t i = flight.partBegin; i < flight.partEnd; ++i) {
            const SnmpOid asked(r.oids[i].c_str());
            askedNames.insert(askedNames.end(), asked.getContent(), asked.getContent() + asked.getContentLength());
            ends.push_back(askedNames.size());
        }
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            askedSpans.push_back(
                BindingSpan{kTagObjectIdentifier, ByteSpan{askedNames.data() + start, end - start}, 0, ByteSpan()});
            start = end;
        }
    } else if (get) {
        // The names asked, from the request's own datagram: at the place the
        // encoder gave, or found by reading the datagram from its start.
        ReplyReader asked(flight.datagram.data() + flight.namesAt, flight.datagram.size() - flight.namesAt);
        ReplyHeader unused;
        if (flight.namesAt != 0) {
            asked.readListContent();
        } else if (!asked.readMessageHeader(unused)) {
            return false;
        }
        BindingSpan span;
        while (asked.nextBinding(span)) askedSpans.push_back(span);
    }
    for (std::size_t i = 0; i < flight.partEnd - flight.partBegin; ++i) {
        const std::string& oid = r.oids[flight.partBegin + i];
        if (i >= spans.size()) {
            flight.result.bindings.push_back(unanswered(oid, Exception::Missing));
            continue;
        }
        const BindingSpan& span = spans[i];
        Binding binding;
        if (get) {
            if (i >= askedSpans.size() || span.nameTag != kTagObjectIdentifier ||
                !sameBytes(span.name, askedSpans[i].name)) {
                flight.result.bindings.push_back(unanswered(oid, Exception::OtherObject));
                continue;
            }
            binding.oid = oid;
        } else {
            readName(span.name, binding.oid);
        }
        readValue(span, binding);
        flight.result.bindings.push_back(std::move(binding));
    }
    return true;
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
