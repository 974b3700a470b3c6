// SPDX-License-Identifier: MIT
#include "values/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"
#include "value_checks.h"
#include "values/oid.h"

namespace quillow {
namespace {

using test::Bytes;
using test::decodeAs;
using test::expectEncodesAs;
using test::hex;
using test::roundTrip;
using test::toHex;

// The helper prefixes hex content with its one-byte length, so "61 62 63" becomes "03 61 62 63".
// Only short-form lengths, under 128, are meant.
std::string lengthAndContent(const std::string& contentHex) {
    char length[8];
    std::snprintf(length, sizeof length, "%02X ", static_cast<unsigned>(hex(contentHex).size()));
    return length + contentHex;
}

// A single trailing NUL is dropped from the text and still counts as printable. Two NULs, a
// leading NUL, 0x0B and other control bytes besides tab, CR and LF, 0x7F, and bytes from 0x80 up
// all make the content binary, printed as lowercase hex. Either way the encoding keeps every byte.
TEST(SnmpOctetString, PrintsPrintableContentAsItIsAndAnyOtherInHex) {
    const struct {
        const char* content;
        const char* text;
        bool binary;
    } cases[] = {
        {"", "", false},
        {"61 62 63", "abc", false},
        {"61 09 62 0D 0A", "a\tb\r\n", false},
        {"20 7E", " ~", false},
        {"61 62 63 00", "abc", false},  // a single NUL at the very end is allowed
        {"00", "", false},
        {"61 62 00 00", "61620000", true},
        {"61 01", "6101", true},
        {"00 61", "0061", true},
        {"61 7F", "617f", true},
        {"80 61", "8061", true},
        {"61 FF 62", "61ff62", true},
        {"0B", "0b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const auto value = decodeAs<SnmpOctetString>(lengthAndContent(c.content));
        EXPECT_STREQ(value->toText(), c.text);
        EXPECT_EQ(value->isBinary(), c.binary);
        expectEncodesAs(*value, std::string("04 ") + lengthAndContent(c.content));
    }
}

TEST(SnmpOctetString, IsMadeFromTheBytesOfAText) {
    SnmpOctetString empty("");
    expectEncodesAs(empty, "04 00");
    EXPECT_STREQ(empty.toText(), "");

    SnmpOctetString community("harbour");
    expectEncodesAs(community, "04 07 68 61 72 62 6F 75 72");
    EXPECT_STREQ(community.toText(), "harbour");
    EXPECT_STREQ(community.getTypeName(), "String");
    EXPECT_STREQ(roundTrip<SnmpOctetString>(community)->toText(), "harbour");
}

// Lengths up to 126 use one length byte. From 127 the long form starts, with 81 for one following
// byte and 82 for two. encodeExactly and encodeToBuffer must agree byte for byte.
TEST(SnmpOctetString, ContentAroundTheLongLengthFormBoundary) {
    const struct {
        std::size_t length;
        const char* header;
    } cases[] = {{126, "04 7E"}, {127, "04 81 7F"}, {255, "04 81 FF"}, {256, "04 82 01 00"}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'q');
        SnmpOctetString value(text.c_str());
        const Bytes header = hex(c.header);
        ASSERT_EQ(value.encodedSize(), header.size() + c.length);
        const Bytes encoded = test::encodeExactly(value);
        EXPECT_EQ(toHex(Bytes(encoded.begin(), encoded.begin() + static_cast<long>(header.size()))), toHex(header));
        const std::unique_ptr<std::uint8_t[]> buffer = value.encodeToBuffer();
        EXPECT_EQ(Bytes(buffer.get(), buffer.get() + encoded.size()), encoded);
        EXPECT_EQ(roundTrip<SnmpOctetString>(value)->toText(), text);
    }
}

// 65535 bytes need the length 82 FF FF, which gives 1 tag byte, plus 3 length bytes, plus the
// content.
TEST(SnmpOctetString, ATextLongerThanTheContentLengthCarriesIsCut) {
    const std::string text(70000, 'z');
    SnmpOctetString value(text.c_str());
    EXPECT_EQ(value.getContentLength(), 65535u);
    EXPECT_EQ(value.encodedSize(), 1u + 3u + 65535u);
    const auto decoded = roundTrip<SnmpOctetString>(value);
    EXPECT_EQ(std::string(decoded->toText()), text.substr(0, 65535));
}

// Each part is taken modulo 256, so 300 becomes 44 and -1 becomes 255. Empty parts are skipped,
// and a part with no digits gives 0. Missing parts are padded with zero bytes.
TEST(SnmpIpAddress, IsMadeFromDottedText) {
    const struct {
        const char* text;
        const char* bytes;
        const char* printed;
    } cases[] = {
        {"10.0.0.1", "40 04 0A 00 00 01", "10.0.0.1"},
        {"192.168.2.1", "40 04 C0 A8 02 01", "192.168.2.1"},
        {"300.1.2.3", "40 04 2C 01 02 03", "44.1.2.3"},
        {"-1.2.3.4", "40 04 FF 02 03 04", "255.2.3.4"},
        {".10..0.0.1.", "40 04 0A 00 00 01", "10.0.0.1"},
        {" 7.+8.x.9", "40 04 07 08 00 09", "7.8.0.9"},
        // Missing parts give zero bytes; parts beyond the fourth are ignored.
        {"10.1", "40 04 0A 01 00 00", "10.1.0.0"},
        {"", "40 04 00 00 00 00", "0.0.0.0"},
        {"1.2.3.4.5.6", "40 04 01 02 03 04", "1.2.3.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SnmpIpAddress value(c.text);
        expectEncodesAs(value, c.bytes);
        EXPECT_STREQ(value.toText(), c.printed);
        EXPECT_STREQ(value.getTypeName(), "IpAddress");
    }
}

// A decoded address keeps whatever length it arrived with. Zero bytes print as empty text, and six
// bytes print as six parts and encode again with length 06.
TEST(SnmpIpAddress, PrintsEveryDecodedByte) {
    EXPECT_STREQ(decodeAs<SnmpIpAddress>("00")->toText(), "");
    EXPECT_STREQ(decodeAs<SnmpIpAddress>("01 FF")->toText(), "255");
    EXPECT_STREQ(decodeAs<SnmpIpAddress>("06 01 02 03 04 05 FF")->toText(), "1.2.3.4.5.255");
    expectEncodesAs(*decodeAs<SnmpIpAddress>("06 01 02 03 04 05 FF"), "40 06 01 02 03 04 05 FF");
}

TEST(SnmpOpaque, PrintsOneCharacterPerByte) {
    const auto value = decodeAs<SnmpOpaque>("04 61 62 01 63");
    EXPECT_STREQ(value->toText(), "ab c");
    // Control bytes such as 09, 0A, 0D, 00 and 7F each print as one space.
    EXPECT_STREQ(decodeAs<SnmpOpaque>("05 09 0A 0D 00 7F")->toText(), "     ");
    EXPECT_STREQ(value->getTypeName(), "Opaque");
}

TEST(SnmpOpaque, ANullBecomesAnEmptyOpaqueEncodedWithItsOwnTag) {
    // The caller has consumed the tag 0x05; only the length follows.
    const auto value = decodeAs<SnmpOpaque>("00");
    EXPECT_STREQ(value->toText(), "");
    // 0x44 is the Opaque tag, so the decoded null is written back as Opaque.
    EXPECT_EQ(value->getTag(), 0x44);
    expectEncodesAs(*value, "44 00");
}

TEST(SnmpByteStrings, ContentPromisedPastTheEndIsRefused) {
    const test::ExactBytes bytes("7F 61");  // a community length of 0x7F with one byte behind it
    DecodeCursor cursor = bytes.cursor();
    SnmpOctetString value(cursor);
    EXPECT_TRUE(cursor.bad());
    // Refused content leaves the cursor bad and the string empty, and the string still encodes as
    // an empty OCTET STRING.
    EXPECT_EQ(value.getContentLength(), 0u);
    expectEncodesAs(value, "04 00");
}

TEST(SnmpByteStrings, ReadTakesANewElementInPlace) {
    auto text = test::decodeAs<SnmpOctetString>("02 00 01");
    EXPECT_STREQ(text->toText(), "0001");
    EXPECT_TRUE(text->isBinary());
    // A long content after a short one, and a printable one after a binary.
    const test::ExactBytes longer("14 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74");
    DecodeCursor cursor = longer.cursor();
    // read replaces the old content and works out the binary flag again. Here twenty printable
    // bytes replace two binary ones.
    text->read(cursor);
    EXPECT_TRUE(cursor.good());
    EXPECT_STREQ(text->toText(), "abcdefghijklmnopqrst");
    EXPECT_FALSE(text->isBinary());

    SnmpOid oid("1.3.6.1");
    EXPECT_STREQ(oid.toText(), "1.3.6.1");
    const test::ExactBytes other("03 2B 06 02");
    DecodeCursor next = other.cursor();
    // 2B is the first content byte, standing for the arcs 1.3. The OID read replaces its old arcs
    // the same way.
    oid.read(next);
    EXPECT_STREQ(oid.toText(), "1.3.6.2");
    expectEncodesAs(oid, "06 03 2B 06 02");
}

}  // namespace
}  // namespace quillow
