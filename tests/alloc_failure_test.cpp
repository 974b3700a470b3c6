// SPDX-License-Identifier: MIT
// Allocation failure, one allocation at a time: for n = 1, 2, 3, ... the n-th
// allocation of an operation fails (only that one, and in a second round that
// one and every one after it), until the operation runs through without
// meeting a failure. After every step nothing may have crashed or leaked,
// and the result must be whole or absent: a decoded datagram is the full
// message or none, and a message built under failure still encodes to
// exactly its encodedSize with every length matching its content.
//
// This file replaces the global operator new and delete, all forms (through
// alloc_injector_operators.h), so it is a test program of its own. Only the
// code between arm() and disarm() is counted; the test's own bookkeeping
// stays outside.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "alloc_failure_loop.h"
#include "alloc_injector_operators.h"
#include "ber/arena.h"
#include "client/engine.h"
#include "message/message.h"
#include "message/parser.h"
#include "message/v3.h"
#include "support/bytes.h"
#include "support/messages.h"
#include "support/peer.h"
#include "support/v3_agent.h"
#include "support/wire.h"
#include "tools/trapd_format.h"
#include "trapd/receiver.h"
#include "values/numbers.h"
#include "values/oid.h"
#include "values/strings.h"

namespace quillow {
namespace {

using test::arm;
using test::Bytes;
using test::describe;
using test::disarm;
using test::hex;
using test::injector;
using test::toHex;
namespace w = wire;

// A decoded message's objects are pieces of its arena's blocks (when the
// library is built with QUILLOW_POOL). Each piece is refused in turn as well,
// counted among the allocations like the blocks themselves, so that every
// object's allocation fails here as it does without the arena.
const bool kArenaPiecesFail = [] {
    detail::setArenaRefusal([] { return test::failsNow(false); });
    return true;
}();

// Calls every accessor a reader of a message has, and reads every text it
// answers to its end, without allocating anything itself. Texts may be null
// while allocations fail; a reader must be able to cope with that, never
// with a crash.
std::size_t touchEveryAccessor(const SnmpMessage& message) {
    std::size_t sum = 0;
    auto read = [&sum](const char* text) {
        if (text != nullptr) sum += std::strlen(text);
    };
    try {
        sum += static_cast<std::size_t>(message.getVersion());
    } catch (int) {
    }
    read(message.getCommunity());
    sum += message.getPduType();
    sum += static_cast<std::size_t>(message.getRequestId() + message.getErrorStatus() + message.getErrorIndex());
    sum += static_cast<std::size_t>(message.getGenericTrap() + message.getSpecificTrap());
    sum += message.getTimeStamp();
    read(message.getAgentAddress());
    read(message.getEnterprise());
    const std::int32_t count = message.getVarbindCount();
    for (std::int32_t i = 0; i <= count + 1; ++i) {
        read(message.getOidText(i));
        read(message.getValueTypeName(i));
        read(message.getValueText(i));
    }
    sum += message.encodedSize();
    return sum;
}

// Checks that every constructed element's content is exactly the sum of its
// children, down to the values, and that the element fills the bytes.
void expectLengthsMatchContent(const Bytes& bytes, std::size_t begin, std::size_t end, const std::string& where) {
    std::size_t at = begin;
    while (at < end) {
        const std::uint8_t tag = bytes[at++];
        ASSERT_LT(at, end) << where << ": no length after tag at " << at - 1;
        std::size_t length = bytes[at++];
        if (length & 0x80) {
            const std::size_t k = length & 0x7F;
            ASSERT_TRUE(k >= 1 && k <= 4 && at + k <= end) << where << ": bad length field at " << at - 1;
            length = 0;
            for (std::size_t i = 0; i < k; ++i) length = (length << 8) | bytes[at++];
        }
        ASSERT_LE(at + length, end) << where << ": element at " << at << " runs past its container";
        const bool constructed = tag == 0x30 || (tag >= 0xA0 && tag <= 0xA7);
        if (constructed) expectLengthsMatchContent(bytes, at, at + length, where);
        at += length;
    }
    EXPECT_EQ(at, end) << where;
}

// One step of a decode: the datagram sits in a heap block of exactly its size
// before the injector is armed, so only the decoder's own allocations count.
TEST(AllocationFailure, DecodingGivesTheWholeMessageOrNone) {
    const std::vector<std::pair<const char*, Bytes>> datagrams = {
        {"response with a binding of every value type",
         w::message(
             1, "harbour", 0xA2, w::basicHeader(77, 0, 0),
             {
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0}), w::integer(-129)),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), w::octets("core-switch")),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 2, 0}), w::oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10})),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 4, 20, 1, 1}), w::element(0x40, hex("0A 00 00 01"))),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}), w::element(0x41, hex("00 FF FF FF FF"))),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 5, 1}), w::element(0x42, hex("00 FF"))),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, hex("64"))),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 1}), w::element(0x46, hex("01 00 00 00 05"))),
                 w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 1}), w::element(0x44, hex("61 01 62"))),
                 w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 2}), hex("05 00")),
                 w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 3}), hex("80 00")),
                 w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 4}), hex("81 00")),
                 w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 5}), hex("82 00")),
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1}), w::element(0x04, hex("00 1A 2B 3C 4D 5E"))),
             })},
        // The tag 0x4F is consumed in the community's place, which leaves the
        // default community in the message.
        {"response that keeps the default community",
         w::element(0x30, w::concat({w::integer(0),
                                     {0x4F},
                                     w::element(0xA2, w::concat({w::basicHeader(77, 0, 0),
                                                                 w::element(0x30, w::varbind(w::oid({1, 3, 6, 1}),
                                                                                             hex("43 01 64")))}))}))},
        {"version 1 trap",
         w::message(0, "harbour", 0xA4,
                    w::trapHeader(w::oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10}), hex("C0 A8 02 01"), 6, 17, 4200),
                    {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 3}), w::integer(3)),
                     w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 3}), w::octets("eth2"))})},
        // Sixty bindings take three blocks of the arena, so that its later
        // blocks are failed too.
        {"response of sixty NULL bindings", [] {
             std::vector<Bytes> bindings;
             for (std::uint32_t i = 0; i < 60; ++i) {
                 bindings.push_back(w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, i}), hex("05 00")));
             }
             return w::message(1, "harbour", 0xA2, w::basicHeader(77, 0, 0), bindings);
         }()},
    };

    for (const auto& [name, datagram] : datagrams) {
        std::unique_ptr<SnmpMessage> reference = test::ExactBytes(datagram).parse();
        ASSERT_NE(reference, nullptr) << name;
        EXPECT_TRUE(isWhole(*reference)) << name;
        const auto bindings = static_cast<std::size_t>(reference->getVarbindCount());
        const std::string expected = describe(*reference);
        const Bytes expectedEncoding = test::encodeExactly(*reference);
        reference.reset();

        // The datagram sits in a block of exactly its size before the
        // injector is armed, so only the decoder's own allocations count.
        const test::ExactBytes exact(datagram);
        std::size_t refused = 0;
        const std::size_t failures = test::forEachAllocationFailure<std::unique_ptr<SnmpMessage>>(
            name,
            [&exact] {
                std::unique_ptr<SnmpMessage> message = exact.parse();
                if (message != nullptr) touchEveryAccessor(*message);
                return message;
            },
            [&](const std::string& step, std::unique_ptr<SnmpMessage>& message, bool met) {
                if (message != nullptr) {
                    EXPECT_EQ(describe(*message), expected) << step;
                    EXPECT_TRUE(isWhole(*message)) << step;
                    EXPECT_EQ(toHex(test::encodeExactly(*message)), toHex(expectedEncoding)) << step;
                } else {
                    EXPECT_TRUE(met) << step << ": refused without any failure";
                    ++refused;
                }
            });
        // The loop really failed allocations, and some of them refused the
        // datagram; otherwise it proved nothing. The message, its PDU, and
        // every binding with its name and its value are allocated each
        // where the injector can fail them, however the library takes its
        // memory, and each allocation fails once alone and once with all
        // after it.
        EXPECT_GE(failures, 2 * (2 + 3 * bindings)) << name;
        EXPECT_GT(refused, 0u) << name;
    }
}

