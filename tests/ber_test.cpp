// SPDX-License-Identifier: MIT
#include "ber/ber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace quillow {
namespace {

using test::Bytes;
using test::ExactBytes;
using test::hex;
using test::toHex;

// Each case pairs a length with the hex of its shortest length field, and both the writer test and
// the reader test use it.
struct LengthCase {
    std::uint32_t length;
    const char* bytes;
};

// The cases sit on each side of every form change: up to 126 takes one byte, while 127 and above
// take a 0x81 to 0x84 prefix followed by one to four big-endian bytes.
const LengthCase kLengthCases[] = {
    {0, "00"},
    {126, "7E"},
    {127, "81 7F"},
    {128, "81 80"},
    {255, "81 FF"},
    {256, "82 01 00"},
    {65535, "82 FF FF"},
    {65536, "83 01 00 00"},
    {0xFFFFFF, "83 FF FF FF"},
    {0x01000000, "84 01 00 00 00"},
    {0xFFFFFFFF, "84 FF FF FF FF"},
};

TEST(BerLength, WritesTheShortestForm) {
    for (const LengthCase& c : kLengthCases) {
        // Eight bytes exceed the five-byte largest field, and the 0xEE filler shows whether
        // anything was written past the field.
        Bytes out(8, 0xEE);
        std::uint8_t* cursor = out.data();
        // The cursor is taken by reference and advanced, so its distance from the start gives the
        // field size.
        berWriteLength(cursor, c.length);
        const Bytes expected = hex(c.bytes);
        const std::size_t written = static_cast<std::size_t>(cursor - out.data());
        EXPECT_EQ(written, expected.size()) << c.length;
        EXPECT_EQ(written, berLengthFieldSize(c.length)) << c.length;
        EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + static_cast<long>(written))), toHex(expected)) << c.length;
        EXPECT_EQ(out[written], 0xEE) << "wrote past the field for " << c.length;
    }
}

TEST(BerLength, ReadsEveryWrittenLengthBack) {
    for (const LengthCase& c : kLengthCases) {
        // The input holds only the field, so an offset equal to berLengthFieldSize shows the
        // reader consumed all of it and nothing more.
        const ExactBytes bytes(c.bytes);
        DecodeCursor cursor = bytes.cursor();
        EXPECT_EQ(berReadLength(cursor), c.length);
        EXPECT_TRUE(cursor.good());
        EXPECT_EQ(cursor.offset(), berLengthFieldSize(c.length));
    }
}

// Every length from 0 to 70000 covers the one-, two- and three-byte boundaries, and p-1, p and p+1
// for each power from 2^16 to 2^31 cover the rest, up to 0xFFFFFFFF.
TEST(BerLength, RoundTripsLengthsAcrossEveryFormBoundary) {
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t n = 0; n <= 70000; ++n) lengths.push_back(n);
    for (std::uint32_t shift = 16; shift < 32; ++shift) {
        const std::uint32_t p = 1u << shift;
        lengths.insert(lengths.end(), {p - 1, p, p + 1});
    }
    lengths.push_back(0xFFFFFFFFu);
    // Five bytes fit the largest field, which is 0x84 followed by four bytes.
    std::uint8_t field[5];
    for (std::uint32_t n : lengths) {
        std::uint8_t* out = field;
        berWriteLength(out, n);
        const std::size_t size = static_cast<std::size_t>(out - field);
        ASSERT_EQ(size, berLengthFieldSize(n)) << n;
        const ExactBytes exact(Bytes(field, field + size));
        DecodeCursor cursor = exact.cursor();
        ASSERT_EQ(berReadLength(cursor), n);
        ASSERT_EQ(cursor.offset(), size) << n;
        ASSERT_TRUE(cursor.good());
    }
}

// Longer encodings than needed are read without error; with 0x85, five bytes follow and only the
// last four are kept, so the leading 01 of "85 01 00 00 00 05" is dropped and the value is 5.
TEST(BerLength, AcceptsNonMinimalForms) {
    struct Case {
        const char* bytes;
        std::uint32_t length;
        std::size_t consumed;
    } cases[] = {
        {"7F", 127, 1},
        {"81 7F", 127, 2},
        {"82 01 00", 256, 3},
        {"81 05", 5, 2},
        {"85 00 00 00 01 00", 256, 6},  // only the last four bytes count
        {"85 01 00 00 00 05", 5, 6},
    };
    for (const Case& c : cases) {
        const ExactBytes bytes(c.bytes);
        DecodeCursor cursor = bytes.cursor();
        EXPECT_EQ(berReadLength(cursor), c.length) << c.bytes;
        EXPECT_EQ(cursor.offset(), c.consumed) << c.bytes;
        EXPECT_TRUE(cursor.good()) << c.bytes;
    }
}

