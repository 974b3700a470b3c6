// SPDX-License-Identifier: MIT
// The receive path of quillow-trapd (trapd/): what becomes of each datagram
// (accepted, or dropped and counted for one reason), the acknowledgement of
// an inform as it goes on the wire, the report-once of a retransmitted
// inform, the configuration file, and the lines the program writes. The
// datagrams are written out as they travel, by the tests' own BER writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "message/parser.h"
#include "sockets/sockets.h"
#include "support/bytes.h"
#include "support/peer.h"
#include "support/wire.h"
#include "tools/trapd_format.h"
#include "tools/trapd_options.h"
#include "trapd/access.h"
#include "trapd/queue.h"
#include "trapd/receiver.h"

namespace quillow {
namespace {

using test::Bytes;
using test::hex;
using test::toHex;
namespace w = wire;

// Builds SNMP datagrams byte for byte with the wire writer, feeds them to a trapd::Receiver
// through Fixture::handle, and checks the Verdict, the counters, the acknowledgements kept by
// RecordingReplier and the Notification filled in. Fixture bundles an Access that accepts
// "harbour", the Counters, the ReceiverOptions and the replier, and each test sets any options
// before it constructs its Receiver from them. Later tests cover DuplicateFilter, BoundedQueue,
// the configuration reader, the listen-address parser and the JSON and text formatters on a
// hand-built notification. One test uses real loopback sockets between sockets::startup() and
// sockets::cleanup().
const std::vector<std::uint32_t> kSysUpTime{1, 3, 6, 1, 2, 1, 1, 3, 0};
const std::vector<std::uint32_t> kSnmpTrapOid{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
const std::vector<std::uint32_t> kLinkUp{1, 3, 6, 1, 6, 3, 1, 1, 5, 4};
const std::vector<std::uint32_t> kIfIndex7{1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 7};
const std::vector<std::uint32_t> kEnterprise{1, 3, 6, 1, 4, 1, 32473, 2, 3};

// TimeTicks is the application tag 0x43 written as an unsigned number, and it is the type of
// sysUpTime.0 in every notification built here.
Bytes timeTicks(std::uint32_t value) { return w::unsignedNumber(0x43, value); }

// An SNMPv2c notification: sysUpTime.0, snmpTrapOID.0 linkUp, ifIndex.7 = 7.
Bytes v2Notification(std::uint8_t tag, const std::string& community, std::int32_t requestId, std::int64_t version = 1) {
    // The tag chooses the PDU: 0xA7 for an SNMPv2 trap, 0xA6 for an inform, 0xA2 for a Response.
    // The version defaults to 1 (v2c), and the rows below pass 0 or 2 to build wrong-version
    // cases.
    return w::message(
        version, community, tag, w::basicHeader(requestId, 0, 0),
        {w::varbind(w::oid(kSysUpTime), timeTicks(4200)), w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp)),
         w::varbind(w::oid(kIfIndex7), w::integer(7))});
}

// A v1 Trap-PDU (tag 0xA4) with generic trap 6, specific trap 17 and time-stamp 987654. The
// version defaults to 0 (v1), and a caller passes 1 to wrap the same PDU in a v2c message.
Bytes v1Trap(const std::string& community, std::int64_t version = 0) {
    return w::message(version, community, 0xA4, w::trapHeader(w::oid(kEnterprise), {192, 168, 2, 1}, 6, 17, 987654),
                      {w::varbind(w::oid(kIfIndex7), w::octets("link 7 up"))});
}

// The source every Fixture datagram claims to come from, so tests can compare reply targets and
// sender fields against it.
sockets::Endpoint loopback(std::uint16_t port) {
    sockets::Endpoint e;
    e.family = sockets::Family::IPv4;
    e.address[0] = 127;
    e.address[3] = 1;
    e.port = port;
    return e;
}

// Keeps every acknowledgement instead of sending it.
class RecordingReplier : public trapd::Replier {
public:
    // Reports every reply as sent. targets[i] is the endpoint that replies[i] was addressed to.
    bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& to) override {
        replies.emplace_back(bytes, bytes + size);
        targets.push_back(to);
        return true;
    }
    std::vector<Bytes> replies;
    std::vector<sockets::Endpoint> targets;
};