// A v3 ScopedPDU's PDU becomes a message whole or not at all. The views that
// come before it allocate nothing: with every allocation failing they still
// read the bytes.
TEST(AllocationFailure, DecodingAV3ScopedPduGivesTheWholeMessageOrNone) {
    std::vector<Bytes> everyValue = {
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, hex("64"))),
        w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 4})),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0}), w::integer(-129)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), w::octets("core-switch rack seven, second row")),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 4, 20, 1, 1}), w::element(0x40, hex("0A 00 00 01"))),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}), w::element(0x41, hex("00 FF FF FF FF"))),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 1}), w::element(0x46, hex("01 00 00 00 05"))),
        w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 2}), hex("05 00")),
    };
    const std::vector<std::pair<const char*, Bytes>> scopedPdus = {
        {"v3 trap",
         w::scopedPdu(w::octets("engine"), w::octets(""), w::pdu(0xA7, w::basicHeader(77, 0, 0), everyValue))},
        {"v3 inform", w::scopedPdu(w::octets(""), w::octets(std::string(200, 'c')),
                                   w::pdu(0xA6, w::basicHeader(0x01000000, 0, 0), everyValue))},
        {"v3 report",
         w::scopedPdu(w::octets("engine"), w::octets(""),
                      w::pdu(0xA8, w::basicHeader(5, 0, 0),
                             {w::varbind(w::oid({1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0}), w::element(0x41, hex("07")))}))},
    };
    for (const auto& [name, scoped] : scopedPdus) {
        const test::ExactBytes exact(scoped);
        ScopedPduView view;
        arm(1, true);
        const bool read = decodeScopedPdu(exact.data(), exact.size(), view);
        disarm();
        ASSERT_TRUE(read) << name;
        EXPECT_FALSE(injector.metFailure) << name << ": the view allocated";

        std::unique_ptr<SnmpMessage> reference = decodeV3Pdu(view);
        ASSERT_NE(reference, nullptr) << name;
        EXPECT_TRUE(isWhole(*reference)) << name;
        const auto bindings = static_cast<std::size_t>(reference->getVarbindCount());
        const std::string expected = describe(*reference);
        reference.reset();

        std::size_t refused = 0;
        const std::size_t failures = test::forEachAllocationFailure<std::unique_ptr<SnmpMessage>>(
            name,
            [&view] {
                std::unique_ptr<SnmpMessage> message = decodeV3Pdu(view);
                if (message != nullptr) touchEveryAccessor(*message);
                return message;
            },
            [&](const std::string& step, std::unique_ptr<SnmpMessage>& message, bool met) {
                if (message != nullptr) {
                    EXPECT_EQ(describe(*message), expected) << step;
                    EXPECT_TRUE(isWhole(*message)) << step;
                } else {
                    EXPECT_TRUE(met) << step << ": refused without any failure";
                    ++refused;
                }
            });
        EXPECT_GE(failures, 2 * (2 + 3 * bindings)) << name;
        EXPECT_GT(refused, 0u) << name;
    }
}

