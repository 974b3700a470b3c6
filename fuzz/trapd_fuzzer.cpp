// SPDX-License-Identifier: MIT
// Fuzz target over the receive path of quillow-trapd: a series of
// datagrams, as any host may send them to port 162, each handled as the
// receiver handles what it reads. The input: one byte of choices (bit 0:
// the empty community is configured besides "harbour"; the other bits, the
// milliseconds between datagrams, so that the window of repeated informs
// both holds and runs out), then each datagram behind two bytes of length.
// Beyond the sanitizers' checks it requires:
//
//  - every datagram is counted as received once, and once more for exactly
//    one outcome;
//  - a notification handed on is one the decoder reads whole, of a version
//    and kind that go together, with a configured community, and with every
//    binding of the datagram; its JSON and text lines are one line each;
//  - only an inform is acknowledged, once per copy received, and the
//    acknowledgement decodes as a Response to it: the same version,
//    community and request-id, no error, the same bindings;
//  - a duplicate is only ever an inform received before.
//
// Built with libFuzzer (QUILLOW_FUZZ) or with replay_main.cpp, which runs it
// over saved inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ber/tags.h"
#include "message/parser.h"
#include "tools/trapd_format.h"
#include "trapd/receiver.h"

namespace {

using namespace quillow;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "trapd fuzz property violated: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

class KeepingReplier : public trapd::Replier {
public:
    bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint&) override {
        replies.emplace_back(bytes, bytes + size);
        return true;
    }
    std::vector<std::vector<std::uint8_t>> replies;
};

std::string community(const SnmpMessage& message) {
    const SnmpOctetString* value = message.getCommunityValue();
    if (value == nullptr) return std::string("\x01no community", 13);
    return std::string(reinterpret_cast<const char*>(value->getContent()), value->getContentLength());
}

bool sameBindings(const SnmpMessage& a, const SnmpMessage& b) {
    if (a.getVarbindCount() != b.getVarbindCount()) return false;
    for (std::int32_t i = 1; i <= a.getVarbindCount(); ++i) {
        if (std::strcmp(a.getOidText(i), b.getOidText(i)) != 0 ||
            std::strcmp(a.getValueTypeName(i), b.getValueTypeName(i)) != 0 ||
            std::strcmp(a.getValueText(i), b.getValueText(i)) != 0) {
            return false;
        }
    }
    return true;
}

void checkLine(const std::string& line) {
    require(!line.empty() && line.back() == '\n', "a line does not end with its line break");
    require(line.find('\n') == line.size() - 1, "a notification's line holds another line break");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choices = data[0];
    trapd::Access access;
    access.addCommunity("harbour");
    if ((choices & 1) != 0) access.addCommunity("");
    trapd::Counters counters;
    trapd::ReceiverOptions options;
    options.batchSize = 1;
    options.datagramSize = 1;
    options.duplicateWindowMs = 1000;
    options.duplicateCapacity = 4;
    trapd::Receiver receiver(access, counters, options);
    receiver.setLog([](const std::string&) {});

    sockets::Endpoint from;
    from.family = sockets::Family::IPv6;
    from.address[15] = 1;
    from.port = 40000;
    trapd::Stamp stamp;
    std::set<std::int32_t> informsSeen;
    std::uint64_t datagrams = 0;
    std::size_t at = 1;
    while (at + 2 <= size) {
        std::size_t length = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        // An exact copy, so that the sanitizers see any read past its end.
        std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[length > 0 ? length : 1]);
        if (length > 0) std::memcpy(datagram.get(), data + at, length);
        at += length;
        stamp.monotonicMs += choices >> 1;
        ++datagrams;

        KeepingReplier replier;
        trapd::Notification n;
        const trapd::Verdict verdict = receiver.handle(datagram.get(), length, from, stamp, replier, n);

        std::unique_ptr<SnmpMessage> message =
            MessageParser(datagram.get(), static_cast<std::int32_t>(length)).release();
        const bool inform = message != nullptr && message->getPduType() == kTagInformRequest;
        if (verdict == trapd::Verdict::Accepted || verdict == trapd::Verdict::Duplicate) {
            require(message != nullptr && isWhole(*message), "a notification was taken that is not whole");
            require(access.acceptsCommunity(community(*message).data(), community(*message).size()),
                    "a notification was taken with a community not configured");
        }
        if (verdict == trapd::Verdict::Duplicate) {
            require(inform && informsSeen.count(message->getRequestId()) > 0, "a duplicate of nothing seen");
        }
        if (verdict == trapd::Verdict::Accepted || verdict == trapd::Verdict::Duplicate) {
            require(replier.replies.size() == (inform ? 1u : 0u), "an acknowledgement for a notification was wrong");
        } else {
            require(replier.replies.empty(), "a dropped datagram was acknowledged");
        }
        if (!replier.replies.empty()) {
            const std::vector<std::uint8_t>& reply = replier.replies[0];
            std::unique_ptr<SnmpMessage> response =
                MessageParser(reply.data(), static_cast<std::int32_t>(reply.size())).release();
            require(response != nullptr && isWhole(*response), "the acknowledgement does not decode whole");
            require(response->getPduType() == kTagGetResponse, "the acknowledgement is not a Response");
            require(response->getVersion() == message->getVersion() && community(*response) == community(*message) &&
                        response->getRequestId() == message->getRequestId(),
                    "the acknowledgement answers another inform");
            require(response->getErrorStatus() == 0 && response->getErrorIndex() == 0,
                    "the acknowledgement carries an error");
            require(sameBindings(*response, *message), "the acknowledgement does not echo the bindings");
        }
        if (verdict == trapd::Verdict::Accepted) {
            if (inform) informsSeen.insert(message->getRequestId());
            const std::uint8_t type = message->getPduType();
            const trapd::Kind kind = type == kTagTrap            ? trapd::Kind::V1Trap
                                     : type == kTagInformRequest ? trapd::Kind::Inform
                                                                 : trapd::Kind::Trap;
            require(n.kind == kind, "the kind is not the PDU's");
            require((n.version == trapd::Version::V1) == (kind == trapd::Kind::V1Trap),
                    "a version and a kind that do not go together");
            require(n.securityName == community(*message), "the community is not the one received");
            require(n.bindings.size() == static_cast<std::size_t>(message->getVarbindCount()),
                    "bindings were lost or made up");
            std::string line;
            tools::appendJsonLine(line, n);
            checkLine(line);
            line.clear();
            tools::appendTextLine(line, n);
            checkLine(line);
        }
    }
    const std::uint64_t outcomes = trapd::read(counters.accepted) + trapd::read(counters.notAuthorised) +
                                   trapd::read(counters.undecodable) + trapd::read(counters.unsupported) +
                                   trapd::read(counters.duplicate) + trapd::read(counters.noMemory);
    require(trapd::read(counters.received) == datagrams, "a datagram was not counted as received");
    require(outcomes == datagrams, "a datagram was not counted once for its outcome");
    return 0;
}