struct Fixture {
    trapd::Access access;
    trapd::Counters counters;
    trapd::ReceiverOptions options;
    RecordingReplier replier;
    std::vector<std::string> log;

    // "harbour" is the only community a Fixture accepts unless a test adds another, so "harbor",
    // "Harbour" and "public" are all refused below.
    Fixture() { access.addCommunity("harbour"); }

    trapd::Verdict handle(trapd::Receiver& receiver, const Bytes& datagram, trapd::Notification& out,
                          std::int64_t monotonicMs = 1000, std::uint16_t port = 40000) {
        trapd::Stamp stamp;
        // A fixed wall-clock time lets receivedMs and the formatted times be compared exactly.
        // monotonicMs is the clock the duplicate window and the refusal-log interval are measured
        // on in the tests below.
        stamp.unixMs = 1797139338950;  // 2026-12-13T05:22:18.950Z
        stamp.monotonicMs = monotonicMs;
        // Every call goes through the same replier, so replies accumulate over the whole life of a
        // Fixture.
        return receiver.handle(datagram.data(), datagram.size(), loopback(port), stamp, replier, out);
    }
};

// Each datagram is received, then dropped for exactly its reason, and
// nothing is acknowledged.
TEST(TrapReceiver, DropsEachDatagramItCannotTakeForItsReason) {
    struct Row {
        const char* name;
        Bytes datagram;
        trapd::Verdict verdict;
    };
    const Bytes wholeTrap = v2Notification(0xA7, "harbour", 5);
    // Undecodable covers broken BER or bindings that break the v2 notification rules. Unsupported
    // covers a well-formed message of a version or PDU type not taken. NotAuthorised covers a
    // community compared byte for byte, case included. Cutting the last byte of wholeTrap leaves
    // the outer length one byte longer than the data.
    const std::vector<Row> rows = {
        {"one byte", hex("30"), trapd::Verdict::Undecodable},
        {"outer length beyond the datagram", Bytes(wholeTrap.begin(), wholeTrap.end() - 1),
         trapd::Verdict::Undecodable},
        {"no SEQUENCE", hex("04 03 61 62 63"), trapd::Verdict::Undecodable},
        {"a version of five bytes", hex("30 07 02 05 01 00 00 00 00"), trapd::Verdict::Undecodable},
        {"an SNMPv3 header without its security parameters",
         hex("30 11 02 01 03 30 0C 02 02 12 34 02 02 05 DC 04 01 04 02 01 03"), trapd::Verdict::Undecodable},
        {"version 2 (no such version)", v2Notification(0xA7, "harbour", 5, 2), trapd::Verdict::Unsupported},
        {"a GetRequest", w::toolRequest("harbour", 9, {1, 3, 6, 1, 2, 1, 1, 1, 0}), trapd::Verdict::Unsupported},
        {"a v2c Response", v2Notification(0xA2, "harbour", 5), trapd::Verdict::Unsupported},
        {"an SNMPv2 trap in a v1 message", v2Notification(0xA7, "harbour", 5, 0), trapd::Verdict::Unsupported},
        {"a v1 trap in a v2c message", v1Trap("harbour", 1), trapd::Verdict::Unsupported},
        {"a v2 trap without sysUpTime.0 first",
         w::message(1, "harbour", 0xA7, w::basicHeader(5, 0, 0),
                    {w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp)), w::varbind(w::oid(kSysUpTime), timeTicks(1))}),
         trapd::Verdict::Undecodable},
        {"a v2 trap with no bindings", w::message(1, "harbour", 0xA7, w::basicHeader(5, 0, 0), {}),
         trapd::Verdict::Undecodable},
        {"a request-id of another tag",
         w::message(1, "harbour", 0xA6, w::concat({w::element(0x82, {0x01}), w::integer(0), w::integer(0)}),
                    {w::varbind(w::oid(kSysUpTime), timeTicks(1)), w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp))}),
         trapd::Verdict::Undecodable},
        {"a binding of three elements",
         w::message(1, "harbour", 0xA7, w::basicHeader(5, 0, 0),
                    {w::varbind(w::oid(kSysUpTime), timeTicks(1)), w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp)),
                     w::element(0x30, w::concat({w::oid(kIfIndex7), w::integer(7), w::integer(8)}))}),
         trapd::Verdict::Undecodable},
        {"a community not configured", v2Notification(0xA7, "harbor", 5), trapd::Verdict::NotAuthorised},
        {"a community differing in case", v1Trap("Harbour"), trapd::Verdict::NotAuthorised},
        {"an inform with a community not configured", v2Notification(0xA6, "public", 5), trapd::Verdict::NotAuthorised},
    };
    // Each row gets a fresh Fixture and Receiver, so every counter starts at zero. Received must
    // count the datagram, and exactly one of the three drop counters must move.
    for (const Row& row : rows) {
        Fixture f;
        trapd::Receiver receiver(f.access, f.counters, f.options);
        trapd::Notification out;
        EXPECT_EQ(f.handle(receiver, row.datagram, out), row.verdict) << row.name;
        EXPECT_TRUE(f.replier.replies.empty()) << row.name << ": acknowledged";
        EXPECT_EQ(trapd::read(f.counters.received), 1u) << row.name;
        EXPECT_EQ(trapd::read(f.counters.accepted), 0u) << row.name;
        const std::uint64_t dropped = trapd::read(f.counters.undecodable) + trapd::read(f.counters.unsupported) +
                                      trapd::read(f.counters.notAuthorised);
        EXPECT_EQ(dropped, 1u) << row.name;
    }
}