// A v3 datagram is read into its view with every allocation failing.
TEST(AllocationFailure, TheV3ViewAllocatesNothing) {
    const test::ExactBytes datagram(w::v3Message(w::V3Parts()));
    V3MessageView view;
    arm(1, true);
    const bool read = decodeV3Message(datagram.data(), datagram.size(), view);
    disarm();
    EXPECT_TRUE(read);
    EXPECT_FALSE(injector.metFailure);
    EXPECT_EQ(view.msgId, 0x12345678);
}

// A decoded message's memory is all given back once the last of its parts is
// deleted, in whatever order, and not before: here a binding taken out of
// the message outlives it.
TEST(AllocationFailure, ADecodedMessageGivesItsMemoryBackWithItsLastPart) {
    const test::ExactBytes datagram(
        w::message(1, "harbour", 0xA2, w::basicHeader(77, 0, 0),
                   {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("core-switch")),
                    w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, hex("64")))}));
    const long liveBefore = injector.live;
    std::unique_ptr<SnmpMessage> message = datagram.parse();
    ASSERT_NE(message, nullptr);
    std::unique_ptr<Varbind> first(message->getVarbinds()->replaceHead(nullptr));
    message->getVarbinds()->replaceHead(first->getNext());
    message.reset();
    EXPECT_GT(injector.live, liveBefore);
    EXPECT_STREQ(first->getName()->toText(), "1.3.6.1.2.1.1.5.0");
    EXPECT_STREQ(first->getValue()->toText(), "core-switch");
    first.reset();
    EXPECT_EQ(injector.live, liveBefore);
}

