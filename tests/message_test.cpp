// SPDX-License-Identifier: MIT
#include "message/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "counting_value.h"
#include "pdu/trap.h"
#include "support/bytes.h"
#include "support/messages.h"
#include "values/oid.h"

namespace quillow {
namespace {

using test::Bytes;
using test::hex;
using test::toHex;

// Encodes through a cursor into a buffer with room to spare, and checks that
// exactly encodedSize bytes were written and the cursor was left alone.
std::string encodeMessage(const SnmpMessage& message) {
    // The buffer is eight bytes longer than encodedSize, filled with 0xEE, so any changed marker
    // past size shows an overrun. The result is the hex text of exactly size bytes.
    const std::size_t size = message.encodedSize();
    Bytes bytes(size + 8, 0xEE);
    std::uint8_t* cursor = bytes.data();
    message.encode(cursor);
    EXPECT_EQ(cursor, bytes.data()) << "encode moved the caller's cursor";
    for (std::size_t i = size; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xEE) << "wrote past encodedSize";
    bytes.resize(size);
    return toHex(bytes);
}

// The tool's request with the default community.
SnmpMessage* toolRequest() { return test::makeToolRequest(nullptr, 123, "1.3.6.1.2.1.1.1.0").release(); }

// The outer header declares 0x26, that is 38, bytes of content; its own two bytes make the 40.
TEST(SnmpMessage, EncodesTheToolsGetRequestByteForByte) {
    std::unique_ptr<SnmpMessage> message(toolRequest());
    EXPECT_EQ(message->encodedSize(), 40u);
    EXPECT_EQ(encodeMessage(*message),
              "30 26 02 01 00 04 06 74 75 6E 64 72 61 A0 19 02 01 7B 02 01 00 02 01 00 "
              "30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");
    EXPECT_EQ(message->getRecordedPduType(), 0xA0u);
    EXPECT_EQ(message->getPduType(), 0xA0);
    EXPECT_EQ(message->getVersion(), 0);
    std::int32_t version = 7;
    EXPECT_TRUE(message->tryGetVersion(version));
    EXPECT_EQ(version, 0);
    EXPECT_STREQ(message->getCommunity(), "tundra");
}

// A default message has a community but no version or PDU. The PDU type reads 0xFF, the recorded
// type 0, the header fields 0 and binding 1 "NULL". getVersion throws the int 0, and tryGetVersion
// returns false without touching its argument. The encoding is the 8-byte community plus a 2-byte
// outer header.
TEST(SnmpMessage, WithoutArgumentsItHasOnlyTheDefaultCommunity) {
    SnmpMessage message;
    EXPECT_EQ(message.getPduType(), 0xFF);
    EXPECT_EQ(message.getRecordedPduType(), 0u);
    EXPECT_EQ(message.getRequestId(), 0);
    EXPECT_EQ(message.getErrorStatus(), 0);
    EXPECT_EQ(message.getErrorIndex(), 0);
    EXPECT_EQ(message.getVarbindCount(), 0);
    EXPECT_STREQ(message.getOidText(1), "NULL");
    EXPECT_STREQ(message.getValueText(1), "NULL");
    EXPECT_STREQ(message.getCommunity(), "tundra");
    EXPECT_EQ(message.getPdu(), nullptr);
    try {
        message.getVersion();
        ADD_FAILURE() << "getVersion did not throw";
    } catch (int thrown) {
        EXPECT_EQ(thrown, 0);
    }
    std::int32_t version = 7;
    EXPECT_FALSE(message.tryGetVersion(version));
    EXPECT_EQ(version, 7);
    // Forwarded setters do nothing without a PDU.
    message.setRequestId(5);
    message.setErrorStatus(5);
    EXPECT_EQ(message.getRequestId(), 0);
    EXPECT_EQ(message.encodedSize(), 10u);
    EXPECT_EQ(encodeMessage(message), "30 08 04 06 74 75 6E 64 72 61");
}

// setPduType always records the tag but replaces the PDU only for a tag with a class. 0xA5 leaves
// no PDU, and 0x1A0 keeps the request's PDU and its id 123. 0xA4 swaps in a new TrapPdu, so the
// request id reads 0.
TEST(SnmpMessage, SetPduTypeMakesAPduOnlyForTagsThatHaveAClass) {
    SnmpMessage message;
    message.setPduType(0xA5);
    EXPECT_EQ(message.getRecordedPduType(), 0xA5u);
    EXPECT_EQ(message.getPdu(), nullptr);
    EXPECT_EQ(message.getPduType(), 0xFF);

    std::unique_ptr<SnmpMessage> request(toolRequest());
    SnmpPdu* before = request->getPdu();
    request->setPduType(0x1A0);  // no class: the PDU stays
    EXPECT_EQ(request->getPdu(), before);
    EXPECT_EQ(request->getRequestId(), 123);

    request->setPduType(0xA4);
    EXPECT_NE(dynamic_cast<TrapPdu*>(request->getPdu()), nullptr);
    EXPECT_EQ(request->getPduType(), 0xA4);
    EXPECT_EQ(request->getRequestId(), 0);
}

// Each hex byte takes three characters, so characters 39 and 40 are byte 13: the PDU tag after a
// 2-byte outer header, 3-byte version and 8-byte community. With no PDU only version and community
// remain, 3 + 8 = 0x0B.
TEST(SnmpMessage, SetPduReplacesThePduButNotTheRecordedType) {
    std::unique_ptr<SnmpMessage> message(toolRequest());
    GetResponsePdu* response = new GetResponsePdu();
    response->setRequestId(7);
    message->setPdu(response);
    EXPECT_EQ(message->getPduType(), 0xA2);
    EXPECT_EQ(message->getRecordedPduType(), 0xA0u);
    EXPECT_EQ(message->getRequestId(), 7);
    EXPECT_EQ(encodeMessage(*message).substr(39, 2), "A2");
    message->setPdu(nullptr);
    EXPECT_EQ(message->getPduType(), 0xFF);
    EXPECT_EQ(encodeMessage(*message), "30 0B 02 01 00 04 06 74 75 6E 64 72 61");
}

// Positions count from 1; 0, negatives and anything past the count read "NULL" in all three
// accessors.
TEST(SnmpMessage, AddressesBindingsByPosition) {
    SnmpMessage message(0xA2, 1);
    message.addVarbind(makeVarbind(new SnmpOid("1.3.6.1.2.1.1.5.0"), new SnmpOctetString("core")));
    message.addVarbind(makeVarbind(new SnmpOid("1.3.6.1.2.1.1.7.0"), new SnmpInteger(72)));
    message.addVarbind(makeVarbind(new SnmpOid("1.3.6.1.2.1.1.3.0"), new SnmpTimeTicks(4711)));
    EXPECT_EQ(message.getVarbindCount(), 3);
    EXPECT_STREQ(message.getOidText(2), "1.3.6.1.2.1.1.7.0");
    EXPECT_STREQ(message.getValueTypeName(1), "String");
    EXPECT_STREQ(message.getValueText(1), "core");
    EXPECT_STREQ(message.getValueTypeName(3), "TimeTick");
    EXPECT_STREQ(message.getValueText(3), "4711");
    for (std::int32_t position : {0, -1, 4, 1000}) {
        EXPECT_STREQ(message.getOidText(position), "NULL") << position;
        EXPECT_STREQ(message.getValueTypeName(position), "NULL") << position;
        EXPECT_STREQ(message.getValueText(position), "NULL") << position;
    }
}

// A missing value reads "NULL" for the value only, and a binding built directly with no name still
// reports its value.
TEST(SnmpMessage, ABindingWithoutANameOrValueReadsAsNull) {
    SnmpMessage message(0xA0, 0);
    message.addVarbind(makeVarbind(new SnmpOid("1.3.6.1"), nullptr));
    message.addVarbind(new Varbind(nullptr, new SnmpInteger(1)));
    EXPECT_STREQ(message.getOidText(1), "1.3.6.1");
    EXPECT_STREQ(message.getValueTypeName(1), "NULL");
    EXPECT_STREQ(message.getValueText(1), "NULL");
    EXPECT_STREQ(message.getOidText(2), "NULL");
    EXPECT_STREQ(message.getValueText(2), "1");
}

TEST(SnmpMessage, ALongMessageGetsTheLongLengthForm) {
    // With a community of n bytes (n below 127) the content is
    // 3 + (n + 2) + 27 bytes: 126 fits the short form, 127 needs the long one.
    const struct {
        std::size_t communityLength;
        const char* header;
        std::size_t size;
    } cases[] = {{94, "30 7E", 128}, {95, "30 81 7F", 130}, {300, "30 82 01 4E", 338}};
    // Community 94 gives content 3 + 96 + 27 = 126 (0x7E, short form), 128 bytes in all; 95 gives
    // 127, written 81 7F, 130 in all. At 300 the community length is long-form too: 4 + 300 = 304,
    // so content 3 + 304 + 27 = 334 (0x014E, written 82 01 4E) and total 4 + 334 = 338.
    for (const auto& c : cases) {
        std::unique_ptr<SnmpMessage> message(toolRequest());
        message->setCommunity(std::string(c.communityLength, 'c').c_str());
        EXPECT_EQ(message->encodedSize(), c.size) << c.communityLength;
        const std::string text = encodeMessage(*message);
        EXPECT_EQ(text.substr(0, std::string(c.header).size()), c.header);
        EXPECT_EQ(hex(text).size(), c.size);
    }
}

TEST(SnmpMessage, ForwardsTheHeaderFieldsToItsPdu) {
    SnmpMessage message(0xA3, 0);
    message.setRequestId(-5);
    message.setErrorStatus(3);
    message.setErrorIndex(2);
    EXPECT_EQ(message.getRequestId(), -5);
    EXPECT_EQ(message.getErrorStatus(), 3);
    EXPECT_EQ(message.getErrorIndex(), 2);
    // Reading the index from the PDU itself shows the value set on the message reached the PDU.
    EXPECT_EQ(message.getPdu()->getErrorIndex(), 2);
}

// The static alive counter is reset because tests share it. Every part is set twice or replaced,
// and the test expects the two counted values in the binding to survive each PDU change and die
// only with the message.
TEST(SnmpMessage, ReplacingEveryPartFreesWhatItReplaces) {
    test::CountingValue::alive = 0;
    {
        std::unique_ptr<SnmpMessage> message(toolRequest());
        message->addVarbind(makeVarbind(new test::CountingValue(), new test::CountingValue()));
        message->setVersion(new SnmpInteger(1));
        message->setVersion(new SnmpInteger(0));
        message->setCommunity("first");
        message->setCommunityValue(new SnmpOctetString("second"));
        message->setCommunity("third");
        message->setPduType(0xA4);
        message->setGenericTrap(1);
        message->setGenericTrap(2);
        message->setEnterprise("1.3.6.1.4.1");
        message->setEnterprise("1.3.6.1.4.2");
        message->setAgentAddress("10.0.0.1");
        message->setAgentAddress("10.0.0.2");
        message->setTimeStamp(1);
        message->setTimeStamp(2);
        message->setPdu(new GetResponsePdu());
        message->setPduType(0xA7);
        message->setRequestId(1);
        message->setRequestId(2);
        EXPECT_STREQ(message->getCommunity(), "third");
        EXPECT_EQ(test::CountingValue::alive, 2);
        const std::string text = encodeMessage(*message);
        EXPECT_FALSE(text.empty());
    }
    // The leak checker of the sanitizer build sees anything else that leaked.
    EXPECT_EQ(test::CountingValue::alive, 0);
}

// The remaining 0x1B, 27, bytes are the PDU alone: its 2-byte header and 0x19, 25, bytes.
TEST(SnmpMessage, AMessageWithoutACommunityOrVersionSkipsThem) {
    std::unique_ptr<SnmpMessage> message(toolRequest());
    message->setCommunityValue(nullptr);
    message->setVersion(nullptr);
    EXPECT_EQ(message->getCommunity(), nullptr);
    EXPECT_EQ(encodeMessage(*message),
              "30 1B A0 19 02 01 7B 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");
}

// A PDU of a kind the library does not know.
class UnknownPdu : public SnmpPdu {
public:
    void encode(std::uint8_t*&) const override {}
    std::size_t headerSize() const override { return 0; }
    void decodeHeader(DecodeCursor&) override {}
    std::uint8_t getPduType() const override { return 0xA2; }
};

// Each lambda builds a fresh message. A missing version, community, PDU, binding name or required
// trap part is expected to fail; a binding without a value still passes.
TEST(IsWhole, TellsAMessageThatLostAPartFromAWholeOne) {
    const struct {
        const char* name;
        bool whole;
        std::function<std::unique_ptr<SnmpMessage>()> make;
    } cases[] = {
        {"the tool's request", true, [] { return std::unique_ptr<SnmpMessage>(toolRequest()); }},
        {"a request without bindings", true, [] { return std::make_unique<SnmpMessage>(0xA1, 1); }},
        {"a response whose binding has no value (sent as NULL)", true,
         [] {
             auto m = std::make_unique<SnmpMessage>(0xA2, 1);
             m->addVarbind(makeVarbind(new SnmpOid("1.3.6.1.2.1.1.3.0"), nullptr));
             return m;
         }},
        {"a message made for decoding, without version or PDU", false, [] { return std::make_unique<SnmpMessage>(); }},
        {"no PDU (GetBulk has no class)", false, [] { return std::make_unique<SnmpMessage>(0xA5, 1); }},
        {"no version", false,
         [] {
             auto m = std::unique_ptr<SnmpMessage>(toolRequest());
             m->setVersion(nullptr);
             return m;
         }},
        {"no community", false,
         [] {
             auto m = std::unique_ptr<SnmpMessage>(toolRequest());
             m->setCommunityValue(nullptr);
             return m;
         }},
        {"a binding without a name", false,
         [] {
             auto m = std::unique_ptr<SnmpMessage>(toolRequest());
             m->addVarbind(new Varbind(nullptr, new SnmpInteger(1)));
             return m;
         }},
        {"a PDU of a class the library does not know", false,
         [] {
             auto m = std::unique_ptr<SnmpMessage>(toolRequest());
             m->setPdu(new UnknownPdu());
             return m;
         }},
        {"a v1 trap with no trap fields set", false, [] { return std::make_unique<SnmpMessage>(0xA4, 0); }},
        {"a v1 trap with four of its five fields", false,
         [] {
             auto m = std::make_unique<SnmpMessage>(0xA4, 0);
             m->setEnterprise("1.3.6.1.4.1.32473");
             m->setAgentAddress("192.0.2.1");
             m->setGenericTrap(6);
             m->setSpecificTrap(1);
             return m;
         }},
        {"a v1 trap with all five fields", true,
         [] {
             auto m = std::make_unique<SnmpMessage>(0xA4, 0);
             m->setEnterprise("1.3.6.1.4.1.32473");
             m->setAgentAddress("192.0.2.1");
             m->setGenericTrap(6);
             m->setSpecificTrap(1);
             m->setTimeStamp(0);
             return m;
         }},
        {"a v2 trap without its leading bindings", false,
         [] {
             auto m = std::make_unique<SnmpMessage>(0xA7, 1);
             m->addVarbind(makeVarbind(new SnmpOid("1.3.6.1.2.1.1.5.0"), new SnmpOctetString("x")));
             return m;
         }},
        {"a v2 trap with its leading bindings", true,
         [] {
             auto m = std::make_unique<SnmpMessage>(0xA7, 1);
             m->buildV2TrapVarbinds(2147483648u, "1.3.6.1.4.1.32473", 6, 1);
             return m;
         }},
        {"an inform whose sysUpTime.0 lost its value", false,
         [] {
             auto m = std::make_unique<SnmpMessage>(0xA6, 1);
             m->buildV2TrapVarbinds(5, nullptr, 1, 0);
             // The head of the binding list is the first leading binding; clearing only its value
             // turns the case from whole to not.
             m->getVarbinds()->getHead()->setValue(nullptr);
             return m;
         }},
        {"a v2 trap whose leading bindings are swapped", false,
         [] {
             auto m = std::make_unique<SnmpMessage>(0xA7, 1);
             // Both leading bindings are present but reversed, so order counts, not just presence.
             m->addVarbind(makeVarbind(new SnmpOid("1.3.6.1.6.3.1.1.4.1.0"), new SnmpOid("1.3.6.1.6.3.1.1.5.1")));
             m->addVarbind(makeVarbind(new SnmpOid("1.3.6.1.2.1.1.3.0"), new SnmpTimeTicks(1)));
             return m;
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWhole(*c.make()), c.whole) << c.name;
    }
}

TEST(MakeVarbind, TakesBothOverOrDeletesBoth) {
    test::CountingValue::alive = 0;
    {
        // Counted values as both name and value show ownership: two alive while the binding lives,
        // none after.
        std::unique_ptr<Varbind> binding(makeVarbind(new test::CountingValue(), new test::CountingValue()));
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(test::CountingValue::alive, 2);
    }
    EXPECT_EQ(test::CountingValue::alive, 0);
    // Without a name no binding is made, and the value is not lost.
    EXPECT_EQ(makeVarbind(nullptr, new test::CountingValue()), nullptr);
    EXPECT_EQ(test::CountingValue::alive, 0);
    // A missing value is allowed: it goes out as NULL.
    std::unique_ptr<Varbind> request(makeVarbind(new SnmpOid("1.3.6.1.2.1.1.1.0"), nullptr));
    ASSERT_NE(request, nullptr);
    // The content is 0x0C, 12, bytes: a 10-byte name and a 2-byte value.
    EXPECT_EQ(test::encodeExactly(*request), hex("30 0C 06 08 2B 06 01 02 01 01 01 00 05 00"));
}

}  // namespace
}  // namespace quillow