TEST(TrapReceiver, HandsOnEveryFieldOfAnSnmpV2Trap) {
    Fixture f;
    trapd::Receiver receiver(f.access, f.counters, f.options);
    trapd::Notification n;
    ASSERT_EQ(f.handle(receiver, v2Notification(0xA7, "harbour", 77), n), trapd::Verdict::Accepted);
    EXPECT_TRUE(f.replier.replies.empty()) << "a trap is never answered";
    EXPECT_EQ(n.version, trapd::Version::V2c);
    EXPECT_EQ(n.kind, trapd::Kind::Trap);
    EXPECT_EQ(n.securityName, "harbour");
    EXPECT_EQ(n.senderAddress, "127.0.0.1");
    EXPECT_EQ(n.sender.port, 40000);
    EXPECT_EQ(n.receivedMs, 1797139338950);
    // uptime comes from the sysUpTime.0 binding (4200). All three bindings are handed on,
    // sysUpTime.0 and snmpTrapOID.0 included.
    EXPECT_EQ(n.uptime, 4200u);
    EXPECT_EQ(n.trapOid, "1.3.6.1.6.3.1.1.5.4");
    ASSERT_EQ(n.bindings.size(), 3u);
    EXPECT_EQ(n.bindings[2].oid, "1.3.6.1.2.1.2.2.1.1.7");
    EXPECT_EQ(n.bindings[2].type, "Integer");
    EXPECT_EQ(n.bindings[2].value, "7");
    EXPECT_EQ(trapd::read(f.counters.accepted), 1u);
}