// Builds a message as a caller does, every allocation checked, and encodes
// it into a buffer of exactly its encodedSize (plus a guard byte that must
// stay untouched).
struct Built {
    std::unique_ptr<SnmpMessage> message;
    // A binding or one of its values could not be made.
    bool lostBinding = false;
    std::unique_ptr<std::uint8_t[]> encoding;
    std::size_t size = 0;
};

// Adds a binding as a careful caller does, and notes in `lost` when a value
// that was meant to be there, or the binding itself, could not be made: such
// a loss looks like a deliberate choice to the message (a request's values
// go out as NULL anyway), so only the caller can know of it.
void addBinding(SnmpMessage& message, const char* name, SnmpValue* value, bool meant, bool& lost) {
    if (meant && value == nullptr) lost = true;
    Varbind* binding = makeVarbind(new (std::nothrow) SnmpOid(name), value);
    if (binding == nullptr) lost = true;
    message.addVarbind(binding);
}

// A value of a class that has no constructor from a number (Counter, Gauge,
// Counter64, Opaque), decoded from its element.
// It runs while the injector is armed, so it reads the element where it
// stands instead of copying it into a block of its own, which would count.
SnmpValue* decoded(const Bytes& element) {
    DecodeCursor cursor(element.data(), element.size());
    cursor.readByte();
    return decodeValue(element[0], cursor);
}

struct Recipe {
    const char* name;
    std::uint32_t pduType;
    std::int32_t version;
    Bytes expected;
    const char* community = "harbour";
};

const Bytes kCounter = hex("41 05 00 FF FF FF FF");
const Bytes kGauge = hex("42 02 00 FF");
const Bytes kCounter64 = hex("46 05 01 00 00 00 05");
const Bytes kOpaque = hex("44 03 61 01 62");

void addEveryKindOfBinding(SnmpMessage& message, bool& lost) {
    addBinding(message, "1.3.6.1.2.1.1.1.0", nullptr, false, lost);
    addBinding(message, "1.3.6.1.2.1.1.7.0", new (std::nothrow) SnmpInteger(-129), true, lost);
    addBinding(message, "1.3.6.1.2.1.1.5.0", new (std::nothrow) SnmpOctetString("core-switch"), true, lost);
    addBinding(message, "1.3.6.1.2.1.1.2.0", new (std::nothrow) SnmpOid("1.3.6.1.4.1.8072.3.2.10"), true, lost);
    addBinding(message, "1.3.6.1.2.1.4.20.1.1", new (std::nothrow) SnmpIpAddress("10.0.0.1"), true, lost);
    addBinding(message, "1.3.6.1.2.1.1.3.0", new (std::nothrow) SnmpTimeTicks(200), true, lost);
    addBinding(message, "1.3.6.1.2.1.2.2.1.10.1", decoded(kCounter), true, lost);
    addBinding(message, "1.3.6.1.2.1.2.2.1.5.1", decoded(kGauge), true, lost);
    addBinding(message, "1.3.6.1.2.1.31.1.1.1.6.1", decoded(kCounter64), true, lost);
    addBinding(message, "1.3.6.1.4.1.2021.1", decoded(kOpaque), true, lost);
}

std::vector<Bytes> everyKindOfBindingOnTheWire() {
    return {
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), hex("05 00")),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0}), w::integer(-129)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("core-switch")),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 2, 0}), w::oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10})),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 4, 20, 1, 1}), w::element(0x40, hex("0A 00 00 01"))),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, w::unsignedContent(200))),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}), kCounter),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 5, 1}), kGauge),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 1}), kCounter64),
        w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 1}), kOpaque),
    };
}

