// SPDX-License-Identifier: MIT
// The client engine against agents the test plays itself with plain UDP
// sockets on 127.0.0.1: what a real agent never does (a reply from another
// sender, another request-id, a late reply, a duplicate, a lost request, an
// agent that loops) and what every request must do (match, retry, time out,
// refuse bad input). Runs on Linux and, as a Windows program, under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/engine.h"
#include "client/target.h"
#include "client_exchange.h"

namespace quillow {
namespace client {
namespace {

// The three objects go out in one Get and come back as three bindings in the order asked. The
// first handle a fresh engine hands out is 1, and once the one request has its result nothing is
// left running.
TEST(ClientEngine, GetsSeveralObjectsInOneRequest) {
    Exchange x;
    // A port of 0 would mean the agent's socket has no port of its own, and every send to it below
    // would go nowhere.
    ASSERT_NE(x.agent.port(), 0);
    const RequestHandle handle =
        x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.7.0"}));
    EXPECT_EQ(handle, 1u);
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // The version field carries 1 for SNMPv2c and 0 for SNMPv1, so a request left at its default
    // goes out as SNMPv2c.
    EXPECT_EQ(a.request.version, 1);
    EXPECT_EQ(std::string(a.request.community.begin(), a.request.community.end()), "harbour");
    // 0xA0 is the GetRequest PDU tag. The other tests check 0xA1 for GetNext, 0xA3 for Set and
    // 0xA5 for GetBulk.
    EXPECT_EQ(a.request.pduTag, 0xA0);
    ASSERT_EQ(a.request.names.size(), 3u);
    EXPECT_EQ(a.request.names[1], w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}));
    // A Get asks with a NULL value in each place, encoded as the two bytes 05 00.
    EXPECT_EQ(a.request.values[0], hex("05 00"));

    ASSERT_TRUE(x.agent.sendTo(
        a.from, Exchange::response(a, {w::octets("core-7"), w::unsignedNumber(0x43, 4294967295u), w::integer(72)})));
    const Result r = x.result();
    EXPECT_EQ(r.handle, handle);
    EXPECT_EQ(r.status, Status::Ok);
    // The target text is host and port, and the port is the one the agent's socket was given.
    EXPECT_EQ(r.target, "127.0.0.1:" + std::to_string(x.agent.port()));
    ASSERT_EQ(r.bindings.size(), 3u);
    EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.5.0");
    EXPECT_STREQ(r.bindings[0].typeName, "String");
    EXPECT_EQ(r.bindings[0].text, "core-7");
    EXPECT_STREQ(r.bindings[1].typeName, "TimeTick");
    EXPECT_EQ(r.bindings[1].text, "4294967295");
    EXPECT_EQ(r.bindings[2].text, "72");
    EXPECT_EQ(x.engine.statistics().repliesMatched, 1u);
    // running() counts requests without a result yet, so it drops to 0 once this one request has
    // completed.
    EXPECT_EQ(x.engine.running(), 0u);
}

// A Get's reply answers, in each place, the object asked there. A binding
// that names another object is that object's error (the agent said nothing
// of it), never a value of the object asked; a binding beyond those asked
// answers nothing.
TEST(ClientEngine, AGetsBindingsAreTheObjectsAskedInTheirPlaces) {
    // Place 0 of the reply names .5.0, as asked, and becomes a plain value. Place 1 names .7.0
    // where .6.0 was asked, so it becomes an OtherObject error with empty text. Place 2 (.8.0)
    // lies beyond the two asked and is left out, giving 2 bindings, not 3.
    Exchange x;
    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    const std::vector<Bytes> names = {w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0}),
                                      w::oid({1, 3, 6, 1, 2, 1, 1, 8, 0})};
    // The two zeros are the error-status and error-index. The last argument replaces the names the
    // reply would otherwise echo from the request.
    ASSERT_TRUE(
        x.agent.sendTo(a.from, Exchange::response(a, {w::integer(1), w::integer(2), w::integer(3)}, 0, 0, names)));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 2u);
    EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(r.bindings[0].text, "1");
    EXPECT_EQ(r.bindings[1].oid, "1.3.6.1.2.1.1.6.0");
    EXPECT_EQ(r.bindings[1].exception, Exception::OtherObject);
    EXPECT_STREQ(exceptionName(r.bindings[1].exception), "otherObject");
    EXPECT_EQ(r.bindings[1].text, "");
}

