// SPDX-License-Identifier: MIT
// The SNMPv3 message against real peers, with a user that needs neither
// authentication nor privacy, so that no cryptography stands between them:
// net-snmp's agent (on 127.0.0.1:161 in a private namespace, started by
// CTest through scripts/with-agent.sh) answers the discovery probe and the
// requests the encoder writes; net-snmp's snmptrap and snmpinform send their
// v3 notifications to a socket of the test's own, the inform after a
// discovery the test answers with the Report convenience.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "message/report.h"
#include "message/v3.h"
#include "message/v3_encode.h"
#include "support/bytes.h"
#include "support/peer.h"
#include "v3_samples.h"

namespace quillow {
namespace {

using test::Bytes;
using test::bytesOf;
using test::spanOf;

// The agent's user without authentication, as CMake configures it.
constexpr const char* kUser = "quillow-plain";
const test::PeerAddress kAgent{0x7F000001u, 161};

// A datagram read whole through the views; the spans point into `bytes`.
struct Reading {
    Bytes bytes;
    V3MessageView view;
    ScopedPduView scoped;
    std::unique_ptr<SnmpMessage> message;
};

bool read(Reading& r) {
    return decodeV3Message(r.bytes.data(), r.bytes.size(), r.view) && !r.view.encrypted &&
           decodeScopedPdu(r.view.msgData.data, r.view.msgData.size, r.scoped) &&
           (r.message = decodeV3Pdu(r.scoped)) != nullptr;
}

bool exchange(test::Peer& peer, const Bytes& request, Reading& reply) {
    test::PeerAddress from;
    return peer.sendTo(kAgent, request) && peer.receive(reply.bytes, from, 5) && read(reply);
}

// What the agent tells the probe: its engine ID, boots and time.
struct Engine {
    Bytes id;
    std::int32_t boots = 0;
    std::int32_t time = 0;
};

Engine discover(test::Peer& peer) {
    Reading reply;
    Engine engine;
    if (!exchange(peer, encodeDiscoveryProbe(0x01020304, 0x05060708), reply)) return engine;
    engine.id = bytesOf(reply.view.engineId);
    engine.boots = reply.view.engineBoots;
    engine.time = reply.view.engineTime;
    return engine;
}

TEST(V3WithSnmpd, AnswersTheDiscoveryProbeWithTheReportOfAnUnknownEngineId) {
    test::Peer peer;
    Reading reply;
    ASSERT_TRUE(exchange(peer, encodeDiscoveryProbe(0x01020304, 0x05060708), reply));
    EXPECT_EQ(reply.view.msgId, 0x01020304);
    EXPECT_EQ(reply.view.flags & (kV3FlagAuth | kV3FlagPriv | kV3FlagReportable), 0);
    EXPECT_GE(reply.view.engineId.size, 5u);
    EXPECT_GE(reply.view.engineBoots, 1);
    EXPECT_EQ(reply.scoped.pduType, kTagReport);
    EXPECT_EQ(reply.scoped.requestId, 0x05060708);
    EXPECT_EQ(bytesOf(reply.scoped.contextEngineId), bytesOf(reply.view.engineId));
    EXPECT_EQ(reportedUsmStat(*reply.message), UsmStat::UnknownEngineIds);
    EXPECT_STREQ(reply.message->getValueTypeName(1), "Counter");
}

TEST(V3WithSnmpd, AnswersRequestsBuiltWithWhatDiscoveryTold) {
    test::Peer peer;
    const Engine engine = discover(peer);
    ASSERT_FALSE(engine.id.empty());

    const auto get = test::v3Pdu(kTagGetRequest, 0x01000101, "1.3.6.1.2.1.1.1.0");
    V3MessageFields fields;
    fields.msgId = 0x01000100;
    fields.flags = kV3FlagReportable;
    fields.engineId = spanOf(engine.id);
    fields.engineBoots = engine.boots;
    fields.engineTime = engine.time;
    fields.userName = textSpan(kUser);
    fields.scoped.contextEngineId = spanOf(engine.id);
    fields.scoped.pdu = get.get();
    Reading reply;
    ASSERT_TRUE(exchange(peer, test::encodeV3(fields), reply));
    EXPECT_EQ(reply.view.msgId, 0x01000100);
    EXPECT_EQ(bytesOf(reply.view.userName), test::hex("71 75 69 6C 6C 6F 77 2D 70 6C 61 69 6E"));
    EXPECT_EQ(reply.scoped.pduType, kTagGetResponse);
    EXPECT_EQ(reply.message->getRequestId(), 0x01000101);
    EXPECT_EQ(reply.message->getErrorStatus(), 0);
    EXPECT_STREQ(reply.message->getValueText(1), "Quillow demo agent on loopback");

    // A GetBulk of the system group, from a PDU made on request.
    const auto bulk = test::v3Pdu(kTagGetBulkRequest, 0x01000103, "1.3.6.1.2.1.1");
    static_cast<GetBulkRequestPdu*>(bulk->getPdu())->setMaxRepetitions(4);
    fields.msgId = 0x01000102;
    fields.scoped.pdu = bulk.get();
    ASSERT_TRUE(exchange(peer, test::encodeV3(fields), reply));
    EXPECT_EQ(reply.message->getRequestId(), 0x01000103);
    ASSERT_EQ(reply.message->getVarbindCount(), 4);
    EXPECT_STREQ(reply.message->getOidText(1), "1.3.6.1.2.1.1.1.0");

    // A user the agent does not know is told so in a Report.
    fields.userName = textSpan("nobody-here");
    fields.msgId = 0x01000104;
    ASSERT_TRUE(exchange(peer, test::encodeV3(fields), reply));
    EXPECT_EQ(reply.view.msgId, 0x01000104);
    EXPECT_EQ(reportedUsmStat(*reply.message), UsmStat::UnknownUserNames);
}

// Runs a command of net-snmp's in the background while the test listens.
class Background {
public:
    explicit Background(const std::string& command) : pipe_(popen((command + " 2>&1").c_str(), "r")) {}
    ~Background() { finish(); }