Built build(const Recipe& recipe) {
    Built built;
    built.message.reset(new (std::nothrow) SnmpMessage(recipe.pduType, recipe.version));
    if (built.message == nullptr) return built;
    SnmpMessage& message = *built.message;
    message.setCommunity(recipe.community);
    message.setRequestId(123);
    message.setErrorStatus(2);
    message.setErrorIndex(1);
    message.setEnterprise("1.3.6.1.4.1.8072.3.2.10");
    message.setAgentAddress("192.168.2.1");
    message.setGenericTrap(6);
    message.setSpecificTrap(17);
    message.setTimeStamp(4200);
    addEveryKindOfBinding(message, built.lostBinding);
    message.buildV2TrapVarbinds(4200, "1.3.6.1.4.1.8072.4", 6, 3);

    built.size = message.encodedSize();
    built.encoding.reset(new (std::nothrow) std::uint8_t[built.size + 1]);
    if (built.encoding == nullptr) return built;
    built.encoding[built.size] = 0xEE;
    std::uint8_t* cursor = built.encoding.get();
    message.encode(cursor);
    return built;
}

const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> all = {
        {"GetRequest", 0xA0, 0,
         w::message(0, "harbour", 0xA0, w::basicHeader(123, 2, 1), everyKindOfBindingOnTheWire())},
        {"SetRequest v2c", 0xA3, 1,
         w::message(1, "harbour", 0xA3, w::basicHeader(123, 2, 1), everyKindOfBindingOnTheWire())},
        // A community too long to be held inside its value takes a buffer,
        // whose failure must leave the message without a community rather
        // than with an empty one.
        {"GetRequest with a long community", 0xA0, 0,
         w::message(0, "community-of-the-harbour-office", 0xA0, w::basicHeader(123, 2, 1),
                    everyKindOfBindingOnTheWire()),
         "community-of-the-harbour-office"},
        {"version 1 trap", 0xA4, 0,
         w::message(0, "harbour", 0xA4,
                    w::trapHeader(w::oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10}), hex("C0 A8 02 01"), 6, 17, 4200),
                    everyKindOfBindingOnTheWire())},
        {"version 2 trap", 0xA7, 1, [] {
             std::vector<Bytes> bindings = {
                 w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, w::unsignedContent(4200))),
                 w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 4, 1, 8072, 4, 0, 3})),
             };
             for (const Bytes& b : everyKindOfBindingOnTheWire()) bindings.push_back(b);
             return w::message(1, "harbour", 0xA7, w::basicHeader(123, 2, 1), bindings);
         }()},
    };
    return all;
}

TEST(AllocationFailure, BuildingAndEncodingStayWholeUnderFailure) {
    for (const Recipe& recipe : recipes()) {
        const std::size_t failures = test::forEachAllocationFailure<Built>(
            recipe.name,
            [&recipe] {
                Built built = build(recipe);
                if (built.message != nullptr) touchEveryAccessor(*built.message);
                return built;
            },
            [&recipe](const std::string& step, Built& built, bool met) {
                if (built.encoding == nullptr) {
                    EXPECT_TRUE(met) << step << ": no encoding without any failure";
                    return;
                }
                EXPECT_EQ(built.encoding[built.size], 0xEE) << step << ": encode wrote past encodedSize";
                const Bytes bytes(built.encoding.get(), built.encoding.get() + built.size);
                expectLengthsMatchContent(bytes, 0, bytes.size(), step);
                // Whatever was left out, the bytes are a datagram like any
                // other to the decoder.
                test::ExactBytes(bytes).parse();
                // isWhole sees every part that a failed allocation took from
                // the message itself: when it says whole, and the caller made
                // every binding, the bytes are the ones meant.
                const bool whole = isWhole(*built.message);
                if (!met) {
                    EXPECT_TRUE(whole) << step;
                }
                if (whole && !built.lostBinding) {
                    EXPECT_EQ(toHex(bytes), toHex(recipe.expected)) << step;
                }
            });
        EXPECT_GT(failures, 40u) << recipe.name;
    }
}

