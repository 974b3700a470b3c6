// SPDX-License-Identifier: MIT
// The SNMPv3 message as it is written: exact bytes, the offsets a caller
// fills in, round trips of every field through the views, and the fields
// the encoder refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message/report.h"
#include "message/v3.h"
#include "message/v3_encode.h"
#include "support/bytes.h"
#include "support/messages.h"
#include "v3_samples.h"

namespace quillow {
namespace {

using test::Bytes;
using test::bytesOf;
using test::hex;
using test::spanOf;
using test::toHex;

// Offsets count from the datagram's first byte. The outer header and version fill 0–4, the header
// SEQUENCE 5–6 and the msgID tag and length 7–8, so msgID content starts at 9. The empty
// authentication parameters sit at 40 with length 0, and the request-id content starts at 52.
TEST(V3Encoding, WritesTheDiscoveryProbeByteForByte) {
    V3Offsets offsets;
    const Bytes probe = encodeDiscoveryProbe(0x12345678, 0x2A3B4C5D, &offsets);
    EXPECT_EQ(toHex(probe), toHex(hex(test::kProbe)));
    EXPECT_EQ(offsets.msgId.offset, 9u);
    EXPECT_EQ(offsets.msgId.length, 4u);
    EXPECT_EQ(offsets.authParameters.offset, 40u);
    EXPECT_EQ(offsets.authParameters.length, 0u);
    EXPECT_EQ(offsets.requestId.offset, 52u);
    EXPECT_EQ(offsets.requestId.length, 4u);
    // A negative msgID gives an empty result. So does a maximum size of 483, one below the 484
    // that the ciphertext test writes.
    EXPECT_TRUE(encodeDiscoveryProbe(-1, 0x2A3B4C5D).empty());
    EXPECT_TRUE(encodeDiscoveryProbe(0x12345678, 0x2A3B4C5D, nullptr, 483).empty());
}

TEST(V3Encoding, WritesAnAuthNoPrivGetRequestWithItsMacZeroed) {
    const auto get = test::v3Pdu(kTagGetRequest, 0x01000002, "1.3.6.1.2.1.1.1.0");
    V3Offsets offsets;
    const Bytes bytes = test::encodeV3(test::authGetFields(*get), &offsets);
    EXPECT_EQ(toHex(bytes), toHex(hex(test::kAuthGet)));
    // 122 is the two header bytes 30 78 plus the 0x78 = 120 bytes of content they announce.
    EXPECT_EQ(v3EncodedSize(test::authGetFields(*get)), 122u);
    EXPECT_EQ(offsets.msgId.offset, 9u);
    // The 12 zero bytes of the MAC start at 60. The user name "harbour" ends at 57, and its 04 0C
    // header fills 58–59.
    EXPECT_EQ(offsets.authParameters.offset, 60u);
    EXPECT_EQ(offsets.authParameters.length, 12u);
    // The ScopedPDU begins at 74. Its context engine ID, empty context name, PDU header and the 02
    // 04 header come before the request-id, which starts 22 bytes in.
    EXPECT_EQ(offsets.requestId.offset, 96u);
    EXPECT_EQ(offsets.requestId.length, 4u);
}

TEST(V3Encoding, WritesTheReportOfAnUnknownEngineIdNotReportable) {
    V3Offsets offsets;
    // reportFrame sets the reportable flag, yet kUnknownEngineReport carries flags 00, so the
    // Report goes out with that bit cleared. 0x2A3B4C5D is the probe's request-id sent back, and 7
    // is written as a Counter, 41 01 07.
    const Bytes report = encodeReport(test::reportFrame(), 0x2A3B4C5D, UsmStat::UnknownEngineIds, 7, &offsets);
    EXPECT_EQ(toHex(report), toHex(hex(test::kUnknownEngineReport)));
    // Here the ScopedPDU starts at 56, because the security parameters carry no user name and no
    // MAC.
    EXPECT_EQ(offsets.requestId.offset, 78u);
    // UsmStat::Other names no counter, since usmStatOid gives null for it, so no Report is
    // written.
    EXPECT_TRUE(encodeReport(test::reportFrame(), 1, UsmStat::Other, 7).empty());
    V3MessageFields encrypted = test::reportFrame();
    encrypted.flags = kV3FlagAuth | kV3FlagPriv;
    // A Report under privacy is refused even with a real counter.
    EXPECT_TRUE(encodeReport(encrypted, 1, UsmStat::DecryptionErrors, 1).empty());
}

// The ScopedPDU alone is what a caller encrypts: the very bytes the
// plaintext message carries.
TEST(V3Encoding, WritesTheScopedPduAloneAsTheMessageCarriesIt) {
    const auto get = test::v3Pdu(kTagGetRequest, 0x01000002, "1.3.6.1.2.1.1.1.0");
    const V3MessageFields fields = test::authGetFields(*get);
    const std::size_t size = scopedPduEncodedSize(fields.scoped);
    // 48 is the 30 2E header plus 0x2E = 46 bytes: the last 48 bytes of kAuthGet.
    ASSERT_EQ(size, 48u);
    // The 0xEE fill makes any byte the encoder skipped show up in the comparison.
    Bytes scoped(size, 0xEE);
    ByteRange requestId;
    ASSERT_TRUE(encodeScopedPdu(fields.scoped, scoped.data(), scoped.size(), &requestId));
    const Bytes whole = hex(test::kAuthGet);
    EXPECT_EQ(toHex(scoped), toHex(Bytes(whole.end() - 48, whole.end())));
    // The offset counts from the ScopedPDU's own first byte: 96 in the whole message minus its
    // start at 74 gives 22.
    EXPECT_EQ(requestId.offset, 96u - 74u);
    // The buffer must hold the whole ScopedPDU; one byte short fails, here without asking for the
    // request-id offset.
    EXPECT_FALSE(encodeScopedPdu(fields.scoped, scoped.data(), size - 1));
}

// An encrypted message carries the caller's ciphertext as it is; no
// request-id is to be found in it.
TEST(V3Encoding, WritesTheCiphertextAsMsgData) {
    V3MessageFields f;
    f.msgId = 0x7FFFFFFF;
    f.maxSize = 484;
    f.flags = kV3FlagAuth | kV3FlagPriv | kV3FlagReportable;
    f.engineId = spanOf(test::sampleEngineId());
    f.userName = textSpan("u");
    // A 16-byte MAC is reserved as zeros, though the message carries no PDU of its own.
    f.macLength = 16;
    const Bytes salt = hex("00 00 00 01 00 00 00 02");
    const Bytes cipher = hex("DE AD BE EF 01 02 03");
    f.privParameters = spanOf(salt);
    f.encryptedPdu = spanOf(cipher);
    V3Offsets offsets;
    const Bytes bytes = test::encodeV3(f, &offsets);
    ASSERT_FALSE(bytes.empty());
    // The ciphertext goes out last as an OCTET STRING, tag 04 with length 07.
    EXPECT_EQ(toHex(Bytes(bytes.end() - 9, bytes.end())), "04 07 DE AD BE EF 01 02 03");
    // Bytes 2–21 hold version 3, the header SEQUENCE, msgID 7F FF FF FF, msgMaxSize 484 as 01 E4,
    // and flags 07, all three flag bits set.
    EXPECT_EQ(toHex(Bytes(bytes.begin() + 2, bytes.begin() + 22)),
              "02 01 03 30 10 02 04 7F FF FF FF 02 02 01 E4 04 01 07 02 01");
    // Length 0 records that an encrypted message has no request-id to patch.
    EXPECT_EQ(offsets.requestId.length, 0u);
    EXPECT_EQ(offsets.authParameters.length, 16u);
}

// A request encoded once serves as the template of the next: its ids are
// overwritten in place, and the bytes are those of the next request
// encoded afresh.
TEST(V3Encoding, AnEncodingIsATemplateForTheNextIds) {
    const auto first = test::v3Pdu(kTagGetRequest, 0x01000002, "1.3.6.1.2.1.1.1.0");
    V3Offsets offsets;
    Bytes bytes = test::encodeV3(test::authGetFields(*first), &offsets);
    // Both new ids keep four content bytes with the top bit clear, like the originals 0x01000001
    // and 0x01000002, so patching changes no length.
    const std::uint8_t msgId[] = {0x7F, 0xFF, 0xFF, 0xFE};
    const std::uint8_t requestId[] = {0x55, 0x66, 0x77, 0x88};
    std::memcpy(bytes.data() + offsets.msgId.offset, msgId, sizeof msgId);
    std::memcpy(bytes.data() + offsets.requestId.offset, requestId, sizeof requestId);

    const auto next = test::v3Pdu(kTagGetRequest, 0x55667788, "1.3.6.1.2.1.1.1.0");
    V3MessageFields fields = test::authGetFields(*next);
    fields.msgId = 0x7FFFFFFE;
    // Matching a fresh encoding shows that nothing else in the message depends on the two ids.
    EXPECT_EQ(toHex(bytes), toHex(test::encodeV3(fields)));
}

// Every field goes out and comes back through the views as it was, at the
// edges of its range and its size.
TEST(V3Encoding, EveryFieldComesBackThroughTheViews) {
    // The engine ID and context name sit one byte below the lengths that
    // RefusesFieldsItCannotWrite rejects: 32 against 33, and 255 against 256.
    const Bytes engine32(32, 0xE1);
    const Bytes user32(32, 'u');
    const Bytes context255(255, 'c');
    const Bytes mac48(48, 0x00);
    const Bytes salt = hex("01 02 03 04 05 06 07 08");
    const Bytes cipher(200, 0xC3);
    struct Case {
        const char* name;
        std::function<void(V3MessageFields&)> edit;
    };
    const Case cases[] = {
        {"as it is", [](V3MessageFields&) {}},
        {"smallest numbers",
         [](V3MessageFields& f) {
             f.msgId = 0;
             f.maxSize = 484;
             f.engineBoots = 0;
             f.engineTime = 0;
             // Flags 0 is noAuthNoPriv, and a MAC length of 0 goes with it.
             f.flags = 0;
             f.macLength = 0;
         }},
        {"largest numbers",
         [](V3MessageFields& f) {
             // 0x7FFFFFFF is the largest positive 32-bit value, the top of each field's range.
             f.msgId = 0x7FFFFFFF;
             f.maxSize = 0x7FFFFFFF;
             f.engineBoots = 0x7FFFFFFF;
             f.engineTime = 0x7FFFFFFF;
         }},
        {"longest strings",
         [&](V3MessageFields& f) {
             f.engineId = spanOf(engine32);
             f.userName = spanOf(user32);
             f.scoped.contextEngineId = spanOf(engine32);
             f.scoped.contextName = spanOf(context255);
             f.macLength = 48;
             f.privParameters = spanOf(salt);
         }},
        {"empty strings",
         [](V3MessageFields& f) {
             // Default spans are empty. bytesOf turns any size-0 span into an empty vector,
             // whatever its pointer, so both sides compare equal.
             f.engineId = ByteSpan();
             f.userName = ByteSpan();
             f.scoped.contextEngineId = ByteSpan();
         }},
        {"reserved flag bits pass", [](V3MessageFields& f) { f.flags = 0xF9; }},
        {"encrypted",
         [&](V3MessageFields& f) {
             f.flags = kV3FlagAuth | kV3FlagPriv;
             f.privParameters = spanOf(salt);
             f.encryptedPdu = spanOf(cipher);
         }},
    };
    // A GetBulk with request-id -5 checks that both the PDU type and the sign survive the
    // ScopedPDU.
    const auto get = test::v3Pdu(kTagGetBulkRequest, -5, "1.3.6.1.2.1.2.2");
    for (const Case& c : cases) {
        V3MessageFields f = test::authGetFields(*get);
        c.edit(f);
        V3Offsets offsets;
        const test::ExactBytes bytes(test::encodeV3(f, &offsets));
        ASSERT_GT(bytes.size(), 0u) << c.name;
        V3MessageView view;
        ASSERT_TRUE(decodeV3Message(bytes.data(), bytes.size(), view)) << c.name;
        EXPECT_EQ(view.msgId, f.msgId) << c.name;
        EXPECT_EQ(view.maxSize, f.maxSize) << c.name;
        EXPECT_EQ(view.flags, f.flags) << c.name;
        EXPECT_EQ(bytesOf(view.engineId), bytesOf(f.engineId)) << c.name;
        EXPECT_EQ(view.engineBoots, f.engineBoots) << c.name;
        EXPECT_EQ(view.engineTime, f.engineTime) << c.name;
        EXPECT_EQ(bytesOf(view.userName), bytesOf(f.userName)) << c.name;
        // The encoder leaves the MAC as macLength zero bytes, so zeros are what decode.
        EXPECT_EQ(bytesOf(view.authParameters), Bytes(f.macLength, 0x00)) << c.name;
        EXPECT_EQ(view.authParametersOffset, offsets.authParameters.offset) << c.name;
        // The view's span points into the datagram itself at the recorded offset, not at a copy.
        EXPECT_EQ(view.authParameters.data, bytes.data() + view.authParametersOffset) << c.name;
        EXPECT_EQ(bytesOf(view.privParameters), bytesOf(f.privParameters)) << c.name;
        // 0xF9 sets the auth bit and the reserved bits but clears the privacy bit, so that case
        // decodes as plaintext.
        EXPECT_EQ(view.encrypted, (f.flags & kV3FlagPriv) != 0) << c.name;
        // In an encrypted message msgData is the ciphertext as written, and there is no ScopedPDU
        // to read.
        if (view.encrypted) {
            EXPECT_EQ(bytesOf(view.msgData), cipher) << c.name;
            continue;
        }
        ScopedPduView scoped;
        ASSERT_TRUE(decodeScopedPdu(view.msgData.data, view.msgData.size, scoped)) << c.name;
        EXPECT_EQ(bytesOf(scoped.contextEngineId), bytesOf(f.scoped.contextEngineId)) << c.name;
        EXPECT_EQ(bytesOf(scoped.contextName), bytesOf(f.scoped.contextName)) << c.name;
        EXPECT_EQ(scoped.pduType, kTagGetBulkRequest) << c.name;
        EXPECT_EQ(scoped.requestId, -5) << c.name;
        // The ScopedPDU gives its request-id offset from its own start; adding that start yields
        // the offset the encoder recorded for the whole message.
        const std::size_t scopedStart = static_cast<std::size_t>(view.msgData.data - bytes.data());
        EXPECT_EQ(scopedStart + scoped.requestIdBytes.offset, offsets.requestId.offset) << c.name;
        EXPECT_EQ(scoped.requestIdBytes.length, offsets.requestId.length) << c.name;
    }
}

TEST(V3Encoding, RefusesFieldsItCannotWrite) {
    // Engine IDs and user names of 33 bytes and a context name of 256 are one past the longest the
    // round trip writes. 65 bytes is refused for the MAC and for the privacy parameters alike.
    const Bytes engine33(33, 0xE1);
    const Bytes context256(256, 'c');
    const Bytes salt65(65, 0x01);
    // A v1 Trap may not go into a ScopedPDU, so it is among the refusals.
    const auto trap = test::v3Pdu(kTagTrap, 1);
    // Built with no PDU at all, unlike a null pointer to a message.
    const SnmpMessage noPdu;
    struct Case {
        const char* name;
        std::function<void(V3MessageFields&)> edit;
    };
    const Case cases[] = {
        {"negative msgID", [](V3MessageFields& f) { f.msgId = -1; }},
        {"msgMaxSize below 484", [](V3MessageFields& f) { f.maxSize = 483; }},
        {"negative boots", [](V3MessageFields& f) { f.engineBoots = -1; }},
        {"negative time", [](V3MessageFields& f) { f.engineTime = -2147483647 - 1; }},
        {"engine ID of 33 bytes", [&](V3MessageFields& f) { f.engineId = spanOf(engine33); }},
        {"user name of 33 bytes", [&](V3MessageFields& f) { f.userName = spanOf(engine33); }},
        {"context engine ID of 33 bytes", [&](V3MessageFields& f) { f.scoped.contextEngineId = spanOf(engine33); }},
        {"context name of 256 bytes", [&](V3MessageFields& f) { f.scoped.contextName = spanOf(context256); }},
        {"MAC of 65 bytes", [](V3MessageFields& f) { f.macLength = 65; }},
        {"privacy parameters of 65 bytes", [&](V3MessageFields& f) { f.privParameters = spanOf(salt65); }},
        {"privacy without authentication", [](V3MessageFields& f) { f.flags = kV3FlagPriv; }},
        {"no PDU message", [](V3MessageFields& f) { f.scoped.pdu = nullptr; }},
        {"a message without PDU", [&](V3MessageFields& f) { f.scoped.pdu = &noPdu; }},
        {"an SNMPv1 trap", [&](V3MessageFields& f) { f.scoped.pdu = trap.get(); }},
        {"a span without bytes",
         [](V3MessageFields& f) {
             // A null pointer with size 3: a span that claims bytes it does not point to.
             f.userName = ByteSpan{nullptr, 3};
         }},
        {"a ciphertext without bytes",
         [](V3MessageFields& f) {
             f.flags = kV3FlagAuth | kV3FlagPriv;
             f.encryptedPdu = ByteSpan{nullptr, 8};
         }},
    };
    const auto get = test::v3Pdu(kTagGetRequest, 0x01000002, "1.3.6.1.2.1.1.1.0");
    for (const Case& c : cases) {
        V3MessageFields f = test::authGetFields(*get);
        c.edit(f);
        // A refused field makes the size 0, which encodeV3 treats as failure.
        EXPECT_EQ(v3EncodedSize(f), 0u) << c.name;
        Bytes buffer(200, 0xEE);
        // 122 is the size of the unedited message, so any refusal here comes from the field, not
        // from the buffer length.
        EXPECT_FALSE(encodeV3Message(f, buffer.data(), 122)) << c.name;
        // A refused encoding writes nothing into the buffer, not even a prefix.
        EXPECT_EQ(buffer, Bytes(200, 0xEE)) << c.name << ": written all the same";
    }
    // A buffer of any other size than encodedSize is left alone.
    const V3MessageFields f = test::authGetFields(*get);
    Bytes buffer(200, 0xEE);
    // 121 and 123 lie just either side of the 122 that v3EncodedSize gives.
    EXPECT_FALSE(encodeV3Message(f, buffer.data(), 121));
    EXPECT_FALSE(encodeV3Message(f, buffer.data(), 123));
    EXPECT_EQ(buffer, Bytes(200, 0xEE));
}

TEST(UsmStats, TellsWhichCounterAReportNames) {
    const struct {
        const char* oid;
        UsmStat stat;
    } cases[] = {
        {"1.3.6.1.6.3.15.1.1.1.0", UsmStat::UnsupportedSecLevels},
        {"1.3.6.1.6.3.15.1.1.2.0", UsmStat::NotInTimeWindows},
        {"1.3.6.1.6.3.15.1.1.3.0", UsmStat::UnknownUserNames},
        {"1.3.6.1.6.3.15.1.1.4.0", UsmStat::UnknownEngineIds},
        {"1.3.6.1.6.3.15.1.1.5.0", UsmStat::WrongDigests},
        {"1.3.6.1.6.3.15.1.1.6.0", UsmStat::DecryptionErrors},
        {"1.3.6.1.6.3.15.1.1.7.0", UsmStat::Other},
        {"1.3.6.1.6.3.15.1.1.0.0", UsmStat::Other},
        {"1.3.6.1.6.3.15.1.1.4.1", UsmStat::Other},
        {"1.3.6.1.6.3.15.1.1.4", UsmStat::Other},
        {"1.3.6.1.6.3.15.1.1.4.0.0", UsmStat::Other},
        {"1.3.6.1.6.3.11.1.1.4.0", UsmStat::Other},
        {"1.3.6.1.2.1.1.3.0", UsmStat::Other},
    };
    for (const auto& c : cases) {
        const auto report = test::v3Pdu(kTagReport, 1, c.oid);
        // Only usmStats counters 1 to 6 with instance .0 are recognized. Counter 7, counter 0, a
        // wrong or missing instance, an extra arc, another subtree and sysUpTime.0 all give Other.
        EXPECT_EQ(reportedUsmStat(*report), c.stat) << c.oid;
        if (c.stat != UsmStat::Other) {
            // usmStatOid returns the exact OID text that each recognized counter is read from.
            EXPECT_STREQ(usmStatOid(c.stat), c.oid);
        }
        // The same binding in another PDU is no Report's reason.
        EXPECT_EQ(reportedUsmStat(*test::v3Pdu(kTagGetResponse, 1, c.oid)), UsmStat::Other) << c.oid;
    }
    // A Report with no bindings names no counter.
    EXPECT_EQ(reportedUsmStat(*test::v3Pdu(kTagReport, 1)), UsmStat::Other);
    // Other maps to no OID.
    EXPECT_EQ(usmStatOid(UsmStat::Other), nullptr);
}

}  // namespace
}  // namespace quillow