// A GetNext's names are the reply's own: the objects that follow the ones
// asked.
TEST(ClientEngine, TheNamesOfAGetNextResultAreTheReplysOwn) {
    // Here the reply names .6.0 and .7.0 for a request of .5.0 and .6.0. Under GetNext both are
    // taken as they stand, unlike the Get above.
    Exchange x;
    x.engine.add(x.request(Operation::GetNext, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    const std::vector<Bytes> names = {w::oid({1, 3, 6, 1, 2, 1, 1, 6, 0}), w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0})};
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::integer(1), w::integer(2)}, 0, 0, names)));
    const Result r = x.result();
    ASSERT_EQ(r.bindings.size(), 2u);
    EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.6.0");
    EXPECT_EQ(r.bindings[1].oid, "1.3.6.1.2.1.1.7.0");
}

// Only a datagram from the target's address and port, of the request's
// version, with the request-id of a request in flight to it, is taken; each
// other one is counted and dropped.
TEST(ClientEngine, TakesOnlyTheReplyFromTheTargetWithTheRequestsIdAndVersion) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));

    // The stranger has a socket of its own, so its datagram comes from another source port than
    // the agent's, even on the same address.
    Peer stranger;
    ASSERT_TRUE(stranger.sendTo(a.from, Exchange::response(a, {w::octets("from a stranger")})));
    Arrived other = a;
    // The request-id is raised by one through its signed value, so the content stays a well-formed
    // INTEGER that no request in flight carries.
    other.request.requestId = w::signedContent(w::signedValue(a.request.requestId) + 1);
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(other, {w::octets("another request's")})));
    // The header 30 03 promises three bytes of content but only two follow, so the datagram cannot
    // be read at all.
    ASSERT_TRUE(x.agent.sendTo(a.from, {0x30, 0x03, 0x02, 0x01}));
    Arrived v1 = a;
    // Version 0 is SNMPv1, while the request went out as SNMPv2c.
    v1.request.version = 0;
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(v1, {w::octets("an SNMPv1 answer")})));
    // The real reply is sent last, so the engine must read and drop the four before it. Each then
    // shows up once in its own counter.
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::octets("the real one")})));

    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].text, "the real one");
    const Statistics& s = x.engine.statistics();
    EXPECT_EQ(s.droppedOtherSender, 1u);
    EXPECT_EQ(s.droppedUnknownRequestId, 1u);
    EXPECT_EQ(s.droppedUndecodable, 1u);
    EXPECT_EQ(s.droppedOtherVersion, 1u);
    EXPECT_EQ(s.repliesMatched, 1u);
}

// The decoder passes over a version whose tag is wrong and reads on; a
// reply without its version, even from the target and with the request's
// request-id, answers nothing. (Such a datagram once ended the caller's
// program with an exception.)
TEST(ClientEngine, AReplyWithoutItsVersionIsDropped) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // 30 LL | 02 01 01 | 04 07 "harbour" | A2 ...: a lone 05 byte stands in
    // the version's place.
    const Bytes whole = Exchange::response(a, {w::octets("a reply without its version")});
    // Under 0x80 bytes the outer length fits in one short-form byte, so the reply starts 30 LL 02
    // 01 01 and the version sits at offsets 2 to 4.
    ASSERT_LT(whole.size(), 0x80u);
    ASSERT_EQ(Bytes(whole.begin() + 2, whole.begin() + 5), hex("02 01 01"));
    // The copy starts at the version's tag. Its first three bytes are overwritten into a new
    // header 30 LL 05, so the five bytes 30 LL 02 01 01 shrink to three.
    Bytes partial(whole.begin() + 2, whole.end());
    partial[0] = 0x30;
    // The new length counts everything after the header. For a 60-byte reply the copy has 58 bytes
    // and the length byte is 56.
    partial[1] = static_cast<std::uint8_t>(partial.size() - 2);
    // The version's value byte becomes 05, so what follows the sequence header is no INTEGER: the
    // community 04 07 comes straight after it.
    partial[2] = 0x05;
    ASSERT_TRUE(x.agent.sendTo(a.from, partial));
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::octets("the real one")})));

    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].text, "the real one");
    EXPECT_EQ(x.engine.statistics().droppedUndecodable, 1u);
    EXPECT_EQ(x.engine.statistics().repliesMatched, 1u);
}