// One request through the client engine, from add() to next(), with the
// test playing the agent (its own work is not counted): what the engine
// hands back is the whole answer or a result that says what went wrong, and
// the engine, once gone, leaves nothing behind.
struct EngineRun {
    bool added = false;
    std::optional<client::Result> result;
    std::size_t results = 0;
};

TEST(AllocationFailure, TheClientEngineCompletesEveryRequestOnce) {
    test::Peer agent;
    ASSERT_NE(agent.port(), 0);
    const std::string target = "127.0.0.1:" + std::to_string(agent.port());
    for (const client::Operation operation : {client::Operation::Get, client::Operation::Walk}) {
        const bool walk = operation == client::Operation::Walk;
        const std::size_t failures = test::forEachAllocationFailure<EngineRun>(
            walk ? "client walk" : "client get",
            [&] {
                EngineRun run;
                client::Engine engine;
                test::suspend();
                client::Request request;
                request.target = target;
                request.operation = operation;
                request.oids = {walk ? "1.3.6.1.2.1.1" : "1.3.6.1.2.1.1.5.0"};
                // A reply lost to a failed allocation waits this out. A
                // datagram may take a while to arrive (under wine, on a busy
                // machine), so a request is sent again before it counts as
                // lost: the agent answers every copy, and the first answer
                // taken wins.
                request.timeoutMs = 50;
                request.retries = 2;
                test::resume();
                run.added = engine.add(std::move(request)) != 0;
                // The agent answers each request it gets: the walk's first
                // step with an object of the subtree, every other with one
                // past it. The engine waits a millisecond at most in each
                // round rather than spin, which would starve the agent's
                // side of the machine (and, under wine, its server).
                while (engine.perform(1) > 0) {
                    test::suspend();
                    Bytes datagram;
                    test::PeerAddress from;
                    if (agent.receive(datagram, from, 0)) {
                        const wire::Request r = wire::readRequest(datagram);
                        const bool first = r.ok && r.names.at(0) == w::oid({1, 3, 6, 1, 2, 1, 1});
                        const Bytes name =
                            walk && !first ? w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0}) : w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0});
                        if (r.ok) {
                            agent.sendTo(
                                from,
                                w::message(r.version, "public", 0xA2,
                                           w::concat({w::element(0x02, r.requestId), w::integer(0), w::integer(0)}),
                                           {w::varbind(name, w::octets("core-7"))}));
                        }
                    }
                    test::resume();
                }
                while (std::optional<client::Result> r = engine.next()) {
                    run.result = std::move(r);
                    ++run.results;
                }
                return run;
            },
            [](const std::string& step, EngineRun& run, bool met) {
                if (!run.added) {
                    EXPECT_TRUE(met) << step << ": not added without any failure";
                    EXPECT_EQ(run.results, 0u) << step;
                    return;
                }
                ASSERT_EQ(run.results, 1u) << step << ": a request must complete exactly once";
                const client::Result& r = *run.result;
                if (!met) {
                    EXPECT_EQ(r.status, client::Status::Ok) << step;
                }
                // A reply lost to a failed allocation ends in a timeout.
                if (r.status == client::Status::OutOfMemory || r.status == client::Status::Timeout) {
                    EXPECT_TRUE(met) << step << ": " << client::statusName(r.status);
                    return;
                }
                ASSERT_EQ(r.status, client::Status::Ok) << step << ": " << client::statusName(r.status);
                ASSERT_EQ(r.bindings.size(), 1u) << step;
                EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.5.0") << step;
                EXPECT_EQ(r.bindings[0].text, "core-7") << step;
            },
            test::ThrowingNew::Allowed);
        EXPECT_GT(failures, 40u);
    }
}