// A bare 0x80 yields 0 and marks the cursor bad, and a bad cursor reports nothing remaining even
// though five bytes follow.
TEST(BerLength, RefusesTheIndefiniteForm) {
    const ExactBytes bytes("80 02 01 05 00 00");
    DecodeCursor cursor = bytes.cursor();
    EXPECT_EQ(berReadLength(cursor), 0u);
    EXPECT_TRUE(cursor.bad());
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(BerLength, ReadsNothingPastTheEnd) {
    // Each input stops short of the bytes its first byte announces, from the empty input to 0xFF
    // followed by only two bytes.
    const char* truncated[] = {"", "81", "82 01", "84 00 00 01", "FF 00 00"};
    for (const char* text : truncated) {
        const ExactBytes exact(text);
        DecodeCursor cursor = exact.cursor();
        EXPECT_EQ(berReadLength(cursor), 0u) << text;
        EXPECT_TRUE(cursor.bad()) << text;
        // A bad cursor yields nothing more.
        EXPECT_EQ(berReadLength(cursor), 0u);
        EXPECT_EQ(cursor.readByte(), 0u);
    }
}

TEST(BerTag, ReadsSingleByteTags) {
    const ExactBytes bytes("02 43 30 7F");
    DecodeCursor cursor = bytes.cursor();
    EXPECT_EQ(berReadTag(cursor), 0x02u);
    EXPECT_EQ(cursor.offset(), 1u);
    EXPECT_EQ(berReadTag(cursor), 0x43u);
    EXPECT_EQ(berReadTag(cursor), 0x30u);
    EXPECT_EQ(berReadTag(cursor), 0x7Fu);
    EXPECT_TRUE(cursor.good());
}

// A first byte with its top bit set is followed by bytes read up to and including the first one
// with its top bit clear, and only the first byte is returned; in "9F 81 82 05", 81 and 82
// continue and 05 ends, so the offset is 4.
TEST(BerTag, ConsumesAMultiByteTagUpToItsLastByte) {
    struct Case {
        const char* bytes;
        std::uint32_t tag;
        std::size_t consumed;
    } cases[] = {
        {"A2 02", 0xA2, 2},
        {"9F 81 82 05 01", 0x9F, 4},
        {"80 00", 0x80, 2},
        {"FF 7F 02", 0xFF, 2},
    };
    for (const Case& c : cases) {
        const ExactBytes bytes(c.bytes);
        DecodeCursor cursor = bytes.cursor();
        const std::uint32_t tag = berReadTag(cursor);
        EXPECT_EQ(tag, c.tag) << c.bytes;
        EXPECT_EQ(cursor.offset(), c.consumed) << c.bytes;
        // A long tag never equals any of these one-byte tags, so it cannot be mistaken for one.
        for (std::uint32_t compared : {0x02u, 0x04u, 0x06u, 0x40u, 0x43u}) EXPECT_NE(tag, compared);
    }
}

// The input ends on 82, whose top bit is still set, so 0 is returned and the cursor is marked bad;
// an empty cursor from a null pointer and a zero size behaves the same way.
TEST(BerTag, AnUnfinishedMultiByteTagMarksTheCursor) {
    const ExactBytes exact("9F 81 82");
    DecodeCursor cursor = exact.cursor();
    EXPECT_EQ(berReadTag(cursor), 0u);
    EXPECT_TRUE(cursor.bad());

    DecodeCursor empty(nullptr, 0);
    EXPECT_EQ(berReadTag(empty), 0u);
    EXPECT_TRUE(empty.bad());
}

// Each byte shifts the value left by eight, so only the last four bytes survive: "00 FF FF FF FF"
// gives 0xFFFFFFFF, and a count of zero reads nothing and gives 0.
TEST(BerUnsigned, ReadsBigEndianKeepingTheLowFourBytes) {
    struct Case {
        const char* bytes;
        std::size_t count;
        std::uint32_t value;
    } cases[] = {
        {"", 0, 0},
        {"FF", 1, 255},
        {"01 00", 2, 256},
        {"12 34 56", 3, 0x123456},
        {"80 00 00 00", 4, 0x80000000u},
        {"00 FF FF FF FF", 5, 0xFFFFFFFFu},
        {"01 00 00 00 05", 5, 5},
    };
    for (const Case& c : cases) {
        Bytes bytes = hex(c.bytes);
        bytes.push_back(0xAA);  // a byte after the content that must stay unread
        const ExactBytes exact(bytes);
        DecodeCursor cursor = exact.cursor();
        EXPECT_EQ(berReadUnsigned(cursor, c.count), c.value) << c.bytes;
        // An offset equal to the count shows the appended 0xAA stayed unread.
        EXPECT_EQ(cursor.offset(), c.count) << c.bytes;
        EXPECT_TRUE(cursor.good());
    }
}

// Asking for four bytes when only three remain gives 0 rather than a partial value and marks the
// cursor bad.
TEST(BerUnsigned, ACountBeyondTheEndReadsNothing) {
    const ExactBytes exact("01 02 03");
    DecodeCursor cursor = exact.cursor();
    EXPECT_EQ(berReadUnsigned(cursor, 4), 0u);
    EXPECT_TRUE(cursor.bad());
    EXPECT_EQ(berReadUnsigned(cursor, 1), 0u);
}

struct SubidentifierCase {
    std::uint32_t value;
    const char* bytes;
};

// Seven bits go in each byte, high group first, with the top bit set on every byte but the last;
// 128 is one group of 1 and one of 0, so it becomes 81 00.
const SubidentifierCase kSubidentifierCases[] = {
    {0, "00"},
    {127, "7F"},
    {128, "81 00"},
    {16383, "FF 7F"},
    {16384, "81 80 00"},
    {2097151, "FF FF 7F"},
    {2097152, "81 80 80 00"},
    {268435455, "FF FF FF 7F"},
    {268435456, "81 80 80 80 00"},
    {0x80000000u, "88 80 80 80 00"},
    {4294967295u, "8F FF FF FF 7F"},
};

TEST(BerSubidentifier, WritesTheFewestGroups) {
    for (const SubidentifierCase& c : kSubidentifierCases) {
        // Six bytes are one more than the longest run, which leaves room to check the 0xEE
        // sentinel.
        Bytes out(6, 0xEE);
        const std::size_t count = berWriteSubidentifier(out.data(), c.value);
        const Bytes expected = hex(c.bytes);
        ASSERT_EQ(count, expected.size()) << c.value;
        EXPECT_EQ(count, berSubidentifierSize(c.value));
        EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + static_cast<long>(count))), toHex(expected)) << c.value;
        EXPECT_EQ(out[count], 0xEE) << "wrote past the subidentifier for " << c.value;
    }
}

