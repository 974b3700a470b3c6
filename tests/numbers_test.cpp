// SPDX-License-Identifier: MIT
#include "values/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/bytes.h"
#include "value_checks.h"
#include "values/counter64.h"

namespace quillow {
namespace {

using test::decodeAs;
using test::expectEncodesAs;
using test::roundTrip;

// Each case holds a value, its full encoding as hex text (tag, length, content) and its decimal
// text.
struct IntegerCase {
    std::int32_t value;
    const char* bytes;
    const char* text;
};

// Every boundary of the content-length rule, on both sides of zero.
const IntegerCase kIntegerCases[] = {
    {0, "02 01 00", "0"},
    {1, "02 01 01", "1"},
    {123, "02 01 7B", "123"},
    {127, "02 01 7F", "127"},
    {128, "02 02 00 80", "128"},
    {255, "02 02 00 FF", "255"},
    {256, "02 02 01 00", "256"},
    {32767, "02 02 7F FF", "32767"},
    {32768, "02 03 00 80 00", "32768"},
    {8388607, "02 03 7F FF FF", "8388607"},
    {8388608, "02 04 00 80 00 00", "8388608"},
    {2147483647, "02 04 7F FF FF FF", "2147483647"},
    {-1, "02 01 FF", "-1"},
    {-128, "02 01 80", "-128"},
    {-129, "02 02 FF 7F", "-129"},
    {-32768, "02 02 80 00", "-32768"},
    {-32769, "02 03 FF 7F FF", "-32769"},
    {-8388608, "02 03 80 00 00", "-8388608"},
    {-8388609, "02 04 FF 7F FF FF", "-8388609"},
    {INT32_MIN, "02 04 80 00 00 00", "-2147483648"},
};

// The content is the shortest two's-complement form: 128 needs "00 80", because "80" alone would
// read as -128, and -129 needs "FF 7F" for the same reason.
TEST(SnmpInteger, EncodesWithTheFewestTwosComplementBytes) {
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(c.value);
        SnmpInteger value(c.value);
        expectEncodesAs(value, c.bytes);
        EXPECT_STREQ(value.toText(), c.text);
        EXPECT_EQ(value.getValue(), c.value);
        EXPECT_STREQ(value.getTypeName(), "Integer");
        EXPECT_EQ(value.getTag(), 0x02);
        // roundTrip encodes the value and decodes it again as the same type; the test then
        // compares that result's value.
        EXPECT_EQ(roundTrip<SnmpInteger>(value)->getValue(), c.value);
    }
}

struct TicksCase {
    std::uint32_t value;
    const char* bytes;
};

// TimeTicks is unsigned 32-bit, so its content can need five bytes: 0xFFFFFFFF takes "00 FF FF FF
// FF".
TEST(SnmpTimeTicks, EveryValueSurvivesEncodingAndDecoding) {
    // Unsigned values take the fewest bytes that hold them as non-negative
    // two's-complement numbers: a top bit that is set gets a 0x00 in front.
    const TicksCase cases[] = {
        {0, "43 01 00"},
        {100, "43 01 64"},
        {127, "43 01 7F"},
        {128, "43 02 00 80"},
        {32767, "43 02 7F FF"},
        {32768, "43 03 00 80 00"},
        {8388607, "43 03 7F FF FF"},
        {8388608, "43 04 00 80 00 00"},
        {2147483647u, "43 04 7F FF FF FF"},
        {2147483648u, "43 05 00 80 00 00 00"},
        {0xFF7FFFFFu, "43 05 00 FF 7F FF FF"},
        {0xFF800000u, "43 05 00 FF 80 00 00"},
        {0xFFFFFFFFu, "43 05 00 FF FF FF FF"},
    };
    for (const TicksCase& c : cases) {
        SCOPED_TRACE(c.value);
        SnmpTimeTicks value(c.value);
        expectEncodesAs(value, c.bytes);
        // getValue is compared as std::int64_t, so a value above 2147483647 is expected to keep
        // its size, not turn negative.
        EXPECT_EQ(value.getValue(), static_cast<std::int64_t>(c.value));
        EXPECT_EQ(std::to_string(c.value), value.toText());
        EXPECT_EQ(roundTrip<SnmpTimeTicks>(value)->getValue(), static_cast<std::int64_t>(c.value));
    }
}

// Counter and Gauge follow the same length rule as TimeTicks and differ only in their tags, 0x41
// and 0x42.
TEST(SnmpNumber, CounterAndGaugeValuesAreWrittenAsNonNegativeNumbers) {
    const struct {
        std::uint32_t value;
        const char* counter;
        const char* gauge;
    } cases[] = {
        {0, "41 01 00", "42 01 00"},
        {255, "41 02 00 FF", "42 02 00 FF"},
        {65535, "41 03 00 FF FF", "42 03 00 FF FF"},
        {2147483648u, "41 05 00 80 00 00 00", "42 05 00 80 00 00 00"},
        {0xFFFFFFFFu, "41 05 00 FF FF FF FF", "42 05 00 FF FF FF FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const SnmpCounter counter(c.value);
        expectEncodesAs(counter, c.counter);
        EXPECT_EQ(roundTrip<SnmpCounter>(counter)->getValue(), static_cast<std::int64_t>(c.value));
        const SnmpGauge gauge(c.value);
        expectEncodesAs(gauge, c.gauge);
        EXPECT_EQ(roundTrip<SnmpGauge>(gauge)->getValue(), static_cast<std::int64_t>(c.value));
    }
}

TEST(SnmpTimeTicks, RoundTripsValuesAcrossTheWholeRange) {
    // The step gives 257 values with varied low bytes. v is 64-bit, so the loop ends once v passes
    // 0xFFFFFFFF instead of wrapping, and ASSERT_EQ stops the test at the first failure.
    for (std::uint64_t v = 0; v <= 0xFFFFFFFFull; v += 0x00FFFFF1ull) {
        SnmpTimeTicks value(static_cast<std::uint32_t>(v));
        ASSERT_EQ(roundTrip<SnmpTimeTicks>(value)->getValue(), static_cast<std::int64_t>(v));
    }
}

// The decoding tables give the bytes after the tag: length field and content.
struct DecodeCase {
    // Hex text of the length byte and then the content.
    const char* afterTag;
    // Wide enough to hold both the signed and the unsigned results in the decoding tables.
    std::int64_t value;
    const char* text;
};

// A length of 0 reads as 0. For longer content only the low four bytes count: "FF FF FF FE" at the
// end of nine bytes gives -2.
TEST(SnmpInteger, DecodesTwosComplementContentOfAnyLength) {
    const DecodeCase cases[] = {
        {"00", 0, "0"},
        {"01 FF", -1, "-1"},
        {"01 80", -128, "-128"},
        {"01 7F", 127, "127"},
        {"02 00 FF", 255, "255"},
        {"02 FF 7F", -129, "-129"},
        {"03 80 00 00", -8388608, "-8388608"},
        {"04 FF FF FF FF", -1, "-1"},
        {"04 7F FF FF FF", 2147483647, "2147483647"},
        // Beyond four bytes the low 32 bits count, taken as signed.
        {"05 00 80 00 00 00", INT32_MIN, "-2147483648"},
        {"05 00 FF FF FF FF", -1, "-1"},
        {"06 01 02 00 00 00 05", 5, "5"},
        {"09 FF FF FF FF FF FF FF FF FE", -2, "-2"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.afterTag);
        const auto value = decodeAs<SnmpInteger>(c.afterTag);
        EXPECT_EQ(value->getValue(), c.value);
        EXPECT_STREQ(value->toText(), c.text);
    }
}

// The low four bytes of the nine-byte case are 06 07 08 09, that is 0x06070809 = 101124105. High
// bytes such as "12 34" are dropped.
TEST(SnmpUnsignedNumbers, DecodeContentAsUnsignedKeepingTheLowFourBytes) {
    const DecodeCase cases[] = {
        {"00", 0, "0"},
        {"01 FF", 255, "255"},
        {"02 FF FF", 65535, "65535"},
        {"03 FF FF FF", 16777215, "16777215"},
        {"04 80 00 00 00", 2147483648, "2147483648"},
        {"04 FF FF FF FF", 4294967295, "4294967295"},
        {"05 00 FF FF FF FF", 4294967295, "4294967295"},
        {"06 12 34 00 00 00 07", 7, "7"},
        {"09 01 02 03 04 05 06 07 08 09", 0x06070809, "101124105"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.afterTag);
        EXPECT_EQ(decodeAs<SnmpCounter>(c.afterTag)->getValue(), c.value);
        EXPECT_EQ(decodeAs<SnmpGauge>(c.afterTag)->getValue(), c.value);
        const auto ticks = decodeAs<SnmpTimeTicks>(c.afterTag);
        EXPECT_EQ(ticks->getValue(), c.value);
        EXPECT_STREQ(ticks->toText(), c.text);
    }
}

// A decoded number keeps the content length it carried, so "02 00 05", which is not the shortest
// form, stays three bytes. An integer's extra bytes go out as sign fill (FF for -2, 00 for 5).
TEST(SnmpNumber, ADecodedNumberEncodesAgainWithTheLengthItCarried) {
    struct Case {
        const char* afterTag;
        const char* reencoded;
    } counterCases[] = {
        {"00", "41 00"},
        {"05 00 FF FF FF FF", "41 05 00 FF FF FF FF"},
        {"02 00 05", "41 02 00 05"},
        // Bytes beyond the 32-bit value go out as zeros.
        {"06 12 34 00 00 00 07", "41 06 00 00 00 00 00 07"},
    };
    for (const Case& c : counterCases) expectEncodesAs(*decodeAs<SnmpCounter>(c.afterTag), c.reencoded);

    Case integerCases[] = {
        {"00", "02 00"},
        {"02 00 7F", "02 02 00 7F"},
        {"05 FF FF FF FF FE", "02 05 FF FF FF FF FE"},
        {"05 00 00 00 00 05", "02 05 00 00 00 00 05"},
    };
    for (const Case& c : integerCases) expectEncodesAs(*decodeAs<SnmpInteger>(c.afterTag), c.reencoded);
    expectEncodesAs(*decodeAs<SnmpGauge>("01 FF"), "42 01 FF");
    expectEncodesAs(*decodeAs<SnmpTimeTicks>("00"), "43 00");
}

// The length says 4, but only 3 content bytes follow, so the cursor goes bad and the value gets
// neither a number nor a length.
TEST(SnmpNumber, ContentPastTheEndReadsNothing) {
    const test::ExactBytes bytes("04 00 00 01");
    DecodeCursor cursor = bytes.cursor();
    SnmpInteger value(cursor);
    EXPECT_TRUE(cursor.bad());
    // The value never claims content it does not hold.
    EXPECT_EQ(value.getValue(), 0);
    expectEncodesAs(value, "02 00");
}

// setValue also drops the carried length. The counter decoded with one content byte then writes
// the shortest form for its new value, and -300 writes FE D4, the 16-bit two's complement of 300.
TEST(SnmpNumber, SetValueDiscardsAnEarlierText) {
    SnmpInteger value(5);
    EXPECT_STREQ(value.toText(), "5");
    value.setValue(-300);
    EXPECT_STREQ(value.toText(), "-300");
    expectEncodesAs(value, "02 02 FE D4");

    auto counter = decodeAs<SnmpCounter>("01 07");
    EXPECT_STREQ(counter->toText(), "7");
    counter->setValue(0xFFFFFFFFu);
    EXPECT_STREQ(counter->toText(), "4294967295");
    expectEncodesAs(*counter, "41 05 00 FF FF FF FF");
}

// The pointers are compared, not the texts, which shows that the second call returns the same kept
// buffer.
TEST(SnmpNumber, TheTextIsBuiltOnceAndKept) {
    SnmpTimeTicks value(42);
    const char* first = value.toText();
    EXPECT_EQ(value.toText(), first);
    EXPECT_STREQ(first, "42");
}

// Up to eight value bytes are read as unsigned, and a ninth byte in front, 00, is allowed; "01 00"
// also reads 0.
TEST(SnmpCounter64, DecodesUpToEightBytesAsUnsigned) {
    const struct {
        const char* afterTag;
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {"00", 0, "0"},
        {"01 00", 0, "0"},
        {"05 01 00 00 00 05", 4294967301ull, "4294967301"},
        {"08 FF FF FF FF FF FF FF FF", 18446744073709551615ull, "18446744073709551615"},
        {"09 00 FF FF FF FF FF FF FF FF", 18446744073709551615ull, "18446744073709551615"},
        {"09 00 80 00 00 00 00 00 00 00", 9223372036854775808ull, "9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterTag);
        const auto value = decodeAs<SnmpCounter64>(c.afterTag);
        EXPECT_EQ(value->getValue(), c.value);
        EXPECT_STREQ(value->toText(), c.text);
        EXPECT_STREQ(value->getTypeName(), "Counter64");
    }
    // The nine-byte decoded value encodes again with its nine bytes, and an empty value encodes
    // again with length 0.
    expectEncodesAs(*decodeAs<SnmpCounter64>("09 00 FF FF FF FF FF FF FF FF"), "46 09 00 FF FF FF FF FF FF FF FF");
    expectEncodesAs(*decodeAs<SnmpCounter64>("00"), "46 00");
}

TEST(SnmpCounter64, SetValueWritesTheFewestBytesOfANonNegativeNumber) {
    const struct {
        std::uint64_t value;
        const char* bytes;
    } cases[] = {
        {0, "46 01 00"},
        {127, "46 01 7F"},
        {128, "46 02 00 80"},
        {200, "46 02 00 C8"},
        {255, "46 02 00 FF"},
        {256, "46 02 01 00"},
        {65536, "46 03 01 00 00"},
        {4600387192ull, "46 05 01 12 34 56 78"},
        {0x7FFFFFFFFFFFFFFFull, "46 08 7F FF FF FF FF FF FF FF"},
        {9223372036854775808ull, "46 09 00 80 00 00 00 00 00 00 00"},
        {18446744073709551615ull, "46 09 00 FF FF FF FF FF FF FF FF"},
    };
    // The value starts from decoded empty content, so each setValue must replace the carried
    // length with the shortest form, which is checked against a newly constructed value.
    auto value = decodeAs<SnmpCounter64>("00");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        expectEncodesAs(SnmpCounter64(c.value), c.bytes);
        value->setValue(c.value);
        expectEncodesAs(*value, c.bytes);
        EXPECT_EQ(std::to_string(c.value), value->toText());
        EXPECT_EQ(roundTrip<SnmpCounter64>(*value)->getValue(), c.value);
    }
}

// The texts are written by a decimal writer of the library's own, which
// sizes each number before writing it two digits at a time: every count of
// digits, at both of its ends, must read as the C library writes it.
TEST(SnmpNumber, TextsHoldEveryDigitAtEveryLength) {
    // For each digit count d, power is 10^(d-1) and last is 10^d - 1, except at 20 digits, where
    // 10^20 does not fit in 64 bits and UINT64_MAX is used.
    auto wide = decodeAs<SnmpCounter64>("01 00");
    SnmpTimeTicks narrow(0);
    SnmpInteger negative(0);
    std::uint64_t power = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        const std::uint64_t last = digits == 20 ? UINT64_MAX : power * 10 - 1;
        for (const std::uint64_t v : {power, power + 1, last - 1, last}) {
            SCOPED_TRACE(v);
            wide->setValue(v);
            EXPECT_EQ(wide->toText(), std::to_string(v));
            // TimeTicks holds only 32 bits, so wider values are checked on Counter64 alone.
            if (v > UINT32_MAX) continue;
            narrow.setValue(static_cast<std::int64_t>(v));
            EXPECT_EQ(narrow.toText(), std::to_string(v));
            // The limit 2147483648 makes -v reach INT32_MIN and go no lower; the negation is done
            // in 64 bits, so it cannot overflow.
            if (v > 2147483648u) continue;
            negative.setValue(-static_cast<std::int64_t>(v));
            EXPECT_EQ(negative.toText(), std::to_string(-static_cast<std::int64_t>(v)));
        }
        // power stays 10^19 after the last round, because 10^20 would overflow.
        if (digits < 20) power *= 10;
    }
}

// A PDU's header fields re-read themselves in place when a message is
// decoded: the new element replaces value, content length and text.
TEST(SnmpNumber, ReadTakesANewElementInPlace) {
    SnmpInteger value(5);
    EXPECT_STREQ(value.toText(), "5");
    const test::ExactBytes next("02 01 00");
    DecodeCursor cursor = next.cursor();
    // read starts at the length byte, not at a tag: "02 01 00" means length 2 with content 01 00,
    // which is 256.
    value.read(cursor);
    EXPECT_TRUE(cursor.good());
    EXPECT_EQ(value.getValue(), 256);
    EXPECT_STREQ(value.toText(), "256");
    expectEncodesAs(value, "02 02 01 00");

    // Content that is not there leaves the value empty, never half read.
    const test::ExactBytes cut("04 00 00");
    // Length 4 with only two content bytes: the earlier value 256 is dropped, not partly
    // overwritten.
    DecodeCursor short_ = cut.cursor();
    value.read(short_);
    EXPECT_TRUE(short_.bad());
    EXPECT_EQ(value.getValue(), 0);
    expectEncodesAs(value, "02 00");

    auto ticks = decodeAs<SnmpCounter64>("01 07");
    EXPECT_STREQ(ticks->toText(), "7");
    const test::ExactBytes wide("09 00 FF FF FF FF FF FF FF FF");
    DecodeCursor again = wide.cursor();
    // Re-reading replaces the kept text "7" as well, and the nine-byte content gives the largest
    // 64-bit value.
    ticks->read(again);
    EXPECT_STREQ(ticks->toText(), "18446744073709551615");
}

}  // namespace
}  // namespace quillow
