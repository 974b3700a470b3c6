// SPDX-License-Identifier: MIT
// The client engine against replies that a careless or hostile agent sends:
// exceptions inside a walked subtree, names that are no identifiers, ids and
// versions that match only in their low bits, a flood of junk, and requests
// too large for one reply. Runs on Linux and, as a Windows program, under
// wine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client_exchange.h"

namespace quillow {
namespace client {
namespace {

// The identifier 1.3.6.1.4.1.32473.7 with more arcs.
Bytes enterprise7(std::vector<std::uint32_t> more) {
    std::vector<std::uint32_t> arcs = {1, 3, 6, 1, 4, 1, 32473, 7};
    arcs.insert(arcs.end(), more.begin(), more.end());
    return w::oid(arcs);
}

// An agent (a non-conforming one, but such agents exist) that answers a walk
// step with noSuchInstance for an object inside the subtree: the binding is
// kept with its exception and the walk goes on after it, so that no object
// after it is lost. endOfMibView still ends the walk.
TEST(ClientEngineReplies, AWalkKeepsAnExceptionInsideItsSubtreeAndGoesOn) {
    Exchange x;
    Request walk = x.request(Operation::Walk, {"1.3.6.1.4.1.32473.7"});
    walk.maxRepetitions = 3;
    x.engine.add(walk);
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // The reply of a field report, as it travelled, with this request's id put
    // in: .7.1.0 = 1, .7.2.0 = noSuchInstance, .7.3.0 = 3.
    Bytes step1 =
        hex("304f0201010407686172626f7572a2410202123402010002010030353010060b2b0601040181fd59070100020101300f060b2b06"
            "01040181fd5907020081003010060b2b0601040181fd59070300020103");
    ASSERT_EQ(a.request.requestId.size(), 4u);
    ASSERT_EQ(Bytes(step1.begin() + 16, step1.begin() + 20), hex("02 02 12 34"));
    step1.erase(step1.begin() + 18, step1.begin() + 20);
    step1.insert(step1.begin() + 18, a.request.requestId.begin(), a.request.requestId.end());
    step1[17] = 4;
    step1[1] = static_cast<std::uint8_t>(step1[1] + 2);
    step1[15] = static_cast<std::uint8_t>(step1[15] + 2);
    ASSERT_TRUE(x.agent.sendTo(a.from, step1));
    ASSERT_TRUE(x.arrives(a));
    EXPECT_EQ(a.request.names.at(0), enterprise7({3, 0}));
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::octets("hi"), hex("82 00")}, 0, 0,
                                                          {enterprise7({4, 0}), enterprise7({4, 0})})));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 4u);
    EXPECT_EQ(r.bindings[1].oid, "1.3.6.1.4.1.32473.7.2.0");
    EXPECT_EQ(r.bindings[1].exception, Exception::NoSuchInstance);
    EXPECT_EQ(r.bindings[2].text, "3");
    EXPECT_EQ(r.bindings[3].text, "hi");
}

// A step whose binding names something other than an identifier (tag 0x0E
// here) is malformed: it is dropped and counted, and the walk waits for a
// reply it can read, rather than ending quietly with what it had.
TEST(ClientEngineReplies, AWalkStepWhoseNameIsNoIdentifierIsDropped) {
    Exchange x;
    Request walk = x.request(Operation::Walk, {"1.3.6.1.2.1.1"});
    walk.version = Version::V1;
    x.engine.add(walk);
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    ASSERT_TRUE(x.agent.sendTo(
        a.from, Exchange::response(a, {w::octets("descr")}, 0, 0, {w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0})})));
    ASSERT_TRUE(x.arrives(a));
    const Bytes notAnOid = w::element(0x0E, hex("2b 06 01 02 01 01 02 00"));
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::octets("v2")}, 0, 0, {notAnOid})));
    ASSERT_TRUE(
        x.agent.sendTo(a.from, Exchange::response(a, {w::integer(72)}, 0, 0, {w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0})})));
    ASSERT_TRUE(x.arrives(a));
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {hex("05 00")}, 2, 1)));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 2u);
    EXPECT_EQ(r.bindings[1].oid, "1.3.6.1.2.1.1.7.0");
    EXPECT_EQ(x.engine.statistics().droppedUndecodable, 1u);
}