TEST(TrapReceiver, TranslatesAV1TrapAsRfc3584Says) {
    Fixture f;
    trapd::Receiver receiver(f.access, f.counters, f.options);
    trapd::Notification n;
    ASSERT_EQ(f.handle(receiver, v1Trap("harbour"), n), trapd::Verdict::Accepted);
    EXPECT_EQ(n.version, trapd::Version::V1);
    EXPECT_EQ(n.kind, trapd::Kind::V1Trap);
    EXPECT_EQ(n.uptime, 987654u);
    EXPECT_EQ(n.enterprise, "1.3.6.1.4.1.32473.2.3");
    EXPECT_EQ(n.agentAddress, "192.168.2.1");
    EXPECT_EQ(n.genericTrap, 6);
    EXPECT_EQ(n.specificTrap, 17);
    // For generic trap 6 the trap OID is the enterprise, then 0, then the specific trap:
    // 1.3.6.1.4.1.32473.2.3 + .0 + .17.
    EXPECT_EQ(n.trapOid, "1.3.6.1.4.1.32473.2.3.0.17");
    ASSERT_EQ(n.bindings.size(), 1u);
    EXPECT_EQ(n.bindings[0].type, "String");
    EXPECT_EQ(n.bindings[0].value, "link 7 up");

    struct Row {
        std::int32_t generic;
        std::int32_t specific;
        const char* trapOid;
    };
    // Generic 0 gives snmpTraps.1, and generic 5 gives snmpTraps.6 whatever the specific trap is
    // (5 + 1 = 6). Specific -1 appears as its unsigned 32-bit value 4294967295. Generic 7, outside
    // 0 to 6, also falls to the enterprise form.
    for (const Row& row : {Row{0, 0, "1.3.6.1.6.3.1.1.5.1"}, Row{5, 3, "1.3.6.1.6.3.1.1.5.6"},
                           Row{6, -1, "1.3.6.1.4.1.32473.2.3.0.4294967295"}, Row{7, 2, "1.3.6.1.4.1.32473.2.3.0.2"}}) {
        EXPECT_EQ(trapd::translateV1TrapOid("1.3.6.1.4.1.32473.2.3", row.generic, row.specific), row.trapOid)
            << row.generic << "/" << row.specific;
    }
}

// The Response to an inform, byte for byte: the inform's request-id and
// bindings, the Response tag, errors 0, to the sender's address and port.
TEST(TrapReceiver, AcknowledgesAnInformWithItsResponseBeforeHandingItOn) {
    Fixture f;
    trapd::Receiver receiver(f.access, f.counters, f.options);
    // The inform carries error-status 3 and error-index 2, yet the expected Response carries 0 and
    // 0. The value 80 00 is context tag 0 with no content, and it is handed on as the noSuchObject
    // exception.
    const Bytes inform =
        w::message(1, "harbour", 0xA6, w::basicHeader(0x1234, 3, 2),
                   {w::varbind(w::oid(kSysUpTime), timeTicks(4200)), w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp)),
                    w::varbind(w::oid(kIfIndex7), hex("80 00"))});
    trapd::Notification n;
    // A non-default port checks that the reply goes back to the sender's own port.
    ASSERT_EQ(f.handle(receiver, inform, n, 1000, 40001), trapd::Verdict::Accepted);
    ASSERT_EQ(f.replier.replies.size(), 1u);
    const Bytes expected =
        w::message(1, "harbour", 0xA2, w::basicHeader(0x1234, 0, 0),
                   {w::varbind(w::oid(kSysUpTime), timeTicks(4200)), w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp)),
                    w::varbind(w::oid(kIfIndex7), hex("80 00"))});
    EXPECT_EQ(toHex(f.replier.replies[0]), toHex(expected));
    EXPECT_EQ(f.replier.targets[0], loopback(40001));
    EXPECT_EQ(n.kind, trapd::Kind::Inform);
    EXPECT_EQ(n.requestId, 0x1234);
    ASSERT_EQ(n.bindings.size(), 3u);
    EXPECT_STREQ(n.bindings[2].exception, "noSuchObject");
    EXPECT_EQ(trapd::read(f.counters.acknowledged), 1u);
}

