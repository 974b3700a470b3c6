// SPDX-License-Identifier: MIT
#include "pdu/pdu.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "counting_value.h"
#include "message/message.h"
#include "pdu/trap.h"
#include "pdu/varbind.h"
#include "support/bytes.h"
#include "values/oid.h"
#include "values/strings.h"

namespace quillow {
namespace {

using test::Bytes;
using test::CountingValue;
using test::hex;
using test::toHex;

// Fills a buffer of headerSize() + 8 bytes with 0xEE and encodes into it, so the check below can
// catch a cursor that moves further than headerSize() says. Only the first headerSize() bytes come
// back as hex.
std::string encodeHeader(const SnmpPdu& pdu) {
    Bytes bytes(pdu.headerSize() + 8, 0xEE);
    std::uint8_t* cursor = bytes.data();
    pdu.encode(cursor);
    EXPECT_EQ(static_cast<std::size_t>(cursor - bytes.data()), pdu.headerSize());
    bytes.resize(pdu.headerSize());
    return toHex(bytes);
}

// Each tag that makePdu accepts, with whether its object is a BasicPdu. 0xA4 builds a PDU that is
// not one; 0xA5 is left out on purpose and is checked with the rejected tags.
TEST(PduClasses, EachClassCarriesItsTag) {
    const struct {
        std::uint32_t tag;
        bool basic;
    } cases[] = {{0xA0, true},  {0xA1, true}, {0xA2, true}, {0xA3, true},
                 {0xA4, false}, {0xA6, true}, {0xA7, true}, {0xA8, true}};
    for (const auto& c : cases) {
        // makePdu hands back a raw pointer, so the unique_ptr frees each PDU at the end of its
        // iteration.
        std::unique_ptr<SnmpPdu> pdu(makePdu(c.tag));
        ASSERT_NE(pdu, nullptr) << c.tag;
        EXPECT_EQ(pdu->getPduType(), c.tag);
        EXPECT_EQ(dynamic_cast<BasicPdu*>(pdu.get()) != nullptr, c.basic) << c.tag;
    }
    // 0xA5 is rejected even though GetBulkRequestPdu reports that tag. 0x1A0 is rejected too,
    // although its low byte is 0xA0, so the whole value is compared.
    for (std::uint32_t tag : {0xA5u, 0x30u, 0xA9u, 0x1A0u}) EXPECT_EQ(makePdu(tag), nullptr) << tag;
    EXPECT_NE(dynamic_cast<NotificationPdu*>(std::unique_ptr<SnmpPdu>(makePdu(0xA6)).get()), nullptr);
    EXPECT_NE(dynamic_cast<NotificationPdu*>(std::unique_ptr<SnmpPdu>(makePdu(0xA7)).get()), nullptr);
    EXPECT_NE(dynamic_cast<ReportPdu*>(std::unique_ptr<SnmpPdu>(makePdu(0xA8)).get()), nullptr);
}

TEST(BasicPdu, ANewRequestCarriesTheTimeAsItsRequestId) {
    const std::time_t before = std::time(nullptr);
    GetRequestPdu pdu;
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(pdu.getRequestId(), static_cast<std::int32_t>(before));
    EXPECT_LE(pdu.getRequestId(), static_cast<std::int32_t>(after));
    EXPECT_EQ(pdu.getErrorStatus(), 0);
    EXPECT_EQ(pdu.getErrorIndex(), 0);
    EXPECT_EQ(pdu.headerSize(), 12u);  // a four-byte request-id and two one-byte zeros

    // Two PDUs made within one second carry the same request-id.
    for (;;) {
        // If the clock ticks between building a and b, their request-ids may differ. The loop then
        // retries, and it compares only when both PDUs were built within one second.
        const std::time_t second = std::time(nullptr);
        GetRequestPdu a;
        GetNextRequestPdu b;
        if (std::time(nullptr) != second) continue;
        EXPECT_EQ(a.getRequestId(), b.getRequestId());
        break;
    }
}

TEST(BasicPdu, WritesRequestIdErrorStatusAndErrorIndexInOrder) {
    GetResponsePdu pdu;
    pdu.setRequestId(123);
    // 123 is 0x7B and fits in one content byte; both zero fields take the minimal form 02 01 00.
    EXPECT_EQ(encodeHeader(pdu), "02 01 7B 02 01 00 02 01 00");
    pdu.setErrorStatus(2);
    EXPECT_EQ(pdu.getRequestId(), 123);
    EXPECT_EQ(pdu.getErrorIndex(), 0);
    pdu.setErrorIndex(1);
    EXPECT_EQ(pdu.getErrorStatus(), 2);
    EXPECT_EQ(encodeHeader(pdu), "02 01 7B 02 01 02 02 01 01");
    pdu.setRequestId(-70000);
    // -70000 is 0xFFFEEE90 in two's complement. Leading FF bytes are dropped while the next byte
    // still has its top bit set, leaving FE EE 90, three bytes.
    EXPECT_EQ(encodeHeader(pdu), "02 03 FE EE 90 02 01 02 02 01 01");
}

// A response PDU takes the trap setters but ignores them, and its getters keep reporting zero and
// null.
TEST(BasicPdu, KeepsTheDefaultsOfTheTrapFields) {
    GetResponsePdu pdu;
    pdu.setGenericTrap(3);
    pdu.setSpecificTrap(4);
    pdu.setTimeStamp(5);
    pdu.setEnterprise("1.3.6.1");
    pdu.setAgentAddress("10.0.0.1");
    EXPECT_EQ(pdu.getGenericTrap(), 0);
    EXPECT_EQ(pdu.getSpecificTrap(), 0);
    EXPECT_EQ(pdu.getTimeStamp(), 0u);
    EXPECT_EQ(pdu.getEnterprise(), nullptr);
    EXPECT_EQ(pdu.getAgentAddress(), nullptr);
}

// The address stays all ones even after a setter call, and even on a PDU that never had one set.
TEST(NotificationPdu, ItsAgentAddressIsAllOnes) {
    InformRequestPdu inform;
    TrapV2Pdu trap;
    trap.setAgentAddress("10.0.0.1");
    EXPECT_STREQ(inform.getAgentAddress(), "255.255.255.255");
    EXPECT_STREQ(trap.getAgentAddress(), "255.255.255.255");
}

// A SetRequest (0xA3) becomes a GetResponse (0xA2), and its header fields are left untouched.
TEST(BasicPdu, MakeResponseChangesOnlyTheTag) {
    SetRequestPdu pdu;
    pdu.setRequestId(9);
    pdu.setErrorStatus(1);
    pdu.makeResponse();
    EXPECT_EQ(pdu.getPduType(), 0xA2);
    EXPECT_EQ(pdu.getRequestId(), 9);
    EXPECT_EQ(pdu.getErrorStatus(), 1);
}

TEST(BasicPdu, DecodesItsHeader) {
    // The trailing 0x30 stands for the start of the varbind list. Decoding the header must stop at
    // offset 9 and leave that byte unread.
    const test::ExactBytes bytes("02 01 05 02 01 00 02 01 00 30");
    DecodeCursor cursor = bytes.cursor();
    GetResponsePdu pdu;
    pdu.decodeHeader(cursor);
    EXPECT_EQ(pdu.getRequestId(), 5);
    EXPECT_EQ(pdu.getErrorStatus(), 0);
    EXPECT_EQ(pdu.getErrorIndex(), 0);
    EXPECT_EQ(cursor.offset(), 9u);
    EXPECT_TRUE(cursor.good());
}

TEST(BasicPdu, AFieldWithAnotherTagKeepsItsValueAndTheNextReadsOn) {
    // The request-id's tag is 0x41: it keeps its value, and the error-status
    // takes the byte after 0x41 as its tag.
    const test::ExactBytes bytes("41 02 01 07 02 01 09");
    DecodeCursor cursor = bytes.cursor();
    GetResponsePdu pdu;
    pdu.setRequestId(77);
    // The request-id is set beforehand to show that a field whose tag does not match keeps its old
    // value rather than being cleared.
    pdu.decodeHeader(cursor);
    EXPECT_EQ(pdu.getRequestId(), 77);
    EXPECT_EQ(pdu.getErrorStatus(), 7);
    EXPECT_EQ(pdu.getErrorIndex(), 9);
    EXPECT_TRUE(cursor.good());
}

// The error-index is missing and the error-status is cut off after its length byte. The cursor
// goes bad, but the request-id read before the cut is kept.
TEST(BasicPdu, AHeaderCutShortMarksTheCursor) {
    const test::ExactBytes bytes("02 01 05 02 01");
    DecodeCursor cursor = bytes.cursor();
    GetResponsePdu pdu;
    pdu.decodeHeader(cursor);
    EXPECT_TRUE(cursor.bad());
    EXPECT_EQ(pdu.getRequestId(), 5);
}

TEST(GetBulkRequestPdu, CarriesNonRepeatersAndMaxRepetitionsInTheErrorFieldsPlaces) {
    GetBulkRequestPdu pdu;
    pdu.setRequestId(4242);
    pdu.setNonRepeaters(1);
    pdu.setMaxRepetitions(25);
    EXPECT_EQ(pdu.getPduType(), 0xA5);
    EXPECT_EQ(pdu.getNonRepeaters(), 1);
    EXPECT_EQ(pdu.getMaxRepetitions(), 25);
    // 4242 is 0x1092, so it needs two bytes. Non-repeaters 1 and max-repetitions 25 (0x19) sit
    // where the error-status and error-index would be.
    EXPECT_EQ(encodeHeader(pdu), "02 02 10 92 02 01 01 02 01 19");

    // A message carries it through setPdu; setPduType(0xA5) makes none.
    SnmpMessage message(kTagGetBulkRequest, 1);
    // Building the message with the bulk tag gives no PDU object. setPdu must come before any call
    // that reaches into the PDU.
    EXPECT_EQ(message.getPdu(), nullptr);
    message.setPdu(new GetBulkRequestPdu());
    message.setRequestId(7);
    message.addVarbind(makeVarbind(new SnmpOid("1.3.6.1.2.1"), nullptr));
    static_cast<GetBulkRequestPdu*>(message.getPdu())->setMaxRepetitions(10);
    // The PDU A5 16 holds 22 bytes: a 9-byte header and the 13-byte list. The one varbind 30 09
    // holds the OID 06 05 2B 06 01 02 01 and NULL 05 00. Max-repetitions 10 shows as 0A, and
    // non-repeaters keeps its default of 0.
    EXPECT_EQ(toHex(test::encodeExactly(message)),
              "30 23 02 01 01 04 06 74 75 6E 64 72 61 A5 16 02 01 07 02 01 00 02 01 0A 30 0B 30 09 06 05 2B 06 01 "
              "02 01 05 00");
    EXPECT_TRUE(isWhole(message));
}

// A trap with nothing set writes no bytes at all. The request-id and error setters have no effect
// on it.
TEST(TrapPdu, StartsWithEveryFieldAbsent) {
    TrapPdu pdu;
    EXPECT_EQ(pdu.getPduType(), 0xA4);
    EXPECT_EQ(pdu.headerSize(), 0u);
    EXPECT_EQ(encodeHeader(pdu), "");
    EXPECT_EQ(pdu.getGenericTrap(), 0);
    EXPECT_EQ(pdu.getSpecificTrap(), 0);
    EXPECT_EQ(pdu.getTimeStamp(), 0u);
    EXPECT_EQ(pdu.getEnterprise(), nullptr);
    EXPECT_EQ(pdu.getAgentAddress(), nullptr);
    pdu.setRequestId(5);
    pdu.setErrorStatus(5);
    EXPECT_EQ(pdu.getRequestId(), 0);
    EXPECT_EQ(pdu.getErrorStatus(), 0);
}

TEST(TrapPdu, WritesItsFiveFieldsInWireOrder) {
    TrapPdu pdu;
    pdu.setTimeStamp(100);
    pdu.setSpecificTrap(1);
    pdu.setGenericTrap(3);
    pdu.setGenericTrap(6);  // the second value replaces the first
    pdu.setAgentAddress("192.168.2.1");
    pdu.setEnterprise("1.3.6.1.6.3.1.1.5");
    // The setters were called out of order, but the encoding always runs enterprise OID (06),
    // agent address as IpAddress (40, C0 A8 02 01), generic and specific trap (02), then time
    // stamp as 43 01 64 (100).
    EXPECT_EQ(encodeHeader(pdu), "06 08 2B 06 01 06 03 01 01 05 40 04 C0 A8 02 01 02 01 06 02 01 01 43 01 64");
    EXPECT_STREQ(pdu.getEnterprise(), "1.3.6.1.6.3.1.1.5");
    EXPECT_STREQ(pdu.getAgentAddress(), "192.168.2.1");
    EXPECT_EQ(pdu.getGenericTrap(), 6);
    EXPECT_EQ(pdu.getSpecificTrap(), 1);
    EXPECT_EQ(pdu.getTimeStamp(), 100u);

    // This round trip must use up every byte and give back an identical header.
    const test::ExactBytes bytes(encodeHeader(pdu));
    DecodeCursor cursor = bytes.cursor();
    TrapPdu decoded;
    decoded.decodeHeader(cursor);
    EXPECT_TRUE(cursor.good());
    EXPECT_EQ(cursor.remaining(), 0u);
    EXPECT_EQ(encodeHeader(decoded), encodeHeader(pdu));
}

TEST(TrapPdu, AMissingAgentAddressPutsTheFollowingRowsOutOfStep) {
    // Enterprise, then the generic-trap INTEGER at once: the agent-addr row
    // reads 0x02 and stays absent; the generic-trap row then takes the
    // INTEGER's length byte as its tag, and so on.
    const test::ExactBytes bytes("06 03 2B 06 01 02 01 06 02 01 01 43 01 64");
    DecodeCursor cursor = bytes.cursor();
    TrapPdu pdu;
    pdu.decodeHeader(cursor);
    EXPECT_STREQ(pdu.getEnterprise(), "1.3.6.1");
    EXPECT_EQ(pdu.getAgentAddress(), nullptr);
    EXPECT_EQ(pdu.getGenericTrap(), 0);
    EXPECT_EQ(pdu.getSpecificTrap(), 0);
    EXPECT_EQ(pdu.getTimeStamp(), 0u);
    // Each row whose tag does not match uses up only that tag byte. The enterprise ends at 5, and
    // the agent address, generic, specific and time-stamp rows skip bytes 5 to 8 (02, 01, 06, 02),
    // which leaves the cursor at 9.
    EXPECT_EQ(cursor.offset(), 9u);
}

// Varbinds and their list.

Varbind* binding(const char* oid, SnmpValue* value = nullptr) { return makeVarbind(new SnmpOid(oid), value); }

// Like encodeHeader, but for any BER element, with a 4-byte 0xEE margin. The result is cut to
// where the cursor stopped.
std::string encoded(const BerElement& element, std::size_t size) {
    Bytes bytes(size + 4, 0xEE);
    std::uint8_t* cursor = bytes.data();
    element.encode(cursor);
    EXPECT_EQ(static_cast<std::size_t>(cursor - bytes.data()), size);
    bytes.resize(static_cast<std::size_t>(cursor - bytes.data()));
    return toHex(bytes);
}

TEST(Varbind, AnAbsentValueGoesOutAsNull) {
    std::unique_ptr<Varbind> varbind(binding("1.3.6.1.2.1.1.1.0"));
    // The OID content is 8 bytes (2B 06 01 02 01 01 01 00). With its 2-byte header that makes 10,
    // plus NULL's 2 gives 12 of content, and the sequence header brings the total to 14.
    EXPECT_EQ(varbind->encodedSize(), 14u);
    EXPECT_EQ(encoded(*varbind, 14), "30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");

    VarbindList list;
    list.append(varbind.release());
    EXPECT_EQ(list.encodedSize(), 16u);
    EXPECT_EQ(encoded(list, 16), "30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");

    // A Varbind with neither name nor value writes no name bytes, only the NULL.
    Varbind empty;
    EXPECT_EQ(encoded(empty, 4), "30 02 05 00");
    VarbindList none;
    EXPECT_EQ(encoded(none, 2), "30 00");
}

// A content of 126 bytes (7E) keeps the one-byte length. A content of 127 is already written as 81
// 7F, which adds one header byte, so the size goes from 128 straight to 130.
TEST(Varbind, ContentAroundTheLongLengthFormBoundary) {
    // Name 1.3 takes three bytes; a string of n bytes takes n + 2.
    const struct {
        std::size_t stringLength;
        std::size_t size;
        const char* header;
    } varbindCases[] = {{121, 128, "30 7E"}, {122, 130, "30 81 7F"}};
    for (const auto& c : varbindCases) {
        const std::string text(c.stringLength, 'v');
        Varbind varbind(new SnmpOid("1.3"), new SnmpOctetString(text.c_str()));
        EXPECT_EQ(varbind.encodedSize(), c.size);
        EXPECT_EQ(encoded(varbind, c.size).substr(0, std::string(c.header).size()), c.header);
    }
    const struct {
        std::size_t stringLength;
        std::size_t size;
        const char* header;
    } listCases[] = {{119, 128, "30 7E 30 7C"}, {120, 130, "30 81 7F 30 7D"}};
    for (const auto& c : listCases) {
        const std::string text(c.stringLength, 'l');
        VarbindList list;
        list.append(makeVarbind(new SnmpOid("1.3"), new SnmpOctetString(text.c_str())));
        EXPECT_EQ(list.encodedSize(), c.size);
        EXPECT_EQ(encoded(list, c.size).substr(0, std::string(c.header).size()), c.header);
    }
}

// Walks the chain from getHead through getNext and joins the names with spaces, so a test can
// check both order and linkage in one string.
std::string names(const VarbindList& list) {
    std::string text;
    for (const Varbind* v = list.getHead(); v != nullptr; v = v->getNext()) {
        if (!text.empty()) text += " ";
        text += v->getName()->toText();
    }
    return text;
}

TEST(VarbindList, AppendsBindingsAndWholeChains) {
    VarbindList list;
    Varbind* first = binding("1.1");
    // Appending to an empty list returns the binding that became the head. Later appends return
    // nullptr, and appending nullptr adds nothing.
    EXPECT_EQ(list.append(first), first);
    EXPECT_EQ(list.append(binding("1.2")), nullptr);
    list.append(binding("1.3"));
    list.append(nullptr);
    list.append(binding("1.4"));
    EXPECT_EQ(names(list), "1.1 1.2 1.3 1.4");

    VarbindList chain;
    chain.append(binding("2.5"));
    chain.append(binding("2.6"));
    // replaceHead(nullptr) hands back chain's former head, and appending it moves the whole chain
    // onto this list.
    list.append(chain.replaceHead(nullptr));
    EXPECT_EQ(names(list), "1.1 1.2 1.3 1.4 2.5 2.6");
    EXPECT_EQ(list.count(), 6);
    list.append(binding("2.7"));  // appending after a chain goes to its end
    EXPECT_EQ(names(list), "1.1 1.2 1.3 1.4 2.5 2.6 2.7");
    // at() counts from 1, so at(5) is the fifth binding, and both 0 and a position past the
    // seventh give nullptr.
    EXPECT_STREQ(list.at(5)->getName()->toText(), "2.5");
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_EQ(list.at(8), nullptr);
}

TEST(VarbindList, PutsTwoBindingsInFront) {
    VarbindList empty;
    EXPECT_EQ(empty.replaceHead(binding("1.1")), nullptr);
    empty.append(binding("1.2"));
    EXPECT_EQ(names(empty), "1.1 1.2");

    VarbindList list;
    list.append(binding("2.1"));
    list.append(binding("2.2"));
    // replaceHead returns the old chain detached. Appending it after 1.2 puts the two new bindings
    // in front of the old ones.
    Varbind* former = list.replaceHead(binding("1.1"));
    list.append(binding("1.2"));
    list.append(former);
    EXPECT_EQ(names(list), "1.1 1.2 2.1 2.2");
    list.append(binding("2.3"));
    EXPECT_EQ(names(list), "1.1 1.2 2.1 2.2 2.3");
}

TEST(VarbindList, DestroyingTheListFreesEveryBindingWithItsNameAndValue) {
    // alive is a static count of live CountingValue objects, so it is reset before counting.
    CountingValue::alive = 0;
    {
        VarbindList list;
        for (int i = 0; i < 3; ++i) list.append(makeVarbind(new CountingValue(), new CountingValue()));
        // Three bindings, each owning a name and a value, make 6. Destroying the list must bring
        // the count back to 0.
        EXPECT_EQ(CountingValue::alive, 6);
    }
    EXPECT_EQ(CountingValue::alive, 0);
}

TEST(Varbind, ReplacingANameOrValueFreesTheOneBefore) {
    CountingValue::alive = 0;
    {
        Varbind varbind;
        varbind.setName(new CountingValue());
        varbind.setValue(new CountingValue());
        varbind.setValue(new CountingValue());
        SnmpValue* kept = varbind.getValue();
        varbind.setValue(kept);  // the same object again is kept, not freed
        EXPECT_EQ(varbind.getValue(), kept);
        // Two remain alive: the name and the value set last. The value it replaced was freed, and
        // passing the same pointer again did not free it.
        EXPECT_EQ(CountingValue::alive, 2);
    }
    EXPECT_EQ(CountingValue::alive, 0);
}

}  // namespace
}  // namespace quillow