// The first request times out before its reply is sent. That reply, and a second copy of the
// answer to the next request, must both be dropped as late instead of completing anything.
TEST(ClientEngine, ALateReplyAndADuplicateAreDropped) {
    Exchange x;
    Request late = x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"});
    // 100 ms is short enough that x.result() returns the timeout before the agent answers.
    late.timeoutMs = 100;
    x.engine.add(late);
    Arrived first;
    ASSERT_TRUE(x.arrives(first));
    const Result timedOut = x.result();
    EXPECT_EQ(timedOut.status, Status::Timeout);
    EXPECT_EQ(x.engine.statistics().timeouts, 1u);

    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.6.0"}));
    Arrived second;
    ASSERT_TRUE(x.arrives(second));
    const Bytes answer = Exchange::response(second, {w::octets("rack 7")});
    // This answers the request that already timed out. Its request-id is no longer in flight, so
    // it counts as late rather than unknown.
    ASSERT_TRUE(x.agent.sendTo(first.from, Exchange::response(first, {w::octets("too late")})));
    ASSERT_TRUE(x.agent.sendTo(second.from, answer));
    // The same datagram twice: the first completes the request, and the second arrives after that
    // request is gone, so it is also late.
    ASSERT_TRUE(x.agent.sendTo(second.from, answer));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    EXPECT_EQ(r.bindings.at(0).text, "rack 7");
    // The duplicate may still be on its way: give it time to be read.
    for (int i = 0; i < 20 && x.engine.statistics().droppedLate < 2; ++i) x.engine.perform(20);
    EXPECT_EQ(x.engine.statistics().droppedLate, 2u);
    // Neither dropped datagram may leave a result behind.
    EXPECT_FALSE(x.engine.hasResult());
}

TEST(ClientEngine, ARequestThatIsLostIsSentAgainUnderTheSameRequestId) {
    Exchange x;
    Request r = x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"});
    // With 200 ms and two retries the engine would send up to three times. Answering the second
    // send must stop it there.
    r.timeoutMs = 200;
    r.retries = 2;
    x.engine.add(r);
    Arrived lost;
    ASSERT_TRUE(x.arrives(lost));
    Arrived again;
    // The first is not answered; the retry comes after the timeout.
    for (int i = 0; i < 50 && !x.agent.receive(again.datagram, again.from, 0); ++i) x.engine.perform(20);
    again.request = w::readRequest(again.datagram);
    ASSERT_TRUE(again.request.ok);
    // The retry is byte for byte the first datagram, request-id included, so a reply to either
    // send matches.
    EXPECT_EQ(again.datagram, lost.datagram);
    ASSERT_TRUE(x.agent.sendTo(again.from, Exchange::response(again, {w::integer(5)})));
    const Result result = x.result();
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.bindings.at(0).text, "5");
    // One retry and two datagrams: the answer to the retry ends the request before the second
    // retry is due.
    EXPECT_EQ(x.engine.statistics().retries, 1u);
    EXPECT_EQ(x.engine.statistics().datagramsSent, 2u);
}

TEST(ClientEngine, ASilentAgentTimesOutAfterEveryRetry) {
    Exchange x;
    Request r = x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"});
    r.timeoutMs = 100;
    r.retries = 2;
    x.engine.add(r);
    // One send and two retries at 100 ms each take at least 300 ms. The bound of 290 ms leaves
    // slack for timer rounding.
    const Clock::time_point start = Clock::now();
    const Result result = x.result();
    EXPECT_EQ(result.status, Status::Timeout);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(x.engine.statistics().datagramsSent, 3u);
    Bytes datagram;
    PeerAddress from;
    int seen = 0;
    while (x.agent.receive(datagram, from, 0)) ++seen;
    EXPECT_EQ(seen, 3);
}