// A retransmission (same sender address and port, request-id and community
// within the window) is acknowledged again and reported once; anything that
// differs in one of the three, or comes after the window, is a new inform.
TEST(TrapReceiver, ReportsARetransmittedInformOnceAndAcknowledgesEveryCopy) {
    Fixture f;
    f.access.addCommunity("quay");
    // The window is 5000 ms from the first copy at 1000. The copies at 2000 and 5999 (4999 later)
    // are duplicates, and 6001 (5001 later) is new. So duplicates do not restart the window.
    f.options.duplicateWindowMs = 5000;
    trapd::Receiver receiver(f.access, f.counters, f.options);
    trapd::Notification n;
    const Bytes inform = v2Notification(0xA6, "harbour", 9);
    EXPECT_EQ(f.handle(receiver, inform, n, 1000), trapd::Verdict::Accepted);
    EXPECT_EQ(f.handle(receiver, inform, n, 2000), trapd::Verdict::Duplicate);
    EXPECT_EQ(f.handle(receiver, inform, n, 5999), trapd::Verdict::Duplicate);
    EXPECT_EQ(f.handle(receiver, inform, n, 2000, 40002), trapd::Verdict::Accepted) << "another port";
    EXPECT_EQ(f.handle(receiver, v2Notification(0xA6, "harbour", 10), n, 2000), trapd::Verdict::Accepted)
        << "another request-id";
    EXPECT_EQ(f.handle(receiver, v2Notification(0xA6, "quay", 9), n, 2000), trapd::Verdict::Accepted)
        << "another community";
    EXPECT_EQ(f.handle(receiver, inform, n, 6001), trapd::Verdict::Accepted) << "after the window";
    // Seven informs get seven replies because duplicates are still acknowledged. Accepted is 5,
    // which is 7 handled minus 2 duplicates.
    EXPECT_EQ(f.replier.replies.size(), 7u);
    EXPECT_EQ(trapd::read(f.counters.acknowledged), 7u);
    EXPECT_EQ(trapd::read(f.counters.duplicate), 2u);
    EXPECT_EQ(trapd::read(f.counters.accepted), 5u);
    // Traps are never taken for repeats: the same trap twice is two events.
    EXPECT_EQ(f.handle(receiver, v2Notification(0xA7, "harbour", 9), n, 7000), trapd::Verdict::Accepted);
    EXPECT_EQ(f.handle(receiver, v2Notification(0xA7, "harbour", 9), n, 7000), trapd::Verdict::Accepted);
}

TEST(TrapReceiver, DuplicateFilterForgetsTheOldestWhenFull) {
    // Two entries at most. Remembering "c" pushes out "a", the oldest.
    trapd::DuplicateFilter filter(60000, 2);
    filter.remember("a", 0);
    filter.remember("b", 1);
    filter.remember("c", 2);
    EXPECT_EQ(filter.size(), 2u);
    EXPECT_FALSE(filter.seen("a", 3));
    EXPECT_TRUE(filter.seen("b", 3));
    EXPECT_TRUE(filter.seen("c", 3));
    // 60002 - 2 = 60000, so an entry exactly one window old is no longer seen.
    EXPECT_FALSE(filter.seen("c", 60002));
}

TEST(TrapReceiver, LogsARefusedSourceOncePerInterval) {
    Fixture f;
    // Refusals at 1000, 2000 and 10999 give one log line, since 10999 is within 10000 ms of the
    // line at 1000. 11000 is exactly 10000 later and logs again. All four refusals are counted
    // whether logged or not.
    f.options.refusalLogIntervalMs = 10000;
    trapd::Receiver receiver(f.access, f.counters, f.options);
    receiver.setLog([&f](const std::string& line) { f.log.push_back(line); });
    trapd::Notification n;
    const Bytes wrong = v2Notification(0xA7, "public", 1);
    for (std::int64_t at : {1000, 2000, 10999}) f.handle(receiver, wrong, n, at);
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_NE(f.log[0].find("127.0.0.1"), std::string::npos) << f.log[0];
    EXPECT_EQ(f.log[0].find("public"), std::string::npos) << "the community is not logged";
    f.handle(receiver, wrong, n, 11000);
    EXPECT_EQ(f.log.size(), 2u);
    EXPECT_EQ(trapd::read(f.counters.notAuthorised), 4u);
}