    // Waits for the command's end; its exit status, -1 when it did not run.
    int finish() {
        if (pipe_ == nullptr) return -1;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe_) != nullptr) output_ += chunk;
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return output_; }

private:
    FILE* pipe_;
    std::string output_;
};

std::string sender(const char* tool, std::uint16_t port) {
    return std::string(tool) + " -v3 -l noAuthNoPriv -u " + kUser +
           " -m '' -r 0 -t 5 127.0.0.1:" + std::to_string(port) + " 4200 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.7 i 7";
}

TEST(V3WithSnmpd, ReadsARealV3TrapThroughTheNotificationView) {
    test::Peer receiver;
    ASSERT_NE(receiver.port(), 0);
    Background trap(sender("snmptrap -e 0x80007ED9047175696C6C6F77", receiver.port()));
    Reading reading;
    test::PeerAddress from;
    ASSERT_TRUE(receiver.receive(reading.bytes, from, 5));
    ASSERT_TRUE(read(reading));
    EXPECT_EQ(bytesOf(reading.view.engineId), test::sampleEngineId());
    EXPECT_EQ(bytesOf(reading.view.userName), test::hex("71 75 69 6C 6C 6F 77 2D 70 6C 61 69 6E"));
    EXPECT_EQ(reading.message->getPduType(), kTagTrapV2);
    EXPECT_EQ(reading.message->getGenericTrap(), 6);
    EXPECT_STREQ(reading.message->getValueText(1), "4200");
    EXPECT_STREQ(reading.message->getValueText(2), "1.3.6.1.6.3.1.1.5.3");
    EXPECT_STREQ(reading.message->getValueText(3), "7");
}

// An inform goes to an engine the sender must discover first: the test
// answers the probe with the Report convenience, then the inform itself with
// a Response, and the sender reports success.
TEST(V3WithSnmpd, AnswersARealInformSendersDiscoveryAndItsInform) {
    test::Peer receiver;
    ASSERT_NE(receiver.port(), 0);
    Background inform(sender("snmpinform", receiver.port()));
    Reading probe;
    test::PeerAddress from;
    ASSERT_TRUE(receiver.receive(probe.bytes, from, 5));
    ASSERT_TRUE(read(probe));
    EXPECT_EQ(probe.view.engineId.size, 0u);
    EXPECT_NE(probe.view.flags & kV3FlagReportable, 0);

    V3MessageFields frame = test::reportFrame();
    frame.msgId = probe.view.msgId;
    frame.maxSize = 65507;
    frame.engineBoots = 1;
    frame.engineTime = 10;
    ASSERT_TRUE(receiver.sendTo(from, encodeReport(frame, probe.scoped.requestId, UsmStat::UnknownEngineIds, 1)));

    Reading notification;
    ASSERT_TRUE(receiver.receive(notification.bytes, from, 5));
    ASSERT_TRUE(read(notification));
    EXPECT_EQ(bytesOf(notification.view.engineId), test::sampleEngineId());
    ASSERT_EQ(notification.message->getPduType(), kTagInformRequest);
    EXPECT_STREQ(notification.message->getValueText(2), "1.3.6.1.6.3.1.1.5.3");

    // The answer: the inform's bindings in a Response, under its ids.
    notification.message->setPdu(makePdu(kTagGetResponse));
    notification.message->setRequestId(notification.scoped.requestId);
    V3MessageFields answer;
    answer.msgId = notification.view.msgId;
    answer.engineId = notification.view.engineId;
    answer.engineBoots = notification.view.engineBoots;
    answer.engineTime = notification.view.engineTime;
    answer.userName = notification.view.userName;
    answer.scoped = ScopedPduFields{notification.scoped.contextEngineId, notification.scoped.contextName,
                                    notification.message.get()};
    ASSERT_TRUE(receiver.sendTo(from, test::encodeV3(answer)));
    EXPECT_EQ(inform.finish(), 0) << inform.output();
}

}  // namespace
}  // namespace quillow