// One SNMPv3 Get, authenticated and encrypted, from discovery to the
// result, with the test playing the agent: under every failure the request
// completes once, with the whole answer or the reason it has none.
TEST(AllocationFailure, AnSnmpv3GetWithDiscoveryCompletesOnce) {
    test::suspend();
    test::V3Agent agent(std::string("\x80\x00\x1f\x88\x04quillow", 12), 3, 500, "ops", security::AuthProtocol::Sha1,
                        "auth-pass-phrase", security::PrivProtocol::Aes128, "priv-pass-phrase");
    test::resume();
    ASSERT_NE(agent.port(), 0);
    const std::size_t failures = test::forEachAllocationFailure<EngineRun>(
        "client v3 get",
        [&] {
            EngineRun run;
            client::Engine engine;
            test::suspend();
            client::Request request;
            request.target = agent.target();
            request.version = client::Version::V3;
            request.oids = {"1.3.6.1.2.1.1.5.0"};
            request.timeoutMs = 50;
            request.retries = 2;
            auto& v3 = ownV3Settings(request);
            v3.user = "ops";
            v3.level = client::SecurityLevel::AuthPriv;
            v3.authProtocol = security::AuthProtocol::Sha1;
            v3.authPassword = "auth-pass-phrase";
            v3.privProtocol = security::PrivProtocol::Aes128;
            v3.privPassword = "priv-pass-phrase";
            test::resume();
            run.added = engine.add(std::move(request)) != 0;
            while (engine.perform(1) > 0) {
                test::suspend();
                test::V3Incoming in;
                if (agent.receive(in, 0)) {
                    if (in.engineId.empty()) {
                        agent.answerDiscovery(in);
                    } else if (in.readable) {
                        agent.respond(in, {w::octets("core-7")});
                    }
                }
                test::resume();
            }
            while (std::optional<client::Result> r = engine.next()) {
                run.result = std::move(r);
                ++run.results;
            }
            return run;
        },
        [](const std::string& step, EngineRun& run, bool met) {
            if (!run.added) {
                EXPECT_TRUE(met) << step << ": not added without any failure";
                return;
            }
            ASSERT_EQ(run.results, 1u) << step << ": a request must complete exactly once";
            const client::Result& r = *run.result;
            if (r.status == client::Status::OutOfMemory || r.status == client::Status::Timeout) {
                EXPECT_TRUE(met) << step << ": " << client::statusName(r.status);
                return;
            }
            ASSERT_EQ(r.status, client::Status::Ok) << step << ": " << client::statusName(r.status);
            ASSERT_EQ(r.bindings.size(), 1u) << step;
            EXPECT_EQ(r.bindings[0].text, "core-7") << step;
        },
        test::ThrowingNew::Allowed);
    EXPECT_GT(failures, 40u);
}

// Runs `f` with no allocation counted, in a run that may or may not be
// armed, and leaves the injector as it found it.
template <typename F>
void uncounted(F f) {
    const bool armed = test::injector.armed;
    test::suspend();
    f();
    if (armed) test::resume();
}

// What the receiver of quillow-trapd made of one datagram under failure.
struct ReceiverRun {
    std::unique_ptr<trapd::Receiver> receiver;
    trapd::Verdict verdict = trapd::Verdict::NoMemory;
    trapd::Notification notification;
    std::vector<Bytes> replies;
};

class KeepingReplier : public trapd::Replier {
public:
    explicit KeepingReplier(std::vector<Bytes>& into) : into_(into) {}
    // Plays the sender's side, outside the failures: it keeps the copy.
    bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint&) override {
        uncounted([&] { into_.emplace_back(bytes, bytes + size); });
        return true;
    }

private:
    std::vector<Bytes>& into_;
};