TEST(TrapReceiver, AcceptsNothingWithoutACommunity) {
    trapd::Access none;
    trapd::Counters counters;
    // An Access with no community configured refuses even an empty community, and a refused inform
    // gets no reply.
    trapd::Receiver receiver(none, counters);
    RecordingReplier replier;
    trapd::Notification n;
    const Bytes inform = v2Notification(0xA6, "", 1);
    EXPECT_EQ(receiver.handle(inform.data(), inform.size(), loopback(1), trapd::now(), replier, n),
              trapd::Verdict::NotAuthorised);
    EXPECT_TRUE(replier.replies.empty());
    // An empty community, once configured, is one like any other.
    none.addCommunity("");
    EXPECT_EQ(receiver.handle(inform.data(), inform.size(), loopback(1), trapd::now(), replier, n),
              trapd::Verdict::Accepted);
}

// Over real sockets: an inform sent from a socket of the test's own is
// answered on it, and the notification comes out of poll().
TEST(TrapReceiver, AnswersAnInformOverLoopbackAndHandsItToTheSink) {
    ASSERT_EQ(sockets::startup(), 0);
    trapd::Access access;
    access.addCommunity("harbour");
    trapd::Counters counters;
    trapd::Receiver receiver(access, counters);
    int error = 0;
    // Port 0 lets the system pick a free port, and boundPort(0) reads back the one that was bound.
    ASSERT_TRUE(receiver.listen(loopback(0), error)) << error;
    const std::uint16_t port = receiver.boundPort(0);
    ASSERT_NE(port, 0);

    test::Peer peer;
    ASSERT_NE(peer.port(), 0);
    test::PeerAddress to{0x7F000001u, port};
    ASSERT_TRUE(peer.sendTo(to, v2Notification(0xA7, "harbour", 1)));
    ASSERT_TRUE(peer.sendTo(to, v2Notification(0xA6, "harbour", 2)));
    std::vector<trapd::Notification> got;
    // Up to 50 polls of 100 ms each, stopping once both notifications are in. They are expected in
    // sending order: the trap, then the inform.
    for (int i = 0; i < 50 && got.size() < 2; ++i) {
        receiver.poll(100, [&got](trapd::Notification& n) { got.push_back(n); });
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, trapd::Kind::Trap);
    EXPECT_EQ(got[1].kind, trapd::Kind::Inform);
    EXPECT_EQ(got[1].sender.port, peer.port());
    Bytes reply;
    test::PeerAddress from;
    ASSERT_TRUE(peer.receive(reply, from, 5));
    EXPECT_EQ(from.port, port);
    // The reply must parse as a Response (0xA2) with the inform's request-id 2 and all three of
    // its bindings.
    const w::Request answer = w::readRequest(reply);
    ASSERT_TRUE(answer.ok) << toHex(reply);
    EXPECT_EQ(answer.pduTag, 0xA2);
    EXPECT_EQ(w::signedValue(answer.requestId), 2);
    EXPECT_EQ(answer.names.size(), 3u);
    EXPECT_EQ(trapd::read(counters.received), 2u);
    sockets::cleanup();
}

TEST(TrapReceiver, BoundedQueueRefusesWhatDoesNotFit) {
    // Capacity 2, so the third tryPut is refused while the queue is full. takeAll drains in the
    // order items were put. After close(), tryPut is refused but items already queued are still
    // taken, and only the next takeAll returns Closed.
    trapd::BoundedQueue<int> queue(2);
    int a = 1, b = 2, c = 3;
    EXPECT_TRUE(queue.tryPut(a));
    EXPECT_TRUE(queue.tryPut(b));
    EXPECT_FALSE(queue.tryPut(c));
    std::vector<int> out;
    EXPECT_EQ(queue.takeAll(out, std::chrono::milliseconds(0)), trapd::BoundedQueue<int>::Taken::Items);
    EXPECT_EQ(out, (std::vector<int>{1, 2}));
    EXPECT_TRUE(queue.tryPut(c));
    queue.close();
    EXPECT_FALSE(queue.tryPut(a));
    out.clear();
    EXPECT_EQ(queue.takeAll(out, std::chrono::milliseconds(0)), trapd::BoundedQueue<int>::Taken::Items);
    EXPECT_EQ(queue.takeAll(out, std::chrono::milliseconds(0)), trapd::BoundedQueue<int>::Taken::Closed);
}