// In a Get's reply a name that is not an identifier, an empty one and a cut
// one are each their object's error, never a name printed as an answer.
TEST(ClientEngineReplies, AGetsBindingWithoutItsIdentifierIsItsObjectsError) {
    Exchange x;
    x.engine.add(x.request(Operation::Get,
                           {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.4.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    const std::vector<Bytes> names = {w::element(0x04, hex("2b 06 01 02 01 01 01 00")), hex("06 00"),
                                      hex("06 03 2b 06 81"), w::oid({1, 3, 6, 1, 2, 1, 1, 4, 0})};
    ASSERT_TRUE(x.agent.sendTo(
        a.from,
        Exchange::response(a, {w::octets("x"), w::octets("y"), w::octets("z"), w::octets("ops")}, 0, 0, names)));
    const Result r = x.result();
    ASSERT_EQ(r.bindings.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.bindings[i].exception, Exception::OtherObject) << i;
        EXPECT_EQ(r.bindings[i].oid, "1.3.6.1.2.1.1." + std::to_string(i + 1) + ".0");
    }
    EXPECT_EQ(r.bindings[3].text, "ops");
}

// The request-id and the version are compared as they were encoded: an
// INTEGER whose low 32 bits are the request's id, or a version whose low
// byte is 1, is another number and answers nothing.
TEST(ClientEngineReplies, RequestIdAndVersionMatchOnlyAsEncoded) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    const Bytes binding = w::varbind(a.request.names.at(0), w::octets("wrong"));
    const auto pdu = [&](const Bytes& id) {
        return w::element(0xA2,
                          w::concat({w::element(0x02, id), w::integer(0), w::integer(0), w::element(0x30, binding)}));
    };
    Bytes longId = hex("01");
    longId.insert(longId.end(), a.request.requestId.begin(), a.request.requestId.end());
    ASSERT_TRUE(
        x.agent.sendTo(a.from, w::element(0x30, w::concat({w::integer(1), w::octets("harbour"), pdu(longId)}))));
    ASSERT_TRUE(x.agent.sendTo(a.from, w::element(0x30, w::concat({w::element(0x02, hex("01 00 00 00 01")),
                                                                   w::octets("harbour"), pdu(a.request.requestId)}))));
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::octets("right")})));
    const Result r = x.result();
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].text, "right");
    EXPECT_EQ(x.engine.statistics().droppedUnknownRequestId, 1u);
    EXPECT_EQ(x.engine.statistics().droppedOtherVersion, 1u);
    EXPECT_EQ(x.engine.statistics().repliesMatched, 1u);
}

// Request-ids are drawn at random: an agent that sees one learns nothing of
// the next. Two hundred requests in flight at once have two hundred ids, no
// two of them in turn.
TEST(ClientEngineReplies, RequestIdsDoNotFollowOneAnother) {
    EngineOptions options;
    options.window = 200;
    Exchange x(options);
    for (int i = 0; i < 200; ++i) x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
    std::vector<std::int64_t> ids;
    Arrived a;
    x.engine.perform(0);
    while (ids.size() < 200 && x.agent.receive(a.datagram, a.from, 5)) {
        ids.push_back(w::signedValue(w::readRequest(a.datagram).requestId));
    }
    ASSERT_EQ(ids.size(), 200u);
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 200u);
    int inTurn = 0;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] == ids[i - 1] + 1) ++inTurn;
        EXPECT_GE(ids[i], 0x01000000);
    }
    EXPECT_EQ(inTurn, 0);
}

