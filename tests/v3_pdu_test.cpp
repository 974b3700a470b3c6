// SPDX-License-Identifier: MIT
// A ScopedPDU's PDU as an SnmpMessage: read as the community decoder reads
// the same PDU, so that a v3 trap or inform shows the receiver what a v2c
// one does; and the community decoder given a v3 datagram.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "message/parser.h"
#include "message/report.h"
#include "message/v3.h"
#include "message/v3_encode.h"
#include "support/bytes.h"
#include "support/messages.h"
#include "support/wire.h"
#include "v3_samples.h"

namespace quillow {
namespace {

using test::Bytes;
using test::describe;
using test::hex;
using test::toHex;
namespace w = wire;

// The message the ScopedPDU's PDU becomes, or null.
std::unique_ptr<SnmpMessage> decodeScoped(const Bytes& scoped) {
    const test::ExactBytes bytes(scoped);
    ScopedPduView view;
    if (!decodeScopedPdu(bytes.data(), bytes.size(), view)) return nullptr;
    return decodeV3Pdu(view);
}

// Everything of the description but its first two lines, version and
// community.
std::string withoutVersionAndCommunity(const std::string& text) {
    return text.substr(text.find('\n', text.find('\n') + 1) + 1);
}

std::vector<Bytes> notificationBindings() {
    return {
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, w::unsignedContent(4200))),
        w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 4, 1, 32473, 2, 3, 0, 17})),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 7}), w::integer(7)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 7}), w::unsignedNumber(0x41, 0xFFFFFFFFu)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 7}), w::unsignedNumber(0x46, 1ull << 40)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("core-7")),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 4, 20, 1, 1}), w::element(0x40, hex("C0 00 02 01"))),
    };
}

TEST(V3Pdu, ReadsEveryPduAsTheCommunityDecoderDoes) {
    const struct {
        const char* name;
        Bytes pdu;
        bool sameBytesAgain;
    } cases[] = {
        {"trap", w::pdu(0xA7, w::basicHeader(0x01000010, 0, 0), notificationBindings()), true},
        {"inform", w::pdu(0xA6, w::basicHeader(-7, 0, 0), notificationBindings()), true},
        {"response with exceptions",
         w::pdu(0xA2, w::basicHeader(9, 0, 0),
                {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 9, 0}), hex("80 00")),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), hex("05 00"))}),
         false},
        {"set", w::pdu(0xA3, w::basicHeader(5, 0, 0), notificationBindings()), true},
        {"get-next", w::pdu(0xA1, w::basicHeader(5, 0, 0), {}), true},
        // Both drop a name that has no value behind it.
        {"a name alone", w::element(0xA0, w::concat({w::basicHeader(5, 0, 0), hex("30 05 30 03 06 01 2B")})), false},
        {"report",
         w::pdu(0xA8, w::basicHeader(0x7FFFFFFF, 0, 0),
                {w::varbind(w::oid({1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0}), w::unsignedNumber(0x41, 3))}),
         true},
    };
    for (const auto& c : cases) {
        const Bytes scoped = w::scopedPdu(w::octets("ctx-engine"), w::octets("bridge1"), c.pdu);
        const std::unique_ptr<SnmpMessage> v3 = decodeScoped(scoped);
        ASSERT_NE(v3, nullptr) << c.name;
        const std::unique_ptr<SnmpMessage> v2c =
            test::ExactBytes(w::element(0x30, w::concat({w::integer(1), w::octets("harbour"), c.pdu}))).parse();
        ASSERT_NE(v2c, nullptr) << c.name;

        EXPECT_EQ(v3->getVersion(), 3) << c.name;
        EXPECT_EQ(v3->getCommunity(), nullptr) << c.name;
        EXPECT_TRUE(isWhole(*v3)) << c.name;
        EXPECT_EQ(withoutVersionAndCommunity(describe(*v3)), withoutVersionAndCommunity(describe(*v2c))) << c.name;

        // Written again under the same context, the PDU is the same bytes,
        // but where the library writes every value without a class of its
        // own as Opaque.
        ScopedPduFields again;
        again.contextEngineId = textSpan("ctx-engine");
        again.contextName = textSpan("bridge1");
        again.pdu = v3.get();
        Bytes bytes(scopedPduEncodedSize(again));
        ASSERT_TRUE(encodeScopedPdu(again, bytes.data(), bytes.size())) << c.name;
        EXPECT_EQ(toHex(bytes) == toHex(scoped), c.sameBytesAgain) << c.name << "\n" << toHex(bytes);
    }
}