TEST(TrapReceiverConfig, ReadsCommunityLinesAndRefusesTheRest) {
    struct Row {
        const char* line;
        bool ok;
        const char* accepted;  // a community the line must have added
    };
    // Blank and comment lines succeed and add nothing. Leading and trailing blanks and a trailing
    // \r are dropped around the name, and blanks inside it are kept. A bare keyword, a wrong
    // keyword and an incomplete user line are refused.
    for (const Row& row :
         {Row{"", true, nullptr}, Row{"   # community nope", true, nullptr}, Row{"community harbour", true, "harbour"},
          Row{"\tcommunity   with blanks inside \r", true, "with blanks inside"}, Row{"community", false, nullptr},
          Row{"community   ", false, nullptr}, Row{"communities x", false, nullptr},
          Row{"user alice SHA-256 x", false, nullptr}}) {
        trapd::Access access;
        std::string error;
        EXPECT_EQ(trapd::readConfigLine(row.line, access, error), row.ok) << "'" << row.line << "' " << error;
        if (row.accepted != nullptr) {
            EXPECT_TRUE(access.acceptsCommunity(row.accepted, std::strlen(row.accepted))) << row.line;
        } else {
            // A line that fails or adds nothing leaves the Access with no community at all.
            EXPECT_FALSE(access.acceptsAny()) << row.line;
        }
        if (!row.ok) {
            EXPECT_FALSE(error.empty()) << row.line;
        }
    }
}

TEST(TrapReceiverConfig, NamesTheFileAndLineOfAnError) {
    const std::string path = ::testing::TempDir() + "trapd_test.conf";
    {
        std::ofstream file(path);
        // The misspelt keyword sits on the fourth line, counting the comment and the blank line,
        // hence ":4:" in the expected message.
        file << "# notifications from the harbour network\ncommunity harbour\n\ncommunty quay\n";
    }
    trapd::Access access;
    std::string error;
    EXPECT_FALSE(trapd::readConfigFile(path, access, error));
    EXPECT_EQ(error, path + ":4: unknown keyword 'communty'");
    EXPECT_FALSE(trapd::readConfigFile(path + ".missing", access, error));
    // Only the prefix is checked: the path, then ": ". The text after it comes from the system's
    // open failure.
    EXPECT_EQ(error.rfind(path + ".missing: ", 0), 0u) << error;
}