// A request ends by its deadline whatever arrives: a stranger that floods
// the engine with large well-formed replies of no request of its own does
// not hold the timeout off.
TEST(ClientEngineReplies, AFloodOfJunkDoesNotStopTheTimeouts) {
    Exchange x;
    Request r = x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"});
    r.timeoutMs = 200;
    x.engine.add(r);
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // About 4,000 bindings in one datagram of 60 KB, with another request-id.
    std::vector<Bytes> values(4000, w::integer(7));
    std::vector<Bytes> names(4000, a.request.names.at(0));
    Arrived other = a;
    other.request.requestId = hex("00 11 22 33");
    const Bytes junk = Exchange::response(other, values, 0, 0, names);
    ASSERT_GT(junk.size(), 50000u);
    std::atomic<bool> stop(false);
    std::thread flood([&]() {
        Peer stranger;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(6);
        while (!stop && Clock::now() < end) stranger.sendTo(a.from, junk);
    });
    const Clock::time_point start = Clock::now();
    const Result result = x.result();
    const auto took = Clock::now() - start;
    stop = true;
    flood.join();
    EXPECT_EQ(result.status, Status::Timeout);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_GT(x.engine.statistics().droppedUnknownRequestId, 0u);
}

// The identifiers ifDescr.1 to ifDescr.count.
std::vector<std::string> manyObjects(int count) {
    std::vector<std::string> oids;
    for (int i = 1; i <= count; ++i) oids.push_back("1.3.6.1.2.1.2.2.1.2." + std::to_string(i));
    return oids;
}

// Answers each datagram of a Get with the last arc of each name as the
// value, until the result comes; returns the sizes of the datagrams seen.
std::vector<std::size_t> answerEveryPart(Exchange& x, Result& result) {
    std::vector<std::size_t> sizes;
    Arrived a;
    while (x.arrives(a, 2)) {
        sizes.push_back(a.datagram.size());
        std::vector<Bytes> values;
        for (const Bytes& name : a.request.names) values.push_back(w::integer(name.back()));
        if (!x.agent.sendTo(a.from, Exchange::response(a, values))) break;
        x.engine.perform(50);
        if (x.engine.hasResult()) break;
    }
    result = x.result();
    return sizes;
}

// A Get of more objects than one datagram of 1,472 bytes holds goes out as
// several requests, one after another, and comes back as one result with
// every object in the order asked. (net-snmp's agent answers nothing at all
// once its reply would pass 65,507 bytes, and reads as dead.)
TEST(ClientEngineReplies, AGetOfManyObjectsGoesOutInPartsThatFit) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, manyObjects(300)));
    Result r;
    const std::vector<std::size_t> sizes = answerEveryPart(x, r);
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(r.bindings[i].oid, "1.3.6.1.2.1.2.2.1.2." + std::to_string(i + 1));
        EXPECT_EQ(r.bindings[i].text, std::to_string((i + 1) & 0x7F)) << i;
    }
    ASSERT_GE(sizes.size(), 4u);
    for (const std::size_t size : sizes) EXPECT_LE(size, 1472u);
}

// An agent answers tooBig when its reply would not fit: the part goes out
// again in two halves; an error-status ends the request with its index
// counted among all the objects asked.
TEST(ClientEngineReplies, APartAnsweredTooBigIsSplitAndErrorIndexesCountInTheWholeRequest) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, manyObjects(150)));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    const std::size_t first = a.request.names.size();
    ASSERT_GT(first, 2u);
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {}, 1, 0)));
    ASSERT_TRUE(x.arrives(a));
    EXPECT_EQ(a.request.names.size(), first / 2);
    std::vector<Bytes> values(a.request.names.size(), w::integer(1));
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, values)));
    ASSERT_TRUE(x.arrives(a));
    EXPECT_EQ(a.request.names.at(0), w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, static_cast<std::uint32_t>(first / 2 + 1)}));
    // noSuchName for the third object of this part.
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {}, 2, 3)));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::AgentError);
    EXPECT_EQ(r.errorStatus, 2);
    EXPECT_EQ(r.errorIndex, static_cast<std::int32_t>(first / 2 + 3));
    EXPECT_EQ(r.bindings.size(), first / 2);
}

