// SPDX-License-Identifier: MIT
// The SNMPv3 views against the bytes a hostile host may send: rows of data,
// each a datagram and whether it is to be read, run by one test function
// per view. Every datagram sits in a heap block of exactly its size, so
// that AddressSanitizer sees a read of even one byte beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "message/parser.h"
#include "message/v3.h"
#include "support/bytes.h"
#include "support/messages.h"
#include "support/wire.h"
#include "v3_samples.h"

namespace quillow {
namespace {

using test::Bytes;
using test::bytesOf;
using test::hex;
using test::toHex;
namespace w = wire;

// Copies the datagram into an exact-size block, decodes it into a fresh view and keeps only the
// success flag. The view is thrown away, so the row-driven tests below can only tell whether a
// datagram is read, not what was read from it.
bool readsAsV3(const Bytes& datagram) {
    const test::ExactBytes exact(datagram);
    V3MessageView view;
    return decodeV3Message(exact.data(), exact.size(), view);
}

// Reads the authNoPriv GetRequest sample and checks each field, including where the slices point
// inside the caller's buffer.
TEST(V3MessageView, ReadsEveryFieldOfTheAuthNoPrivGetRequest) {
    const test::ExactBytes bytes(test::kAuthGet);
    V3MessageView view;
    ASSERT_TRUE(decodeV3Message(bytes.data(), bytes.size(), view));
    EXPECT_EQ(view.msgId, 0x01000001);
    EXPECT_EQ(view.maxSize, 1500);
    EXPECT_EQ(view.flags, kV3FlagAuth | kV3FlagReportable);
    EXPECT_EQ(bytesOf(view.engineId), test::sampleEngineId());
    EXPECT_EQ(view.engineBoots, 3);
    EXPECT_EQ(view.engineTime, 123456);
    EXPECT_EQ(bytesOf(view.userName), w::text("harbour"));
    // The 12 authentication bytes sit at offsets 60 to 71. That leaves bytes 72 and 73, the size
    // of an empty element, for privParameters, so msgData begins at 74.
    EXPECT_EQ(view.authParametersOffset, 60u);
    EXPECT_EQ(view.authParameters.size, 12u);
    EXPECT_EQ(view.privParameters.size, 0u);
    EXPECT_FALSE(view.encrypted);
    // Compared by pointer, so msgData must point into the decoded buffer itself, not into a copy.
    // Its 48 bytes run from 74 to offset 122.
    EXPECT_EQ(view.msgData.data, bytes.data() + 74);
    EXPECT_EQ(view.msgData.size, 48u);

    ScopedPduView scoped;
    // The ScopedPDU is decoded from the msgData slice alone, so offsets in this view count from
    // byte 74 of the datagram.
    ASSERT_TRUE(decodeScopedPdu(view.msgData.data, view.msgData.size, scoped));
    EXPECT_EQ(bytesOf(scoped.contextEngineId), test::sampleEngineId());
    EXPECT_EQ(scoped.contextName.size, 0u);
    EXPECT_EQ(scoped.pduType, kTagGetRequest);
    // The PDU slice runs from 92 to 122, 30 bytes in all. That is 2 bytes of tag and length, plus
    // 6 for the request-id, 3 each for error-status and error-index, and 16 for the bindings.
    EXPECT_EQ(toHex(bytesOf(scoped.pdu)), toHex(Bytes(bytes.data() + 92, bytes.data() + 122)));
    EXPECT_EQ(scoped.requestId, 0x01000002);
    EXPECT_EQ(scoped.errorStatus, 0);
    EXPECT_EQ(scoped.errorIndex, 0);
    // Offset 22 from msgData is datagram byte 96. That byte lies past the PDU tag and length at
    // 92–93 and the request-id's own header at 94–95, so the 4 bytes are the request-id's value
    // alone.
    EXPECT_EQ(scoped.requestIdBytes.offset, 22u);
    EXPECT_EQ(scoped.requestIdBytes.length, 4u);
    // The bindings slice covers the whole list SEQUENCE, its own tag and length included.
    EXPECT_EQ(toHex(bytesOf(scoped.bindings)), "30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");
}

// One part of the probe replaced by other bytes; the containers around it
// are worked out anew, so that the part is all that differs.
struct PartRow {
    // Points at the one field of wire::V3Parts that the row replaces. Every other field keeps the
    // default that V3Parts gives it.
    Bytes w::V3Parts::*part;
    // Hex text of the replacement bytes. It is parsed with hex, and may be empty to drop the part.
    const char* bytes;
    // Whether the rebuilt datagram must decode.
    bool read;
    // The reason shown when the row fails.
    const char* why;
};

// The rows pin down the rules the decoder keeps. INTEGERs must be minimal, must be non-negative
// where the row says so, and may hold at most 2147483647. A long-form length may use up to four
// length bytes and must be exact. msgMaxSize must be at least 484, since 484 is read and 483 is
// refused. Flags are one octet, with reserved bits ignored; privacy needs authentication and
// ciphertext. Any extra trailing element at any level is refused.
TEST(V3MessageView, ReadsOrRefusesEachPartAsItsRowSays) {
    const PartRow rows[] = {
        {&w::V3Parts::version, "02 01 01", false, "version 2c"},
        {&w::V3Parts::version, "02 02 00 03", false, "a version with a leading zero"},
        {&w::V3Parts::version, "04 01 03", false, "a version that is no INTEGER"},
        {&w::V3Parts::msgId, "02 01 00", true, "msgID 0"},
        {&w::V3Parts::msgId, "02 04 7F FF FF FF", true, "msgID 2147483647"},
        {&w::V3Parts::msgId, "02 84 00 00 00 04 12 34 56 78", true, "a long-form length that tells the truth"},
        {&w::V3Parts::msgId, "02 05 00 12 34 56 78", false, "five bytes for a value of four"},
        {&w::V3Parts::msgId, "02 05 01 12 34 56 78", false, "five bytes whose last four would pass"},
        {&w::V3Parts::msgId, "02 02 00 05", false, "a leading zero that is not needed"},
        {&w::V3Parts::msgId, "02 01 FF", false, "a negative msgID"},
        {&w::V3Parts::msgId, "02 00", false, "an INTEGER without content"},
        {&w::V3Parts::msgId, "02 85 00 00 00 00 04 12 34 56 78", false, "five length bytes"},
        {&w::V3Parts::msgId, "02 84 00 00 00 05 12 34 56 78", false, "a long-form length one too long"},
        {&w::V3Parts::msgId, "02 84 FF FF FF FF 12 34 56 78", false, "a long-form length beyond everything"},
        {&w::V3Parts::msgId, "02 80 12 34 56 78 00 00", false, "the indefinite form"},
        {&w::V3Parts::maxSize, "02 02 01 E4", true, "msgMaxSize 484"},
        {&w::V3Parts::maxSize, "02 02 01 E3", false, "msgMaxSize 483"},
        {&w::V3Parts::maxSize, "02 05 00 80 00 00 00", false, "msgMaxSize 2147483648"},
        {&w::V3Parts::flags, "04 01 01", true, "authNoPriv"},
        {&w::V3Parts::flags, "04 01 F8", true, "reserved bits"},
        {&w::V3Parts::flags, "04 02 05 00", false, "flags of two octets"},
        {&w::V3Parts::flags, "04 00", false, "flags of no octet"},
        {&w::V3Parts::flags, "04 01 06", false, "privacy without authentication"},
        {&w::V3Parts::flags, "04 01 07", false, "privacy flag over a plaintext ScopedPDU"},
        {&w::V3Parts::flags, "02 01 04", false, "flags as an INTEGER"},
        {&w::V3Parts::securityModel, "02 01 02", false, "the community model"},
        {&w::V3Parts::securityModel, "02 02 00 03", false, "the USM with a leading zero"},
        {&w::V3Parts::globalTrailer, "05 00", false, "a fifth part in msgGlobalData"},
        {&w::V3Parts::engineId, "04 00", true, "an empty engine ID"},
        {&w::V3Parts::engineId, "06 03 2B 06 01", false, "an engine ID that is no OCTET STRING"},
        {&w::V3Parts::engineBoots, "02 04 7F FF FF FF", true, "boots 2147483647"},
        {&w::V3Parts::engineBoots, "02 04 80 00 00 00", false, "negative boots"},
        {&w::V3Parts::engineBoots, "02 05 00 80 00 00 00", false, "boots 2147483648"},
        {&w::V3Parts::engineTime, "02 01 FF", false, "time -1"},
        {&w::V3Parts::engineTime, "04 01 00", false, "time as an OCTET STRING"},
        {&w::V3Parts::authParameters, "02 01 00", false, "authentication parameters as an INTEGER"},
        {&w::V3Parts::privParameters, "04 08 00 00 00 01 00 00 00 02", true, "a salt"},
        {&w::V3Parts::usmTrailer, "04 00", false, "a seventh USM part"},
        {&w::V3Parts::securityTrailer, "00", false, "a byte behind the USM SEQUENCE"},
        {&w::V3Parts::msgData, "31 00", false, "a ScopedPDU that is not a SEQUENCE"},
        {&w::V3Parts::msgData, "04 03 01 02 03", false, "ciphertext without the privacy flag"},
        {&w::V3Parts::msgData, "A0 0B 02 01 01 02 01 00 02 01 00 30 00", false, "a PDU with no ScopedPDU"},
        {&w::V3Parts::msgData, "", false, "no msgData"},
        {&w::V3Parts::messageTrailer, "04 00", false, "a fifth part in the message"},
    };
    for (const PartRow& row : rows) {
        // A fresh V3Parts for each row, so a replaced part never carries over into the next row.
        w::V3Parts parts;
        parts.*row.part = hex(row.bytes);
        // wire::v3Message recomputes every enclosing length. Only the replaced part is malformed,
        // not the containers around it.
        EXPECT_EQ(readsAsV3(w::v3Message(parts)), row.read) << row.why << ": " << row.bytes;
    }
}

// Each string field is tried at its largest allowed size and at one byte more: 32 for engine ID
// and user name, 64 for the two parameter fields.
TEST(V3MessageView, HoldsEveryStringToItsSize) {
    const struct {
        Bytes w::V3Parts::*part;
        std::size_t largest;
    } rows[] = {
        {&w::V3Parts::engineId, 32},
        {&w::V3Parts::userName, 32},
        {&w::V3Parts::authParameters, 64},
        {&w::V3Parts::privParameters, 64},
    };
    for (const auto& row : rows) {
        w::V3Parts parts;
        // The fill byte is arbitrary. Only the length, and the OCTET STRING tag 0x04, matter to
        // the bound.
        parts.*row.part = w::element(0x04, Bytes(row.largest, 0x41));
        EXPECT_TRUE(readsAsV3(w::v3Message(parts))) << row.largest;
        // The same V3Parts is reused with one byte more. The first assignment is fully
        // overwritten, so the two checks differ by that byte alone.
        parts.*row.part = w::element(0x04, Bytes(row.largest + 1, 0x41));
        EXPECT_FALSE(readsAsV3(w::v3Message(parts))) << row.largest + 1;
    }
}

// Whole datagrams, as they come.
TEST(V3MessageView, RefusesTheseDatagrams) {
    // The probe must decode, as the first row below checks, so each other row's refusal comes from
    // its own change.
    const Bytes probe = hex(test::kProbe);
    // Drops the probe's tag and one-byte length. Since "30 81 3E" is read, the content is 62
    // bytes. A length of 3F claims one byte too many, and 3D one byte too few.
    const Bytes content(probe.begin() + 2, probe.end());
    const struct {
        Bytes datagram;
        bool read;
        const char* why;
    } rows[] = {
        {probe, true, "the probe"},
        {hex("30 03 02 01 03"), false, "a version alone"},
        {hex("30 00"), false, "an empty SEQUENCE"},
        {Bytes(), false, "no bytes"},
        {w::concat({hex("30 81 3E"), content}), true, "the long form of a short length"},
        {w::concat({hex("30 84 00 00 00 3F"), content}), false, "an outer length one beyond the datagram"},
        {w::concat({hex("30 3D"), content}), false, "an outer length one short"},
        {w::concat({hex("30 80"), content, hex("00 00")}), false, "the indefinite form"},
        {w::concat({hex("31 3E"), content}), false, "an outer SET"},
        {w::concat({probe, hex("00")}), false, "a byte behind the message"},
        {w::concat({probe, probe}), false, "two messages"},
        {w::message(1, "harbour", 0xA2, w::basicHeader(1, 0, 0), {}), false, "SNMPv2c"},
    };
    // Each datagram goes through readsAsV3, so each is copied to an exact-size block first.
    for (const auto& row : rows) EXPECT_EQ(readsAsV3(row.datagram), row.read) << row.why;
}

// Every strict prefix, from 0 bytes up to one short of the whole, must be refused. The exact-size
// copy lets AddressSanitizer catch any read past the cut.
TEST(V3MessageView, RefusesEveryPrefixOfAMessage) {
    for (const char* sample : {test::kProbe, test::kAuthGet, test::kUnknownEngineReport}) {
        const Bytes datagram = hex(sample);
        // The full sample must decode first, otherwise refusing its prefixes would prove nothing.
        ASSERT_TRUE(readsAsV3(datagram));
        for (std::size_t n = 0; n < datagram.size(); ++n) {
            // The cast gives the iterator arithmetic a signed difference.
            EXPECT_FALSE(readsAsV3(Bytes(datagram.begin(), datagram.begin() + static_cast<long>(n))))
                << "first " << n << " of " << datagram.size() << " bytes";
        }
    }
}

// One whole ScopedPDU, whether it must decode, and why.
struct ScopedRow {
    Bytes scoped;
    bool read;
    const char* why;
};

// Builds a ScopedPDU with an empty context engine ID, the given context name element (empty by
// default) and the given PDU, all written as hex.
Bytes scopedWith(const char* pdu, const char* name = "04 00") {
    return w::scopedPdu(hex("04 00"), hex(name), hex(pdu));
}

// The PDU tags A0, A5 and A8 are read, while A4, A9 and a plain SEQUENCE are refused. request-id
// must fit a signed 32-bit value. The context engine ID may hold up to 32 bytes and the context
// name up to 255.
TEST(ScopedPduView, ReadsOrRefusesEachScopedPduAsItsRowSays) {
    // The header shared by the PDUs that wire::pdu builds here with an empty binding list.
    const Bytes header = w::basicHeader(1, 0, 0);
    const ScopedRow rows[] = {
        {scopedWith("A0 0B 02 01 01 02 01 00 02 01 00 30 00"), true, "a GetRequest"},
        {scopedWith("A5 0B 02 01 01 02 01 00 02 01 0A 30 00"), true, "a GetBulk"},
        {scopedWith("A8 0B 02 01 01 02 01 00 02 01 00 30 00"), true, "a Report"},
        {scopedWith("A4 0B 02 01 01 02 01 00 02 01 00 30 00"), false, "an SNMPv1 trap"},
        {scopedWith("A9 0B 02 01 01 02 01 00 02 01 00 30 00"), false, "a tag beyond the PDUs"},
        {scopedWith("30 0B 02 01 01 02 01 00 02 01 00 30 00"), false, "a SEQUENCE for a PDU"},
        {scopedWith("A0 0E 02 04 80 00 00 00 02 01 00 02 01 00 30 00"), true, "request-id -2147483648"},
        {scopedWith("A0 0C 02 02 FF 80 02 01 00 02 01 00 30 00"), false, "a sign byte that is not needed"},
        {scopedWith("A0 0F 02 05 00 80 00 00 00 02 01 00 02 01 00 30 00"), false, "request-id 2147483648"},
        {scopedWith("A0 0B 02 01 01 02 01 FF 02 01 00 30 00"), false, "a negative error-status"},
        {scopedWith("A0 0B 02 01 01 02 01 00 04 01 00 30 00"), false, "an error-index that is no INTEGER"},
        {scopedWith("A0 0B 02 01 01 02 01 00 02 01 00 31 00"), false, "a binding list that is no SEQUENCE"},
        {scopedWith("A0 0D 02 01 01 02 01 00 02 01 00 30 00 05 00"), false, "something behind the list"},
        {scopedWith("A0 0C 02 01 01 02 01 00 02 01 00 30 01"), false, "a list longer than the PDU"},
        {scopedWith("A0 09 02 01 01 02 01 00 02 01 00"), false, "a PDU without list"},
        {scopedWith("A0 0B 02 01 01 02 01 00 02 01 00 30 00", "04 81 FF"), false, "a name cut short"},
        {w::element(0x30, hex("04 00 04 00")), false, "no PDU at all"},
        {w::element(0x31, w::concat({hex("04 00 04 00"), w::pdu(0xA0, header, {})})), false, "not a SEQUENCE"},
        {w::scopedPdu(hex("02 01 00"), hex("04 00"), w::pdu(0xA0, header, {})), false, "an INTEGER engine ID"},
        {w::scopedPdu(w::element(0x04, Bytes(32, 1)), hex("04 00"), w::pdu(0xA0, header, {})), true, "32 bytes"},
        {w::scopedPdu(w::element(0x04, Bytes(33, 1)), hex("04 00"), w::pdu(0xA0, header, {})), false, "33 bytes"},
        {w::scopedPdu(hex("04 00"), w::element(0x04, Bytes(255, 'c')), w::pdu(0xA0, header, {})), true, "255"},
        {w::scopedPdu(hex("04 00"), w::element(0x04, Bytes(256, 'c')), w::pdu(0xA0, header, {})), false, "256"},
    };
    for (const ScopedRow& row : rows) {
        const test::ExactBytes bytes(row.scoped);
        ScopedPduView view;
        // Decoded both with the default end and with BlockPadding. Each row expects the same
        // answer from both, so padding tolerance never excuses a fault inside the ScopedPDU
        // itself.
        EXPECT_EQ(decodeScopedPdu(bytes.data(), bytes.size(), view), row.read) << row.why;
        EXPECT_EQ(decodeScopedPdu(bytes.data(), bytes.size(), view, ScopedPduEnd::BlockPadding), row.read) << row.why;
    }
}

// A block cipher's plaintext runs on to the end of its block: less than
// AES's block of bytes of any value, and only where the caller says so.
TEST(ScopedPduView, TakesBlockPaddingOnlyWhenToldAndUpToFifteenBytes) {
    // A GetRequest ScopedPDU whose PDU is 2 header bytes plus 11 content bytes, 13 in all.
    const Bytes scoped = scopedWith("A0 0B 02 01 01 02 01 00 02 01 00 30 00");
    // Padding runs from 0 to 16 bytes. The 0xA5 filler shows that the decoder does not check what
    // the padding holds.
    for (std::size_t padding = 0; padding <= 16; ++padding) {
        const test::ExactBytes bytes(w::concat({scoped, Bytes(padding, 0xA5)}));
        ScopedPduView view;
        // BlockPadding accepts 0 through 15 trailing bytes. With 16 it refuses, since a full block
        // of padding is refused.
        EXPECT_EQ(decodeScopedPdu(bytes.data(), bytes.size(), view, ScopedPduEnd::BlockPadding), padding <= 15)
            << padding;
        if (padding <= 15) {
            // The PDU slice stays at 13 bytes, so the padding is never counted into the PDU. This
            // is checked only where decoding is expected to succeed.
            EXPECT_EQ(view.pdu.size, 13u) << padding;
        }
        // Without BlockPadding, any trailing byte at all makes the decode fail.
        EXPECT_EQ(decodeScopedPdu(bytes.data(), bytes.size(), view), padding == 0) << padding;
    }
}

}  // namespace
}  // namespace quillow