TEST(ClientEngine, AnAgentErrorCarriesItsStatusAndIndex) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.99.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // Error-status 2 is noSuchName. Error-index 2 is 1-based and points at the second binding, the
    // unknown .99.0.
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {hex("05 00"), hex("05 00")}, 2, 2)));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::AgentError);
    EXPECT_EQ(r.errorStatus, 2);
    EXPECT_EQ(r.errorIndex, 2);
    EXPECT_EQ(errorStatusName(r.errorStatus), "noSuchName");
    // Names cover the SNMPv1 and SNMPv2 statuses (5 genErr, 18 inconsistentName). A status outside
    // the table prints as "error-" and its number.
    EXPECT_EQ(errorStatusName(5), "genErr");
    EXPECT_EQ(errorStatusName(18), "inconsistentName");
    EXPECT_EQ(errorStatusName(99), "error-99");
}

TEST(ClientEngine, ReportsTheSnmpv2ExceptionsByName) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.9.9"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // 80 00 and 81 00 are the context tags of noSuchObject and noSuchInstance with empty contents.
    // They mark single bindings, so the request as a whole stays Ok.
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::octets("x"), hex("80 00"), hex("81 00")})));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 3u);
    EXPECT_EQ(r.bindings[0].exception, Exception::None);
    EXPECT_EQ(r.bindings[1].exception, Exception::NoSuchObject);
    EXPECT_STREQ(exceptionName(r.bindings[1].exception), "noSuchObject");
    // The binding keeps the raw tag as well as the decoded exception.
    EXPECT_EQ(r.bindings[1].tag, 0x80);
    EXPECT_EQ(r.bindings[2].exception, Exception::NoSuchInstance);
}

TEST(ClientEngine, SendsGetNextGetBulkAndSetAsAskedFor) {
    Exchange x;
    Request next = x.request(Operation::GetNext, {"1.3.6.1.2.1.1"});
    // GetNext is sent as SNMPv1 here, to check that the version reaches the wire (0 in the
    // datagram).
    next.version = Version::V1;
    Request bulk = x.request(Operation::GetBulk, {"1.3.6.1.2.1.1.3", "1.3.6.1.2.1.2.2.1.2"});
    bulk.nonRepeaters = 1;
    bulk.maxRepetitions = 25;
    // A Set takes its names from values, so its oids list is left empty.
    Request set = x.request(Operation::Set, {});
    // Each value sits at an edge of its type. -2147483648 is the least Integer32,
    // 18446744073709551615 the greatest Counter64, 4294967295 the greatest TimeTicks. 2147483648
    // exceeds the signed 32-bit range yet fits a Counter, which is unsigned.
    set.values = {{"1.3.6.1.2.1.1.5.0", ValueType::OctetString, "core-7"},
                  {"1.3.6.1.4.1.32473.1.0", ValueType::Integer, "-2147483648"},
                  {"1.3.6.1.4.1.32473.2.0", ValueType::Counter64, "18446744073709551615"},
                  {"1.3.6.1.4.1.32473.3.0", ValueType::IpAddress, "192.0.2.1"},
                  {"1.3.6.1.4.1.32473.4.0", ValueType::TimeTicks, "4294967295"},
                  {"1.3.6.1.4.1.32473.5.0", ValueType::ObjectIdentifier, "1.3.6.1.4.1.32473"},
                  {"1.3.6.1.4.1.32473.6.0", ValueType::Gauge, "0"},
                  {"1.3.6.1.4.1.32473.7.0", ValueType::Counter, "2147483648"}};
    x.engine.add(next);
    x.engine.add(bulk);
    x.engine.add(set);
    std::vector<Arrived> arrived(3);
    // The indexes below assume the three datagrams arrive in the order they were added.
    for (Arrived& a : arrived) ASSERT_TRUE(x.arrives(a));
    EXPECT_EQ(arrived[0].request.version, 0);
    EXPECT_EQ(arrived[0].request.pduTag, 0xA1);
    EXPECT_EQ(arrived[1].request.pduTag, 0xA5);
    EXPECT_EQ(arrived[1].request.nonRepeaters, 1);
    EXPECT_EQ(arrived[1].request.maxRepetitions, 25);
    EXPECT_EQ(arrived[2].request.pduTag, 0xA3);
    const std::vector<Bytes> expected = {
        w::octets("core-7"),
        w::integer(-2147483648LL),
        w::unsignedNumber(0x46, 18446744073709551615ull),
        w::element(0x40, hex("C0 00 02 01")),
        w::unsignedNumber(0x43, 4294967295u),
        w::oid({1, 3, 6, 1, 4, 1, 32473}),
        w::unsignedNumber(0x42, 0),
        w::unsignedNumber(0x41, 2147483648u),
    };
    EXPECT_EQ(arrived[2].request.values, expected);
    // Every request in flight has a request-id of its own.
    std::set<Bytes> ids;
    // The set keeps only distinct encodings, so three entries means no two requests shared a
    // request-id.
    for (const Arrived& a : arrived) ids.insert(a.request.requestId);
    EXPECT_EQ(ids.size(), 3u);
}