TEST(TrapReceiverOptions, ReadsTheListenAddressesInTheAgentForms) {
    struct Row {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    // Without a port, 162 is used. Brackets are optional around a bare IPv6 address, so "::1" is a
    // host, not host and port. Port 0, an unclosed bracket and an empty host are refused.
    for (const Row& row : {Row{"127.0.0.1", true, "127.0.0.1", 162}, Row{"127.0.0.1:1162", true, "127.0.0.1", 1162},
                           Row{"[::1]", true, "::1", 162}, Row{"[::1]:1162", true, "::1", 1162},
                           Row{"::1", true, "::1", 162}, Row{"localhost:10162", true, "localhost", 10162},
                           Row{"127.0.0.1:0", false, "", 0}, Row{"[::1", false, "", 0}, Row{":162", false, "", 0}}) {
        tools::ListenText listen;
        EXPECT_EQ(tools::parseListenText(row.text, listen), row.ok) << row.text;
        if (!row.ok) continue;
        EXPECT_EQ(listen.host, row.host) << row.text;
        EXPECT_EQ(listen.port, row.port) << row.text;
    }
}

TEST(TrapReceiverOutput, WritesIsoTimesInUtcWithMilliseconds) {
    struct Row {
        std::int64_t ms;
        const char* text;
    };
    // -1 ms gives 23:59:59.999 on the previous day, so negative times round down rather than
    // toward zero. 951782400001 checks the leap day of 2000.
    for (const Row& row : {Row{0, "1970-01-01T00:00:00.000Z"}, Row{1797139338950, "2026-12-13T05:22:18.950Z"},
                           Row{951782400001, "2000-02-29T00:00:00.001Z"}, Row{-1, "1969-12-31T23:59:59.999Z"},
                           Row{4102444799999, "2099-12-31T23:59:59.999Z"}}) {
        std::string out;
        tools::appendIsoTime(out, row.ms);
        EXPECT_EQ(out, row.text);
    }
}

trapd::Notification sampleV1() {
    trapd::Notification n;
    n.receivedMs = 1797139338950;
    n.sender = loopback(40000);
    n.senderAddress = "127.0.0.1";
    n.version = trapd::Version::V1;
    n.kind = trapd::Kind::V1Trap;
    n.securityName = "har\"bour";
    n.uptime = 987654;
    n.trapOid = "1.3.6.1.4.1.32473.2.3.0.17";
    n.enterprise = "1.3.6.1.4.1.32473.2.3";
    n.agentAddress = "192.168.2.1";
    n.genericTrap = 6;
    n.specificTrap = 17;
    // The fields are oid, type, value and exception. exception is nullptr for a real value, and is
    // set (with empty type and value) for a missing one.
    trapd::Binding text{"1.3.6.1.2.1.1.5.0", "String", "two\nlines\\", nullptr};
    trapd::Binding missing{"1.3.6.1.2.1.1.6.0", "", "", "noSuchInstance"};
    n.bindings = {text, missing};
    return n;
}

TEST(TrapReceiverOutput, WritesOneJsonObjectPerNotification) {
    std::string out;
    tools::appendJsonLine(out, sampleV1());
    // The quote, backslash and newline are escaped JSON style, and securityName is written as
    // "community". A binding with an exception writes "error" in place of type and value.
    EXPECT_EQ(out,
              "{\"time\":\"2026-12-13T05:22:18.950Z\",\"address\":\"127.0.0.1\",\"port\":40000,\"version\":\"1\","
              "\"community\":\"har\\\"bour\",\"kind\":\"v1trap\",\"uptime\":987654,"
              "\"trapOid\":\"1.3.6.1.4.1.32473.2.3.0.17\",\"enterprise\":\"1.3.6.1.4.1.32473.2.3\","
              "\"agentAddress\":\"192.168.2.1\",\"genericTrap\":6,\"specificTrap\":17,\"bindings\":["
              "{\"oid\":\"1.3.6.1.2.1.1.5.0\",\"type\":\"String\",\"value\":\"two\\nlines\\\\\"},"
              "{\"oid\":\"1.3.6.1.2.1.1.6.0\",\"error\":\"noSuchInstance\"}]}\n");
}

TEST(TrapReceiverOutput, KeepsEachNotificationOnOneTextLine) {
    std::string out;
    trapd::Notification n = sampleV1();
    n.sender.family = sockets::Family::IPv6;
    n.senderAddress = "::1";
    tools::appendTextLine(out, n);
    EXPECT_EQ(out,
              "2026-12-13T05:22:18.950Z [::1]:40000 v1 v1trap community=har\"bour uptime=987654 "
              "trapOid=1.3.6.1.4.1.32473.2.3.0.17 enterprise=1.3.6.1.4.1.32473.2.3 agent=192.168.2.1 generic=6 "
              "specific=17 | 1.3.6.1.2.1.1.5.0 = String: two\\nlines\\\\ | 1.3.6.1.2.1.1.6.0 = error: "
              "noSuchInstance\n");
}

}  // namespace
}  // namespace quillow