TEST(BerSubidentifier, ReadsEachRunBackAndStopsAfterItsLastByte) {
    for (const SubidentifierCase& c : kSubidentifierCases) {
        Bytes bytes = hex(c.bytes);
        const std::size_t size = bytes.size();
        // 0x05 after the run must remain unread, so the offset equals the run's own size.
        bytes.push_back(0x05);
        const ExactBytes exact(bytes);
        DecodeCursor cursor = exact.cursor();
        EXPECT_EQ(berReadSubidentifier(cursor), c.value) << c.bytes;
        EXPECT_EQ(cursor.offset(), size) << c.bytes;
        EXPECT_TRUE(cursor.good());
    }
}

TEST(BerSubidentifier, KeepsTheLowBitsOfOverlongRuns) {
    const ExactBytes bytes("81 80 80 80 80 01");  // 2^35 + 1: only the low 32 bits remain
    DecodeCursor cursor = bytes.cursor();
    EXPECT_EQ(berReadSubidentifier(cursor), 1u);
    EXPECT_EQ(cursor.offset(), 6u);
}

// 2B is a complete one-byte run, but 86 F7 ends with its top bit set, so the second read returns 0
// and marks the cursor bad.
TEST(BerSubidentifier, AnUnfinishedRunReadsNothing) {
    const ExactBytes exact("2B 86 F7");
    DecodeCursor cursor = exact.cursor();
    EXPECT_EQ(berReadSubidentifier(cursor), 0x2Bu);
    EXPECT_EQ(berReadSubidentifier(cursor), 0u);
    EXPECT_TRUE(cursor.bad());
}

// The size is one tag byte plus the length field plus the content: 127 gives 1 + 2 + 127 = 130,
// and 256 gives 1 + 3 + 256 = 260.
TEST(BerElementSize, AddsTagLengthFieldAndContent) {
    EXPECT_EQ(berElementSize(0), 2u);
    EXPECT_EQ(berElementSize(126), 128u);
    EXPECT_EQ(berElementSize(127), 130u);
    EXPECT_EQ(berElementSize(256), 260u);
}

}  // namespace
}  // namespace quillow