// A walk reads the subtree with GetNext (SNMPv1) or GetBulk (SNMPv2c) and
// completes once, with every binding in order.
TEST(ClientEngine, WalksASubtreeAndStopsWhereItEnds) {
    // Each case differs only in how the agent marks the end of the subtree after its two objects.
    struct Case {
        const char* name;
        Version version;
        // After the two objects of the subtree, the agent answers with this.
        std::function<Bytes(const Arrived&)> end;
    };
    const Case cases[] = {
        {"v1, an object past the subtree", Version::V1,
         [](const Arrived& a) {
             // .2.1.0 lies outside 1.3.6.1.2.1.1. The walk ends there and does not keep that
             // binding.
             return Exchange::response(a, {w::integer(9)}, 0, 0, {w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0})});
         }},
        {"v1, noSuchName at the end of the view", Version::V1,
         [](const Arrived& a) { return Exchange::response(a, {hex("05 00")}, 2, 1); }},
        {"v2c, endOfMibView", Version::V2c,
         [](const Arrived& a) {
             // The name .1.9.1 is still inside the subtree, but the endOfMibView value (82 00)
             // ends the walk anyway.
             return Exchange::response(a, {hex("82 00")}, 0, 0, {w::oid({1, 3, 6, 1, 2, 1, 1, 9, 1})});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        Request walk = x.request(Operation::Walk, {"1.3.6.1.2.1.1"});
        walk.version = c.version;
        // One repetition per GetBulk makes each step return a single row, so both versions take
        // the same three steps.
        walk.maxRepetitions = 1;
        x.engine.add(walk);
        Arrived a;
        ASSERT_TRUE(x.arrives(a));
        EXPECT_EQ(a.request.pduTag, c.version == Version::V1 ? 0xA1 : 0xA5);
        EXPECT_EQ(a.request.names.at(0), w::oid({1, 3, 6, 1, 2, 1, 1}));
        ASSERT_TRUE(x.agent.sendTo(
            a.from, Exchange::response(a, {w::octets("descr")}, 0, 0, {w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0})})));
        // arrives overwrites a with the walk's next request, which is only sent once the previous
        // reply has been read.
        ASSERT_TRUE(x.arrives(a));
        // The next step asks for what follows the last object read.
        EXPECT_EQ(a.request.names.at(0), w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}));
        ASSERT_TRUE(x.agent.sendTo(
            a.from, Exchange::response(a, {w::integer(72)}, 0, 0, {w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0})})));
        ASSERT_TRUE(x.arrives(a));
        ASSERT_TRUE(x.agent.sendTo(a.from, c.end(a)));
        const Result r = x.result();
        EXPECT_EQ(r.status, Status::Ok);
        // In the SNMPv1 case the noSuchName that ends the view is taken as the end of the walk,
        // not as an error of the agent.
        EXPECT_EQ(r.errorStatus, 0);
        ASSERT_EQ(r.bindings.size(), 2u);
        EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.1.0");
        EXPECT_EQ(r.bindings[1].oid, "1.3.6.1.2.1.1.7.0");
        EXPECT_EQ(r.bindings[1].text, "72");
    }
}

