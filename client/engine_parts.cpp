// SPDX-License-Identifier: MIT
// A Get or GetNext of many objects goes out in parts, one after another;
// each part's reply gives one binding for each object asked, a Get's held to
// the names asked.
#include <cstring>
#include <vector>

#include "../ber/tags.h"
#include "../values/oid.h"
#include "engine_state.h"
#include "reply.h"

namespace quillow {
namespace client {

namespace {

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
// The names a Get's part asked for, into askedSpans: from the request's own
// datagram, at the place the encoder gave or read from its start; for an
// SNMPv3 request, whose bindings may have gone out encrypted, encoded once
// more from their texts.
bool Engine::State::readAskedNames(Flight& flight) {
    const Request& r = flight.request;
    askedSpans.clear();
    if (r.version == Version::V3) {
        // The encodings of the last whole set of identifiers asked are kept:
        // polling many agents for the same objects encodes them once.
        const bool whole = flight.partBegin == 0 && flight.partEnd == r.oids.size();
        if (!(whole && askedNamesValid && r.oids == askedNamesOf)) {
            askedNamesValid = false;
            askedNames.clear();
            askedEnds.clear();
            for (std::size_t i = flight.partBegin; i < flight.partEnd; ++i) {
                const SnmpOid asked(r.oids[i].c_str());
                askedNames.insert(askedNames.end(), asked.getContent(), asked.getContent() + asked.getContentLength());
                askedEnds.push_back(askedNames.size());
            }
            if (whole) {
                askedNamesOf = r.oids;
                askedNamesValid = true;
            }
        }
        std::size_t start = 0;
        for (const std::size_t end : askedEnds) {
            askedSpans.push_back(
                BindingSpan{kTagObjectIdentifier, ByteSpan{askedNames.data() + start, end - start}, 0, ByteSpan()});
            start = end;
        }
        return true;
    }
    ReplyReader asked(flight.datagram.data() + flight.namesAt, flight.datagram.size() - flight.namesAt);
    ReplyHeader unused;
    if (flight.namesAt != 0) {
        asked.readListContent();
    } else if (!asked.readMessageHeader(unused)) {
        return false;
    }
    BindingSpan span;
    while (asked.nextBinding(span)) askedSpans.push_back(span);
    return true;
}

bool Engine::State::readObjectsOfPart(Flight& flight) {
    const Request& r = flight.request;
    const bool get = r.operation == Operation::Get;
    if (get && !readAskedNames(flight)) return false;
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

}  // namespace client
}  // namespace quillow