// Handling one notification, failing each allocation in turn: the datagram
// is counted exactly once; a notification handed on is the whole one; an
// acknowledgement, when one went out, is the whole Response; and a failure
// is never handed on as a notification.
TEST(AllocationFailure, TheTrapReceiverHandsOnAWholeNotificationOrNone) {
    const std::vector<Bytes> bindings = {
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 4200)),
        w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 4})),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 7}), w::octets("uplink to the harbour core, port 7"))};
    const Bytes inform = w::message(1, "harbour", 0xA6, w::basicHeader(4242, 0, 0), bindings);
    const std::string response = toHex(w::message(1, "harbour", 0xA2, w::basicHeader(4242, 0, 0), bindings));
    const Bytes v1 = w::message(0, "harbour", 0xA4,
                                w::trapHeader(w::oid({1, 3, 6, 1, 4, 1, 32473, 2, 3}), {192, 168, 2, 1}, 6, 17, 987654),
                                {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("core-7"))});
    trapd::Access access;
    access.addCommunity("harbour");
    sockets::Endpoint from;
    from.family = sockets::Family::IPv4;
    from.address[0] = 127;
    from.address[3] = 1;
    from.port = 40000;
    for (const Bytes* datagram : {&inform, &v1}) {
        const bool isInform = datagram == &inform;
        trapd::Counters counters;
        auto handleOnce = [&]() {
            ReceiverRun run;
            trapd::ReceiverOptions options;
            options.batchSize = 1;
            options.datagramSize = 1;
            // The receiver is made once when the program starts: only the
            // handling of the datagram is under failure here.
            uncounted([&] {
                run.receiver.reset(new trapd::Receiver(access, counters, options));
                run.replies.reserve(1);
            });
            KeepingReplier replier(run.replies);
            run.verdict = run.receiver->handle(datagram->data(), datagram->size(), from, trapd::Stamp(), replier,
                                               run.notification);
            return run;
        };
        // The reference, without failure.
        ReceiverRun reference = handleOnce();
        ASSERT_EQ(reference.verdict, trapd::Verdict::Accepted);
        ASSERT_EQ(reference.replies.size(), isInform ? 1u : 0u);
        std::string referenceLine;
        tools::appendJsonLine(referenceLine, reference.notification);
        reference = ReceiverRun();

        std::uint64_t before = trapd::read(counters.received);
        const std::size_t failures = test::forEachAllocationFailure<ReceiverRun>(
            isInform ? "receiver, inform" : "receiver, v1 trap", handleOnce,
            [&](const std::string& step, ReceiverRun& run, bool met) {
                EXPECT_EQ(trapd::read(counters.received), before + 1) << step;
                before = trapd::read(counters.received);
                for (const Bytes& reply : run.replies) {
                    EXPECT_EQ(toHex(reply), response) << step;
                }
                if (run.verdict != trapd::Verdict::Accepted) {
                    EXPECT_TRUE(met) << step << ": dropped without any failure";
                    EXPECT_TRUE(run.verdict == trapd::Verdict::NoMemory || run.verdict == trapd::Verdict::Undecodable)
                        << step << ": dropped for another reason";
                    return;
                }
                std::string line;
                tools::appendJsonLine(line, run.notification);
                EXPECT_EQ(line, referenceLine) << step;
                EXPECT_EQ(run.replies.size(), isInform ? 1u : 0u) << step;
            },
            test::ThrowingNew::Allowed);
        EXPECT_GT(failures, 10u);
    }
}

// The injector's own paths: over-aligned blocks are aligned and returned.
TEST(AllocationFailure, TheInjectorAlignsAndReturnsOverAlignedBlocks) {
    struct alignas(64) Wide {
        std::uint8_t bytes[64];
    };
    const long liveBefore = injector.live;
    {
        std::unique_ptr<Wide> one(new Wide());
        std::unique_ptr<Wide[]> some(new Wide[3]);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one.get()) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(some.get()) % 64, 0u);
        EXPECT_EQ(injector.live, liveBefore + 2);
    }
    EXPECT_EQ(injector.live, liveBefore);
}

// Where the allocation below lands; since it escapes, the compiler may not
// leave the allocation out.
int* volatile escaped = nullptr;

// The guard itself: a throwing operator new reached while armed is seen.
TEST(AllocationFailure, TheInjectorSeesAThrowingNew) {
    arm(1, false);
    bool threw = false;
    try {
        escaped = new int(5);
        delete escaped;
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    disarm();
    EXPECT_TRUE(threw);
    EXPECT_EQ(injector.throwingCalls, 1u);
    EXPECT_TRUE(injector.metFailure);
}

}  // namespace
}  // namespace quillow