// A caller can take a walk's bindings as they come; the result then holds
// only the ones read after.
TEST(ClientEngine, AWalksBindingsCanBeTakenWhileItRuns) {
    Exchange x;
    // A Get runs beside the walk, so takeBindings is also checked against a request that is not a
    // walk.
    const RequestHandle get = x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
    Request walk = x.request(Operation::Walk, {"1.3.6.1.2.1.1"});
    walk.maxRepetitions = 2;
    const RequestHandle handle = x.engine.add(walk);
    std::vector<Binding> taken;
    // Before any reply the walk holds no bindings, and the call adds nothing.
    EXPECT_EQ(x.engine.takeBindings(handle, taken), 0u);  // nothing read yet

    Arrived first;
    Arrived step;
    ASSERT_TRUE(x.arrives(first));
    ASSERT_TRUE(x.arrives(step));
    // The two requests may arrive in either order, so they are sorted by tag: the walk's step is
    // the GetBulk (0xA5).
    if (first.request.pduTag == 0xA5) std::swap(first, step);
    ASSERT_EQ(step.request.pduTag, 0xA5);
    ASSERT_TRUE(x.agent.sendTo(first.from, Exchange::response(first, {w::octets("core-7")})));
    // Both rows lie inside the subtree, so the walk goes on and sends the step read below as next.
    ASSERT_TRUE(x.agent.sendTo(step.from, Exchange::response(step, {w::octets("rack 7"), w::integer(72)}, 0, 0,
                                                             {w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}),
                                                              w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0})})));
    Arrived next;
    ASSERT_TRUE(x.arrives(next));
    // An entry placed first shows that takeBindings appends to the vector and does not clear it.
    taken.push_back(Binding());  // what the caller held before stays
    EXPECT_EQ(x.engine.takeBindings(get, taken), 0u);  // not a walk
    EXPECT_EQ(x.engine.takeBindings(handle + 1, taken), 0u);  // no such request
    // It returns the count appended: the two rows of the first step, placed after the entry
    // already there.
    ASSERT_EQ(x.engine.takeBindings(handle, taken), 2u);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[1].oid, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(taken[1].text, "rack 7");
    EXPECT_EQ(taken[2].oid, "1.3.6.1.2.1.1.7.0");
    EXPECT_EQ(x.engine.takeBindings(handle, taken), 0u);  // each binding once

    // Row .8.0 is inside the subtree and row .2.1.0 is past it. The walk ends holding only .8.0,
    // as the earlier two were already taken.
    ASSERT_TRUE(x.agent.sendTo(next.from, Exchange::response(next, {w::integer(5), w::integer(9)}, 0, 0,
                                                             {w::oid({1, 3, 6, 1, 2, 1, 1, 8, 0}),
                                                              w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0})})));
    // The Get and the walk complete in no fixed order, so results are sorted by handle.
    std::vector<Result> results = {x.result(), x.result()};
    if (results[0].handle == handle) std::swap(results[0], results[1]);
    EXPECT_EQ(results[0].bindings.at(0).text, "core-7");
    const Result& r = results[1];
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.8.0");
    // Once the walk's result is handed over, its handle no longer names a request.
    EXPECT_EQ(x.engine.takeBindings(handle, taken), 0u);  // handed over
}

TEST(ClientEngine, AWalkOfAnAgentThatLoopsEndsWithAnError) {
    Exchange x;
    Request walk = x.request(Operation::Walk, {"1.3.6.1.2.1.2"});
    walk.maxRepetitions = 3;
    x.engine.add(walk);
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // Three rows of a GetBulk, the third going back to the first.
    const std::vector<Bytes> names = {w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0}), w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 1}),
                                      w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0})};
    ASSERT_TRUE(
        x.agent.sendTo(a.from, Exchange::response(a, {w::integer(2), w::integer(1), w::integer(2)}, 0, 0, names)));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::AgentLoop);
    EXPECT_EQ(r.bindings.size(), 2u);
}

TEST(ClientEngine, TakesRepliesLongerThanTheToolsBuffer) {
    Exchange x;
    x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.1.0"}));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // The reply carries a 20000-byte string, far larger than a common 1500-byte frame yet within
    // the limit of one UDP datagram.
    ASSERT_TRUE(x.agent.sendTo(a.from, Exchange::response(a, {w::octets(std::string(20000, 'x'))})));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    EXPECT_EQ(r.bindings.at(0).text.size(), 20000u);
}

