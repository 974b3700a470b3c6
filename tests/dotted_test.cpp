// SPDX-License-Identifier: MIT
// The strict readers of typed text (values/strict.h): each row a text and
// what it must read as, or that it is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "values/oid.h"
#include "values/strict.h"

namespace quillow {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

TEST(StrictText, ReadsUnsignedNumbersWithinTheBoundsGiven) {
    const struct {
        std::string text;
        std::uint64_t low;
        std::uint64_t high;
        bool ok;
        std::uint64_t value;
    } cases[] = {
        {"0", 0, 10, true, 0},
        {"161", 1, 65535, true, 161},
        {"007", 0, 10, true, 7},
        {"65535", 1, 65535, true, 65535},
        {"65536", 1, 65535, false, 0},
        {"0", 1, 65535, false, 0},
        {"18446744073709551615", 0, kU64Max, true, kU64Max},
        // One past 2^64 - 1, and far past it: refused, never wrapped.
        {"18446744073709551616", 0, kU64Max, false, 0},
        {"99999999999999999999999", 0, kU64Max, false, 0},
        {"000000000000000000000000042", 0, kU64Max, true, 42},
        {"", 0, 10, false, 0},
        {"-1", 0, 10, false, 0},
        {"+1", 0, 10, false, 0},
        {" 1", 0, 10, false, 0},
        {"1 ", 0, 10, false, 0},
        {"1.0", 0, 10, false, 0},
        {"0x10", 0, 100, false, 0},
        {"1e3", 0, 10000, false, 0},
        {std::string("1\0"
                     "2",
                     3),
         0, 100, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint64_t value = 12345;
        EXPECT_EQ(readUnsigned(c.text, c.low, c.high, value), c.ok);
        // A refused text leaves the value as it was.
        EXPECT_EQ(value, c.ok ? c.value : 12345u);
    }
}

TEST(StrictText, ReadsSignedNumbersWithinTheBoundsGiven) {
    const struct {
        const char* text;
        std::int64_t low;
        std::int64_t high;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {"-2147483648", -2147483648LL, 2147483647, true, -2147483648LL},
        {"2147483647", -2147483648LL, 2147483647, true, 2147483647},
        {"-2147483649", -2147483648LL, 2147483647, false, 0},
        {"2147483648", -2147483648LL, 2147483647, false, 0},
        {"-0", -5, 5, true, 0},
        {"-9223372036854775808", kI64Min, kI64Max, true, kI64Min},
        {"9223372036854775807", kI64Min, kI64Max, true, kI64Max},
        {"-9223372036854775809", kI64Min, kI64Max, false, 0},
        {"9223372036854775808", kI64Min, kI64Max, false, 0},
        {"-18446744073709551616", kI64Min, kI64Max, false, 0},
        {"-1", 0, 10, false, 0},
        {"-", -5, 5, false, 0},
        {"--1", -5, 5, false, 0},
        {"+1", -5, 5, false, 0},
        {"- 1", -5, 5, false, 0},
        {"1-", -5, 5, false, 0},
        {"", -5, 5, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t value = 12345;
        EXPECT_EQ(readSigned(c.text, c.low, c.high, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345);
    }
}

TEST(StrictText, ReadsAFractionAsWholeThousandths) {
    const struct {
        const char* text;
        bool ok;
        std::uint64_t value;
    } cases[] = {
        {"1", true, 1000},
        {"1.5", true, 1500},
        {"2.25", true, 2250},
        {".5", true, 500},
        {"5.", true, 5000},
        {"0.001", true, 1},
        // Past the third decimal digits are dropped; they must be digits all the same.
        {"0.0019", true, 1},
        {"1.23456789012345678901234567890", true, 1234},
        {"0.0009", false, 0},  // 0 thousandths, below the low bound of 1
        {"0", false, 0},
        {"4294967.295", true, 4294967295},
        {"4294967.296", false, 0},
        {"4294968", false, 0},
        {"18446744073709551615", false, 0},  // would overflow once scaled
        {"", false, 0},
        {".", false, 0},
        {"1..5", false, 0},
        {"1.5.", false, 0},
        {"-1", false, 0},
        {"1s", false, 0},
        {"1.5s", false, 0},
        {"1e3", false, 0},
        {" 1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint64_t value = 12345;
        EXPECT_EQ(readFixed(c.text, 3, 1, 0xFFFFFFFFu, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345u);
    }
    // Other units: whole numbers, and millionths.
    std::uint64_t value = 0;
    EXPECT_TRUE(readFixed("7.9", 0, 0, 10, value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(readFixed("0.000001", 6, 1, 10, value));
    EXPECT_EQ(value, 1u);
    // 10^19 does not fit 64 bits: more than 18 decimals are refused.
    EXPECT_FALSE(readFixed("1", 19, 0, kU64Max, value));
}

TEST(StrictText, ReadsOnlyFourDottedPartsFrom0To255) {
    const struct {
        const char* text;
        bool ok;
        std::uint8_t bytes[4];
    } cases[] = {
        {"192.0.2.1", true, {192, 0, 2, 1}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"10.0.0.100", true, {10, 0, 0, 100}},
        {"256.0.0.1", false, {}},
        {"1.2.3.1000", false, {}},
        {"010.0.0.1", false, {}},  // octal to the C library: 8.0.0.1
        {"1.2.3.04", false, {}},
        {"127.1", false, {}},  // 127.0.0.1 to the C library
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.3.4.", false, {}},
        {".1.2.3.4", false, {}},
        {"1..2.3", false, {}},
        {"1.2.3.-4", false, {}},
        {"1.2.3.+4", false, {}},
        {"0x7f.0.0.1", false, {}},
        {"1.2.3.4 ", false, {}},
        {"1.2.3.4:161", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint8_t address[4] = {9, 9, 9, 9};
        EXPECT_EQ(readIpv4(c.text, address), c.ok);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(address[i], c.ok ? c.bytes[i] : 9) << "byte " << i;
    }
}

TEST(StrictText, AnIdentifierHasNoEmptyPartButOneLeadingDot) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"1.3.6.1.2.1.1.5.0", true},
        {".1.3.6.1.2.1.1.5.0", true},
        {"1.3", true},
        {"2.999.3", true},
        {"1.3.6.1.4294967295", true},
        // An empty part is a typing error: the lenient reading would skip it
        // and fetch sysName.0 all the same.
        {"1.3.6.1.2.1.1..5.0", false},
        {"1.3.6.1.2.1.1.5.0.", false},
        {"..1.3.6.1.2.1.1.5.0", false},
        {"", false},
        {".", false},
        // The rules of every identifier made from text still hold.
        {"1.3.6.1.2.1.1.5a.0", false},
        {"1.3.6.-1", false},
        {"1.3.6.1.4294967296", false},
        {"3.1", false},
        {"1.40", false},
        {"1", false},
        {"1.3.6.1 ", false},
        {std::string("1.3.6\0.1", 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isStrictOid(c.text), c.ok);
        // Every text it takes gives the identifier it reads as.
        if (c.ok) {
            EXPECT_NE(SnmpOid::contentSizeOf(c.text.c_str()), 0u);
        }
    }
    // The content limit counts as for every identifier made from text.
    std::string full = "1.3";
    for (int i = 0; i < 819; ++i) full += ".268435456";
    EXPECT_TRUE(isStrictOid(full));
    EXPECT_FALSE(isStrictOid(full + ".1"));
}

}  // namespace
}  // namespace quillow