// A reply that leaves objects out: each object asked still has its place in
// the result, marked missing.
TEST(ClientEngineReplies, ObjectsTheReplyLeavesOutAreMissing) {
    Exchange x;
    x.engine.add(x.request(Operation::GetNext, {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.1.2", "1.3.6.1.2.1.1.3"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    ASSERT_TRUE(
        x.agent.sendTo(a.from, Exchange::response(a, {w::octets("d")}, 0, 0, {w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0})})));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 3u);
    EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(r.bindings[1].exception, Exception::Missing);
    EXPECT_EQ(r.bindings[1].oid, "1.3.6.1.2.1.1.2");
    EXPECT_STREQ(exceptionName(r.bindings[2].exception), "missing");
}

// The datagram a request must go out as, written by the tests' own encoder,
// with the request-id it went out with.
Bytes expectedDatagram(const Request& r, const Bytes& requestId) {
    std::vector<Bytes> bindings;
    for (const std::string& oid : r.oids) {
        std::vector<std::uint32_t> arcs;
        for (std::size_t at = 0; at < oid.size();) {
            const std::size_t dot = oid.find('.', at);
            arcs.push_back(static_cast<std::uint32_t>(std::stoul(oid.substr(at, dot - at))));
            at = dot == std::string::npos ? oid.size() : dot + 1;
        }
        bindings.push_back(w::varbind(w::oid(arcs), hex("05 00")));
    }
    const std::uint8_t tag = r.operation == Operation::Get ? 0xA0 : r.operation == Operation::GetNext ? 0xA1 : 0xA5;
    const bool bulk = tag == 0xA5;
    return w::message(r.version == Version::V1 ? 0 : 1, r.community, tag,
                      w::concat({w::element(0x02, requestId), w::integer(bulk ? r.nonRepeaters : 0),
                                 w::integer(bulk ? r.maxRepetitions : 0)}),
                      bindings);
}

// A request that differs from the one before only in its request-id is
// copied from that one's bytes with the id changed; one that differs in any
// other field is built anew. Each datagram is checked byte for byte against
// the tests' own encoding, so that a template taken for a request it does
// not fit (the second of two Gets going out with the first one's
// community, say) shows.
TEST(ClientEngineReplies, ARequestGoesOutAsItsOwnBytesAfterAnyOther) {
    struct Case {
        const char* name;
        Operation operation;
        std::function<void(Request&)> change;
    };
    const Case cases[] = {
        {"the same request", Operation::Get, [](Request&) {}},
        {"community", Operation::Get, [](Request& r) { r.community = "walnut"; }},
        {"version", Operation::Get, [](Request& r) { r.version = Version::V1; }},
        {"operation", Operation::Get, [](Request& r) { r.operation = Operation::GetNext; }},
        {"identifiers", Operation::Get, [](Request& r) { r.oids[1] = "1.3.6.1.2.1.1.6.0"; }},
        {"identifier count", Operation::Get, [](Request& r) { r.oids.pop_back(); }},
        {"non-repeaters", Operation::GetBulk, [](Request& r) { r.nonRepeaters = 1; }},
        {"max-repetitions", Operation::GetBulk, [](Request& r) { r.maxRepetitions = 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        Request first = x.request(c.operation, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.4.0"});
        Request second = first;
        c.change(second);
        for (const Request& r : {first, second}) {
            x.engine.add(r);
            Arrived a;
            ASSERT_TRUE(x.arrives(a));
            EXPECT_EQ(test::toHex(a.datagram), test::toHex(expectedDatagram(r, a.request.requestId)));
            std::vector<Bytes> values(a.request.names.size(), w::integer(1));
            ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, values)));
            EXPECT_EQ(x.result().status, Status::Ok);
        }
    }
}

}  // namespace
}  // namespace client
}  // namespace quillow