// The receiver sees a v3 trap through the one notification view.
TEST(V3Pdu, GivesATrapTheNotificationViewOfEveryVersion) {
    const std::unique_ptr<SnmpMessage> trap = decodeScoped(
        w::scopedPdu(w::octets(""), w::octets(""), w::pdu(0xA7, w::basicHeader(77, 0, 0), notificationBindings())));
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->getPduType(), kTagTrapV2);
    EXPECT_EQ(trap->getGenericTrap(), 6);
    EXPECT_EQ(trap->getSpecificTrap(), 17);
    EXPECT_STREQ(trap->getAgentAddress(), "255.255.255.255");
    EXPECT_EQ(trap->getVarbindCount(), 7);
    EXPECT_STREQ(trap->getValueText(2), "1.3.6.1.4.1.32473.2.3.0.17");
}

TEST(V3Pdu, ReadsTheReportOfAnUnknownEngineId) {
    const test::ExactBytes datagram(test::kUnknownEngineReport);
    V3MessageView view;
    ASSERT_TRUE(decodeV3Message(datagram.data(), datagram.size(), view));
    EXPECT_EQ(view.flags & kV3FlagReportable, 0);
    ScopedPduView scoped;
    ASSERT_TRUE(decodeScopedPdu(view.msgData.data, view.msgData.size, scoped));
    EXPECT_EQ(scoped.pduType, kTagReport);
    EXPECT_EQ(scoped.requestId, 0x2A3B4C5D);
    const std::unique_ptr<SnmpMessage> report = decodeV3Pdu(scoped);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(reportedUsmStat(*report), UsmStat::UnknownEngineIds);
    EXPECT_STREQ(report->getValueTypeName(1), "Counter");
    EXPECT_STREQ(report->getValueText(1), "7");
    EXPECT_EQ(report->getRequestId(), 0x2A3B4C5D);
}

TEST(V3Pdu, GivesNoMessageForAPduItCannotReadWhole) {
    const Bytes header = w::basicHeader(1, 0, 0);
    const struct {
        Bytes pdu;
        const char* why;
    } rows[] = {
        {w::pdu(0xA5, header, {}), "a GetBulk, which has no class to read into"},
        {w::element(0xA0, w::concat({header, hex("30 06 30 04 06 01 2B 04")})), "a value cut after its tag"},
        {w::element(0xA0, w::concat({header, hex("30 07 30 05 06 01 2B 04 05")})), "a value longer than the PDU"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(decodeScoped(w::scopedPdu(w::octets(""), w::octets(""), row.pdu)), nullptr) << row.why;
    }
    // A view made by hand gets no further than the view's own rules allow.
    const Bytes trap = w::pdu(0xA4, header, {});
    ScopedPduView made;
    made.pduType = kTagTrap;
    made.pdu = test::spanOf(trap);
    EXPECT_EQ(decodeV3Pdu(made), nullptr);
    EXPECT_EQ(decodeV3Pdu(ScopedPduView()), nullptr);
}

// The community decoder, handed a v3 datagram, refuses it or makes a
// message without a PDU, which no caller takes for an answer.
TEST(V3Pdu, TheCommunityDecoderReadsNoPduFromAV3Datagram) {
    w::V3Parts encrypted;
    encrypted.flags = hex("04 01 07");
    encrypted.msgData = w::element(0x04, Bytes(40, 0x9C));
    const Bytes datagrams[] = {hex(test::kProbe), hex(test::kAuthGet), hex(test::kUnknownEngineReport),
                               w::v3Message(encrypted)};
    for (const Bytes& datagram : datagrams) {
        const std::unique_ptr<SnmpMessage> message = test::ExactBytes(datagram).parse();
        EXPECT_TRUE(message == nullptr || (message->getPdu() == nullptr && message->getVarbindCount() == 0))
            << toHex(datagram) << "\n"
            << describe(*message);
    }
}

}  // namespace
}  // namespace quillow