// Bad input completes as an error with its reason; nothing is sent for it.
TEST(ClientEngine, BadRequestsCompleteWithTheirReasonAndSendNothing) {
    Exchange x;
    // Each case starts from a valid Get and changes a single field, so the status it gets is
    // caused by that field alone.
    const auto with = [&x](std::function<void(Request&)> change) {
        Request r = x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"});
        change(r);
        return r;
    };
    const struct {
        const char* name;
        Request request;
        Status status;
    } cases[] = {
        {"a host that does not resolve", with([](Request& r) { r.target = "nonexistent.invalid"; }),
         Status::Unresolved},
        {"an empty target", with([](Request& r) { r.target = ""; }), Status::InvalidTarget},
        {"port 0", with([](Request& r) { r.target = "127.0.0.1:0"; }), Status::InvalidTarget},
        {"a port that is no number", with([](Request& r) { r.target = "127.0.0.1:snmp"; }), Status::InvalidTarget},
        {"an unclosed bracket", with([](Request& r) { r.target = "[::1"; }), Status::InvalidTarget},
        {"a mistyped identifier", with([](Request& r) { r.oids = {"1.3.6.1.2.1.1.5a.0"}; }), Status::InvalidOid},
        {"an identifier with an empty part", with([](Request& r) { r.oids = {"1.3.6.1.2.1.1..5.0"}; }),
         Status::InvalidOid},
        {"no identifier", with([](Request& r) { r.oids.clear(); }), Status::InvalidOid},
        {"a timeout of 0", with([](Request& r) { r.timeoutMs = 0; }), Status::InvalidTimeout},
        {"a community of 256 bytes", with([](Request& r) { r.community = std::string(256, 'c'); }),
         Status::CommunityTooLong},
        {"GetBulk on SNMPv1", with([](Request& r) {
             // GetBulk has no SNMPv1 PDU, so this pairing is refused before anything is encoded.
             r.operation = Operation::GetBulk;
             r.version = Version::V1;
         }),
         Status::InvalidRequest},
        {"a walk of two roots", with([](Request& r) {
             // A walk follows one root, so two oids are refused.
             r.operation = Operation::Walk;
             r.oids = {"1.3.6.1.2.1.1", "1.3.6.1.2.1.2"};
         }),
         Status::InvalidRequest},
        {"a Set of an Integer out of range", with([](Request& r) {
             r.operation = Operation::Set;
             // 2147483648 is one past the greatest Integer32.
             r.values = {{"1.3.6.1.2.1.1.7.0", ValueType::Integer, "2147483648"}};
         }),
         Status::InvalidValue},
        {"a Set of a mistyped address", with([](Request& r) {
             r.operation = Operation::Set;
             // 256 cannot be one byte of an address.
             r.values = {{"1.3.6.1.2.1.4.20.1.1.1", ValueType::IpAddress, "192.0.2.256"}};
         }),
         Status::InvalidValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each bad request completes without being sent, so x.result() returns it before the next
        // case is added.
        x.engine.add(c.request);
        const Result r = x.result();
        EXPECT_EQ(r.status, c.status) << statusName(r.status);
    }
    Bytes datagram;
    PeerAddress from;
    // Polling with a 0 timeout shows that none of the refused requests reached the agent.
    EXPECT_FALSE(x.agent.receive(datagram, from, 0)) << "a refused request was sent";
    // A community of exactly 255 bytes is taken.
    x.engine.add(with([](Request& r) { r.community = std::string(255, 'c'); }));
    Arrived a;
    ASSERT_TRUE(x.arrives(a));
    // 255 bytes is the longest community accepted. One more byte was refused above as
    // CommunityTooLong.
    EXPECT_EQ(a.request.community.size(), 255u);

    EngineOptions none;
    // A window of 0 leaves no room for any request.
    none.window = 0;
    Engine closed(none);
    closed.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
    EXPECT_EQ(closed.room(), 0u);
    // The refusal becomes a result only once perform runs, so next() is called after it.
    closed.perform(0);
    const std::optional<Result> refused = closed.next();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, Status::InvalidWindow);
}

TEST(ClientEngine, TheWindowCapsTheRequestsInFlight) {
    EngineOptions options;
    options.window = 3;
    Exchange x(options);
    std::vector<RequestHandle> handles;
    for (int i = 0; i < 10; ++i) {
        Request r = x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"});
        // userData tags each request with 100 to 109, so every result can be traced back to the
        // request it answers.
        r.userData = static_cast<std::uint64_t>(100 + i);
        handles.push_back(x.engine.add(r));
    }
    // Ten requests wait behind a window of 3, so no room is left.
    EXPECT_EQ(x.engine.room(), 0u);
    std::set<std::uint64_t> answered;
    std::size_t results = 0;
    while (results < 10) {
        // perform(0) lets the engine send what the window allows, without waiting.
        x.engine.perform(0);
        // At most three requests wait at the agent at any time.
        std::vector<Arrived> waiting;
        Arrived a;
        while (x.agent.receive(a.datagram, a.from, 0)) {
            a.request = w::readRequest(a.datagram);
            waiting.push_back(a);
        }
        // Everything queued at the agent is read each round. If more than three were there, the
        // window would have let a fourth out.
        EXPECT_LE(waiting.size(), 3u);
        for (const Arrived& each : waiting)
            ASSERT_TRUE(x.agent.sendTo(each.from, Exchange::response(each, {w::integer(1)})));
        // Five rounds of 20 ms give the answers time to arrive. Each result frees one place in the
        // window for the next request.
        for (int i = 0; i < 5; ++i) {
            x.engine.perform(20);
            while (std::optional<Result> r = x.engine.next()) {
                EXPECT_EQ(r->status, Status::Ok);
                answered.insert(r->userData);
                ++results;
            }
        }
    }
    EXPECT_EQ(answered.size(), 10u);
    // The set is ordered, so its first element is the smallest tag, that of the first request
    // added.
    EXPECT_EQ(*answered.begin(), 100u);
    // With nothing in flight, the whole window of 3 is free again.
    EXPECT_EQ(x.engine.room(), 3u);
}

// The rate caps how many requests start each second: twenty at ten a
// second cannot all have gone out within the first second (a loose bound,
// as on a busy machine a run may only be slower).
TEST(ClientEngine, ARateCapsTheRequestsStartedEachSecond) {
    EngineOptions options;
    options.maxRequestsPerSecond = 10;
    Exchange x(options);
    for (int i = 0; i < 20; ++i) x.engine.add(x.request(Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
    const Clock::time_point start = Clock::now();
    std::size_t arrived = 0;
    // Counting runs for one second from the moment the twenty requests were added.
    while (Clock::now() - start < std::chrono::milliseconds(1000)) {
        x.engine.perform(20);
        Arrived a;
        while (x.agent.receive(a.datagram, a.from, 0)) ++arrived;
    }
    // At ten a second about ten go out in the first second. At least 5 allows for a slow machine.
    // At most 12 stays well below the 20 that would leave at once without a cap.
    EXPECT_GE(arrived, 5u);
    EXPECT_LE(arrived, 12u);
}

TEST(ClientTarget, ReadsTheFourFormsAndRefusesTheRest) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"core-switch", true, "core-switch", 161},
        {"192.0.2.1:1161", true, "192.0.2.1", 1161},
        {"[2001:db8::7]", true, "2001:db8::7", 161},
        {"[::1]:65535", true, "::1", 65535},
        {"2001:db8::7", true, "2001:db8::7", 161},
        {"", false, "", 0},
        {":161", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:16x", false, "", 0},
        {"[::1", false, "", 0},
        {"[]:161", false, "", 0},
        {"[::1]x", false, "", 0},
        {"[::1]:", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TargetText target;
        // parseTarget fills target only for an accepted text. A missing port gives 161, and a bare
        // IPv6 address is not split at its colons.
        ASSERT_EQ(parseTarget(c.text, target), c.ok);
        if (c.ok) {
            EXPECT_EQ(target.host, c.host);
            EXPECT_EQ(target.port, c.port);
        }
    }
    // A NUL byte would end the host where the resolver reads it.
    for (const std::string& text : {std::string("192.0.2.1\0.example", 18), std::string("192.0.2.1\0:1161", 15),
                                    std::string("[::1\0]:1161", 11)}) {
        // Each text has a NUL byte inside the host. Its length is given explicitly, so the byte
        // and what follows it stay part of the string.
        SCOPED_TRACE(text);
        TargetText target;
        // The NUL would end the host early, so the text is refused even though the part before it
        // is a valid address.
        EXPECT_FALSE(parseTarget(text, target));
    }
}

}  // namespace
}  // namespace client
}  // namespace quillow
