// SPDX-License-Identifier: MIT
// The receiver's SNMPv3 path (trapd/usm.h, trapd/receiver_v3.cpp): traps
// and informs of every level handed on with their user and context, the
// Response to an inform under the inform's own security, the Report that
// answers a discovery probe and each refusal a sender waits for, the
// senders' clocks, repeats of an inform, the keys made once, the user lines
// of the configuration file, the engine's state file and the lines the
// program writes. The notifications are written by the tests' own BER writer
// and sealed with the security layer (trapd_v3_support.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "message/report.h"
#include "support/bytes.h"
#include "support/wire.h"
#include "tools/trapd_format.h"
#include "tools/trapd_options.h"
#include "trapd/access.h"
#include "trapd/engine_state.h"
#include "trapd/receiver.h"
#include "trapd/usm.h"
#include "trapd_v3_support.h"

namespace quillow {
namespace {

using security::AuthProtocol;
using security::PrivProtocol;
using test::Bytes;
using test::hex;
using test::toHex;
using test::V3Frame;
using test::V3User;
namespace w = wire;

using namespace std::string_literals;

// The receiver's own engine ID, given to every Fixture's receiver. Informs are sealed for it, and
// every Response and Report must carry it back.
const std::string kOwnEngine = "\x80\x00\x7E\xD9\x05 receiver-owns-it"s;
// A sender's engine ID, in the text format (4) of RFC 3411.
const std::string kSenderEngine = "\x80\x00\x7E\xD9\x04sender-one"s;
// A second sender engine, which only eve's configuration line names. A trap of ana's from it is
// therefore refused as an unknown engine.
const std::string kOtherSender = "\x80\x00\x7E\xD9\x04sender-two"s;
// The contextEngineID placed in every scopedNotification. No user line names it, so a trap sent
// with it as the sender's engine comes from "an engine no user names".
const std::string kContextEngine = "\x80\x00\x7E\xD9\x04originator"s;
// Monotonic milliseconds at which the receiver's engine started. The engine time a message meets
// is whole seconds past this, so kStartMs + 42000 is engine time 42.
constexpr std::int64_t kStartMs = 1000;
// The receiver's boots. Informs are sealed with them and Reports must carry them; one boot fewer
// falls outside the time window.
constexpr std::uint32_t kBoots = 7;

// Users whose protocols match their configuration lines; each test seals with these pass phrases,
// so any change must be made in configLines too. ana is authPriv and named for kSenderEngine; ben
// is MD5 only; cai has no security at all.
const V3User kAna{"ana", AuthProtocol::Sha256, "ana auth pass", PrivProtocol::Aes128, "ana priv pass"};
const V3User kBen{"ben", AuthProtocol::Md5, "ben auth pass", PrivProtocol::None, ""};
const V3User kCai{"cai", AuthProtocol::None, "", PrivProtocol::None, ""};
// SHA-1's 20 bytes of key are stretched to AES192's 24, the C way.
const V3User kDee{"dee", AuthProtocol::Sha1, "dee auth pass", PrivProtocol::Aes192C, "dee priv pass"};
// eve is the only DES user. sealedV3 pads her ScopedPDU to whole 8-byte blocks, which a reply
// opened for her must tolerate.
const V3User kEve{"eve", AuthProtocol::Sha1, "eve auth pass", PrivProtocol::Des, "eve priv pass"};
// fay covers the longest MAC: SHA-512, with AES256 privacy.
const V3User kFay{"fay", AuthProtocol::Sha512, "fay auth pass", PrivProtocol::Aes256, "fay priv pass"};

// Lower-case hex with no "0x", the same text the configuration reader parses and the output
// writes. For example, the five-byte prefix of makeEngineId gives "80007ed905".
std::string hexOf(const std::string& bytes) { return trapd::hexText(bytes); }

// The configuration the users above come from, through the file's reader.
std::vector<std::string> configLines() {
    // ana and cai are bound to kSenderEngine and eve to kOtherSender. ben, dee and fay name no
    // engine, yet every line with pass phrases also serves the receiver's own engine, which is how
    // ana's informs pass. "SHA" reads as SHA-1 and "AES" as AES128.
    return {"user ana engine " + hexOf(kSenderEngine) + " SHA-256 \"ana auth pass\" AES \"ana priv pass\"",
            "user ben MD5 \"ben auth pass\"",
            "user cai engine " + hexOf(kSenderEngine),
            "user dee SHA \"dee auth pass\" AES192C \"dee priv pass\"",
            "user fay SHA-512 \"fay auth pass\" AES256 \"fay priv pass\"",
            "user eve engine " + hexOf(kOtherSender) + " SHA \"eve auth pass\" DES \"eve priv pass\""};
}

// sysUpTime.0, which must be the first binding of a v2 trap or inform.
const std::vector<std::uint32_t> kSysUpTime{1, 3, 6, 1, 2, 1, 1, 3, 0};
// snmpTrapOID.0, which must be the second binding; its value becomes Notification::trapOid.
const std::vector<std::uint32_t> kSnmpTrapOid{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
// linkUp, the notification OID every sample carries.
const std::vector<std::uint32_t> kLinkUp{1, 3, 6, 1, 6, 3, 1, 1, 5, 4};

// The variable-binding list (SEQUENCE, tag 0x30) shared by every notification. The first test
// compares a Response's bindings with it byte for byte.
Bytes bindings() {
    // TimeTicks (tag 0x43) of 4200 becomes Notification::uptime. The third binding's string
    // "uplink" is checked as bindings[2].
    return w::element(0x30, w::concat({w::varbind(w::oid(kSysUpTime), w::unsignedNumber(0x43, 4200)),
                                       w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp)),
                                       w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 7}), w::octets("uplink"))}));
}

// A ScopedPDU with kContextEngine and the given context name around a PDU of `tag`. The tag is
// 0xA6 for an InformRequest and 0xA7 for an SNMPv2-Trap, with error status and index both 0.
Bytes scopedNotification(std::uint8_t tag, std::int32_t requestId, const std::string& contextName = "ctx") {
    return w::scopedPdu(Bytes(kContextEngine.begin(), kContextEngine.end()), contextName,
                        w::element(tag, w::concat({w::basicHeader(requestId, 0, 0), bindings()})));
}

// Short names for the msgFlags bits, so flags can be combined inline in the rows below.
constexpr std::uint8_t kAuth = kV3FlagAuth;
constexpr std::uint8_t kAuthPriv = kV3FlagAuth | kV3FlagPriv;
constexpr std::uint8_t kReportable = kV3FlagReportable;

// The highest level a user's protocols allow, since privacy implies authentication. kAna gives
// auth|priv, kBen auth, and kCai or benBare 0.
std::uint8_t flagsOf(const V3User& user) {
    if (user.priv != PrivProtocol::None) return kAuthPriv;
    return user.auth != AuthProtocol::None ? kAuth : 0;
}

// An inform to the receiver's engine at the receiver's own boots and time.
Bytes inform(const V3User& user, std::int32_t requestId, std::uint32_t time = 42, std::int32_t msgId = 0x01020304) {
    // Always reportable and addressed to kOwnEngine at kBoots. The default time 42 equals the
    // engine time of Fixture::handle's default moment, so an inform is inside the window unless a
    // test moves one of them. The msgId default is what a Response must echo.
    return test::sealedV3(user, V3Frame{kOwnEngine, kBoots, time, msgId, std::uint8_t(flagsOf(user) | kReportable)},
                          scopedNotification(0xA6, requestId));
}

// Never reportable, with the sender's engine and clock chosen by the caller. The msgID and
// request-id are fixed, since nothing about traps checks them.
Bytes trap(const V3User& user, const std::string& engine, std::uint32_t boots, std::uint32_t time) {
    return test::sealedV3(user, V3Frame{engine, boots, time, 0x0A0B0C0D, flagsOf(user)}, scopedNotification(0xA7, 99));
}

// A loopback sender. Varying `last` lets one test play several devices that share an engine ID.
sockets::Endpoint loopback(std::uint16_t port, std::uint8_t last = 1) {
    sockets::Endpoint e;
    e.family = sockets::Family::IPv4;
    e.address[0] = 127;
    e.address[3] = last;
    e.port = port;
    return e;
}

// Keeps a copy of each reply, in the order sent, and ignores where it goes. It always reports the
// send as done, so no test exercises a failing send.
class RecordingReplier : public trapd::Replier {
public:
    bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint&) override {
        replies.emplace_back(bytes, bytes + size);
        return true;
    }
    std::vector<Bytes> replies;
};

// Each test, and each table row, builds its own Fixture. Counters, learned clocks and the
// duplicate memory therefore start empty every time.
struct Fixture {
    trapd::Access access;
    trapd::Counters counters;
    trapd::ReceiverOptions options;
    RecordingReplier replier;
    std::unique_ptr<trapd::Receiver> receiver;

    // Each user line must read without error; a failure is reported with the line and the reason
    // but does not stop the test.
    Fixture() {
        for (const std::string& line : configLines()) {
            std::string error;
            EXPECT_TRUE(trapd::readConfigLine(line, access, error)) << line << ": " << error;
        }
        // The community used by the v2c trap at the end of the duplicate test.
        access.addCommunity("harbour");
        // Repeats of an inform are recognised for 5 s. The duplicate test sends its first copy
        // again 6 s later to get past this window.
        options.duplicateWindowMs = 5000;
        // The receiver is given its engine before any datagram is handled, as every check of
        // engine ID, boots and time needs it.
        receiver.reset(new trapd::Receiver(access, counters, options));
        trapd::LocalEngine engine;
        engine.engineId = kOwnEngine;
        engine.boots = kBoots;
        engine.startMs = kStartMs;
        std::string error;
        EXPECT_TRUE(receiver->setEngine(engine, error)) << error;
    }

    // At 42 s of the receiver's engine time unless told otherwise.
    trapd::Verdict handle(const Bytes& datagram, trapd::Notification& out, std::int64_t atMs = kStartMs + 42000,
                          const sockets::Endpoint& from = loopback(40000)) {
        // The wall-clock stamp only feeds Notification::receivedMs. Windows and engine time follow
        // monotonicMs alone.
        trapd::Stamp stamp;
        stamp.unixMs = 1797139338950;
        stamp.monotonicMs = atMs;
        return receiver->handle(datagram.data(), datagram.size(), from, stamp, replier, out);
    }
};

// Copies a span's bytes into a string so it can be compared with the engine-ID constants.
std::string spanText(const ByteSpan& span) { return std::string(reinterpret_cast<const char*>(span.data), span.size); }

// Traps and informs of every level, each handed on with its user, level,
// engine and context; an inform answered with its Response under its own
// user and level, with the receiver's engine ID, boots and time, and the
// inform's request-id, context and bindings byte for byte.
TEST(TrapReceiverV3, HandsOnNotificationsOfEveryLevelAndAnswersInformsUnderTheirOwnSecurity) {
    // One row per user and kind. `engine` is the engine ID the Notification must report: the
    // sender's for a trap, and kOwnEngine for an inform.
    struct Row {
        const char* name;
        const V3User& user;
        bool isInform;
        const std::string& engine;
        trapd::SecurityLevel level;
    };
    const Row rows[] = {
        {"noAuthNoPriv trap", kCai, false, kSenderEngine, trapd::SecurityLevel::NoAuthNoPriv},
        {"SHA-256/AES trap", kAna, false, kSenderEngine, trapd::SecurityLevel::AuthPriv},
        {"SHA/DES trap", kEve, false, kOtherSender, trapd::SecurityLevel::AuthPriv},
        {"MD5 inform", kBen, true, kOwnEngine, trapd::SecurityLevel::AuthNoPriv},
        {"SHA-256/AES inform", kAna, true, kOwnEngine, trapd::SecurityLevel::AuthPriv},
        {"SHA/AES192C inform", kDee, true, kOwnEngine, trapd::SecurityLevel::AuthPriv},
        {"SHA-512/AES256 inform", kFay, true, kOwnEngine, trapd::SecurityLevel::AuthPriv},
    };
    // A fresh Fixture per row keeps each "exactly one" count below independent of the other rows.
    for (const Row& row : rows) {
        Fixture f;
        trapd::Notification n;
        // A trap's boots 3 and time 500 are arbitrary, because a fresh receiver has no clock for
        // the sender yet and the first authentic trap sets it. Request-id 0x5EED lets the
        // Response's echo be checked.
        const Bytes datagram = row.isInform ? inform(row.user, 0x5EED) : trap(row.user, row.engine, 3, 500);
        ASSERT_EQ(f.handle(datagram, n), trapd::Verdict::Accepted) << row.name;
        EXPECT_EQ(n.version, trapd::Version::V3) << row.name;
        EXPECT_EQ(n.kind, row.isInform ? trapd::Kind::Inform : trapd::Kind::Trap) << row.name;
        EXPECT_EQ(n.securityName, row.user.name) << row.name;
        EXPECT_EQ(n.securityLevel, row.level) << row.name;
        EXPECT_EQ(n.engineId, row.engine) << row.name;
        EXPECT_EQ(n.contextEngineId, kContextEngine) << row.name;
        EXPECT_EQ(n.contextName, "ctx") << row.name;
        EXPECT_EQ(n.uptime, 4200u) << row.name;
        EXPECT_EQ(n.trapOid, "1.3.6.1.6.3.1.1.5.4") << row.name;
        ASSERT_EQ(n.bindings.size(), 3u) << row.name;
        EXPECT_EQ(n.bindings[2].value, "uplink") << row.name;
        // Only this one message has been handled, so the accepted counter must read 1.
        EXPECT_EQ(trapd::read(f.counters.accepted), 1u) << row.name;
        if (!row.isInform) {
            EXPECT_TRUE(f.replier.replies.empty()) << row.name << ": a trap is never answered";
            continue;
        }
        EXPECT_EQ(n.requestId, 0x5EED) << row.name;
        ASSERT_EQ(f.replier.replies.size(), 1u) << row.name;
        // Opened with the same user's keys, so the MAC check and the decryption prove that the
        // Response was sealed under the inform's own user.
        const test::OpenedReply reply = test::openReply(f.replier.replies[0], row.user);
        ASSERT_TRUE(reply.read) << row.name << ": " << toHex(f.replier.replies[0]);
        // The inform's default msgID, echoed back.
        EXPECT_EQ(reply.view.msgId, 0x01020304) << row.name;
        // Same level as the inform, but the reportable bit is cleared, since a Response asks for
        // nothing back.
        EXPECT_EQ(reply.view.flags, flagsOf(row.user)) << row.name << ": the inform's level, not reportable";
        EXPECT_EQ(reply.engineId, kOwnEngine) << row.name;
        EXPECT_EQ(reply.view.engineBoots, static_cast<std::int32_t>(kBoots)) << row.name;
        // The Fixture handled the inform at kStartMs + 42000, so the receiver's engine time is 42.
        EXPECT_EQ(reply.view.engineTime, 42) << row.name;
        EXPECT_EQ(reply.user, row.user.name) << row.name;
        EXPECT_TRUE(reply.authentic) << row.name;
        // Encrypted exactly when the inform was authPriv; an authNoPriv inform gets a plaintext
        // ScopedPDU.
        EXPECT_EQ(reply.view.encrypted, row.level == trapd::SecurityLevel::AuthPriv) << row.name;
        ASSERT_TRUE(reply.scopedRead) << row.name;
        EXPECT_EQ(spanText(reply.scoped.contextEngineId), kContextEngine) << row.name;
        EXPECT_EQ(spanText(reply.scoped.contextName), "ctx") << row.name;
        // 0xA2 is the Response PDU tag.
        EXPECT_EQ(reply.scoped.pduType, 0xA2) << row.name;
        EXPECT_EQ(reply.scoped.requestId, 0x5EED) << row.name;
        EXPECT_EQ(reply.scoped.errorStatus, 0) << row.name;
        EXPECT_EQ(reply.scoped.errorIndex, 0) << row.name;
        EXPECT_EQ(toHex(Bytes(reply.scoped.bindings.data, reply.scoped.bindings.data + reply.scoped.bindings.size)),
                  toHex(bindings()))
            << row.name;
        // Acknowledged counts Responses sent, one for the single inform.
        EXPECT_EQ(trapd::read(f.counters.acknowledged), 1u) << row.name;
    }
}

// The Report of an unknown engine ID, carrying the receiver's engine ID,
// boots and time (seconds since its start), in answer to the probe: no
// engine ID, noAuthNoPriv, reportable.
TEST(TrapReceiverV3, AnswersADiscoveryProbeWithItsEngineIdBootsAndTime) {
    // The probe is a v3 message built from V3Parts' defaults. Its msgID and request-id are the
    // values checked below as echoed in the Report.
    Fixture f;
    trapd::Notification n;
    const Bytes probe = w::v3Message(w::V3Parts());
    // 124999 ms after the start is 124 whole seconds and 125000 ms is 125, which shows engine time
    // is rounded down and not up.
    EXPECT_EQ(f.handle(probe, n, kStartMs + 124999), trapd::Verdict::Discovery);
    EXPECT_EQ(f.handle(probe, n, kStartMs + 125000), trapd::Verdict::Discovery);
    // Every probe is answered; nothing here limits repeats from one address.
    ASSERT_EQ(f.replier.replies.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Opened as cai, a user with no keys. Nothing is verified or decrypted, which suits an
        // unauthenticated, unencrypted Report.
        const test::OpenedReply report = test::openReply(f.replier.replies[i], kCai);
        ASSERT_TRUE(report.read && report.scopedRead) << toHex(f.replier.replies[i]);
        EXPECT_EQ(report.view.msgId, 0x12345678);
        EXPECT_EQ(report.view.flags, 0) << "noAuthNoPriv, and a Report is never reportable";
        EXPECT_EQ(report.engineId, kOwnEngine);
        EXPECT_EQ(report.view.engineBoots, static_cast<std::int32_t>(kBoots));
        EXPECT_EQ(report.view.engineTime, i == 0 ? 124 : 125) << "whole seconds since the start";
        EXPECT_EQ(spanText(report.scoped.contextEngineId), kOwnEngine);
        EXPECT_EQ(report.scoped.pduType, kTagReport);
        EXPECT_EQ(report.scoped.requestId, 0x2A3B4C5D);
        // usmStatsUnknownEngineIDs.0 = Counter32 1, then 2.
        const Bytes expected =
            w::element(0x30, w::varbind(w::oid({1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0}), w::unsignedNumber(0x41, i + 1)));
        EXPECT_EQ(toHex(Bytes(report.scoped.bindings.data, report.scoped.bindings.data + report.scoped.bindings.size)),
                  toHex(expected));
    }
    // Each probe counts as discovery and as a Report sent, never as an accepted notification.
    EXPECT_EQ(trapd::read(f.counters.discovery), 2u);
    EXPECT_EQ(trapd::read(f.counters.reports), 2u);
    EXPECT_EQ(trapd::read(f.counters.accepted), 0u);
}

// Each refusal counted under its reason; a sender that waits (the
// reportable flag, a PDU that is not a trap) is told by the Report of its
// usmStats counter, unauthenticated but for a time outside the window,
// which the user's key signs and which carries the receiver's boots and
// time. A trap is never answered.
TEST(TrapReceiverV3, RefusesEachMessageForItsReasonAndTellsASenderThatWaits) {
    // Same user name and protocols as ana but another authentication pass phrase. Keys therefore
    // differ and the MAC cannot verify.
    const V3User wrongAuth{"ana", AuthProtocol::Sha256, "not ana's pass", PrivProtocol::Aes128, "ana priv pass"};
    const V3User wrongPriv{"ana", AuthProtocol::Sha256, "ana auth pass", PrivProtocol::Aes128, "not the priv pass"};
    // AES192 where dee is configured with AES192C. Both stretch SHA-1's 20 key bytes to 24, but in
    // different ways, so the MAC verifies and decryption fails.
    const V3User wrongStretch{"dee", AuthProtocol::Sha1, "dee auth pass", PrivProtocol::Aes192, "dee priv pass"};
    // zoe has no configuration line at all.
    const V3User stranger{"zoe", AuthProtocol::Sha256, "zoe auth pass", PrivProtocol::None, ""};
    // benBare sends with no security and benPriv with privacy. ben's line allows authNoPriv only,
    // so one is below and one above his level.
    const V3User benBare{"ben", AuthProtocol::None, "", PrivProtocol::None, ""};
    const V3User benPriv{"ben", AuthProtocol::Md5, "ben auth pass", PrivProtocol::Aes128, "ben priv pass"};
    // Authenticated and asking for a reply, for the rows that want a Report.
    const std::uint8_t reportableAuth = kAuth | kReportable;
    struct Row {
        const char* name;
        Bytes datagram;
        trapd::Verdict verdict;
        // UsmStat::Other stands for "no Report expected". Otherwise the value is the usmStats
        // counter's last OID arc, as built at the end of the loop.
        UsmStat reported;  // Other: no Report
        // The user whose key signs the Report; null for one unauthenticated.
        const V3User* signer;
    };
    // Rows are ordered as the checks might be met, from an unknown user or engine, through level
    // and digest, to privacy, time window and PDU type. Each row names what differs from an
    // accepted message.
    const std::vector<Row> rows = {
        {"an inform of a user not configured", inform(stranger, 1), trapd::Verdict::UnknownUser,
         UsmStat::UnknownUserNames, nullptr},
        {"a trap of a user not configured", trap(stranger, kSenderEngine, 1, 1), trapd::Verdict::UnknownUser,
         UsmStat::Other, nullptr},
        {"a trap from an engine no user names", trap(kCai, kContextEngine, 1, 1), trapd::Verdict::UnknownEngine,
         UsmStat::Other, nullptr},
        {"a trap from an engine not configured for its user", trap(kAna, kOtherSender, 1, 1),
         trapd::Verdict::UnknownEngine, UsmStat::Other, nullptr},
        {"an inform to another engine than the receiver's",
         test::sealedV3(kBen, V3Frame{kSenderEngine, 1, 1, 5, reportableAuth}, scopedNotification(0xA6, 2)),
         trapd::Verdict::UnknownEngine, UsmStat::UnknownEngineIds, nullptr},
        {"an inform of an engine a user names, not asking for a reply",
         test::sealedV3(kAna, V3Frame{kSenderEngine, 1, 1, 5, kAuthPriv}, scopedNotification(0xA6, 2)),
         trapd::Verdict::UnknownEngine, UsmStat::Other, nullptr},
        {"an inform below its user's level", inform(benBare, 3), trapd::Verdict::UnsupportedLevel,
         UsmStat::UnsupportedSecLevels, nullptr},
        {"an inform above its user's level", inform(benPriv, 3), trapd::Verdict::UnsupportedLevel,
         UsmStat::UnsupportedSecLevels, nullptr},
        {"an inform of another authentication pass phrase", inform(wrongAuth, 4), trapd::Verdict::WrongDigest,
         UsmStat::WrongDigests, nullptr},
        {"an inform of another privacy pass phrase", inform(wrongPriv, 5), trapd::Verdict::DecryptionError,
         UsmStat::DecryptionErrors, nullptr},
        {"an inform of AES192 for a user of AES192C", inform(wrongStretch, 5), trapd::Verdict::DecryptionError,
         UsmStat::DecryptionErrors, nullptr},
        {"an inform with other boots",
         test::sealedV3(kAna, V3Frame{kOwnEngine, kBoots - 1, 42, 6, kAuthPriv | kReportable},
                        scopedNotification(0xA6, 6)),
         trapd::Verdict::NotInTimeWindow, UsmStat::NotInTimeWindows, &kAna},
        {"an inform 151 s ahead", inform(kBen, 7, 42 + 151), trapd::Verdict::NotInTimeWindow, UsmStat::NotInTimeWindows,
         &kBen},
        {"an inform 150 s behind", inform(kBen, 7, 0), trapd::Verdict::Accepted, UsmStat::Other, nullptr},
        {"a GetRequest",
         test::sealedV3(kBen, V3Frame{kOwnEngine, kBoots, 42, 8, reportableAuth},
                        w::scopedPdu(Bytes(), "", w::pdu(0xA0, w::basicHeader(8, 0, 0), {}))),
         trapd::Verdict::Unsupported, UsmStat::Other, nullptr},
        {"a trap without sysUpTime.0 first",
         test::sealedV3(kBen, V3Frame{kOwnEngine, kBoots, 42, 9, kAuth},
                        w::scopedPdu(Bytes(), "", w::pdu(0xA7, w::basicHeader(9, 0, 0), {}))),
         trapd::Verdict::Undecodable, UsmStat::Other, nullptr},
    };
    // One Fixture per row, so each usmStats value in a Report is the first of its kind, namely 1.
    for (const Row& row : rows) {
        Fixture f;
        trapd::Notification n;
        // The one that says 0 comes at 150.999 s of the receiver's time.
        const std::int64_t at =
            std::string(row.name) == "an inform 150 s behind" ? kStartMs + 150999 : kStartMs + 42000;
        EXPECT_EQ(f.handle(row.datagram, n, at), row.verdict) << row.name;
        // Every datagram counts as received, whatever its verdict.
        EXPECT_EQ(trapd::read(f.counters.received), 1u) << row.name;
        if (row.verdict == trapd::Verdict::Accepted) continue;
        EXPECT_EQ(trapd::read(f.counters.accepted), 0u) << row.name;
        // Exactly one refusal counter must rise, so a message is never counted under two reasons
        // or none.
        const std::uint64_t dropped = trapd::read(f.counters.unknownEngine) + trapd::read(f.counters.unknownUser) +
                                      trapd::read(f.counters.unsupportedLevel) + trapd::read(f.counters.wrongDigest) +
                                      trapd::read(f.counters.notInTimeWindow) +
                                      trapd::read(f.counters.decryptionError) + trapd::read(f.counters.unsupported) +
                                      trapd::read(f.counters.undecodable);
        EXPECT_EQ(dropped, 1u) << row.name;
        // Traps, informs that are not reportable, and a GetRequest must get no answer even when
        // refused.
        if (row.reported == UsmStat::Other) {
            EXPECT_TRUE(f.replier.replies.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(f.replier.replies.size(), 1u) << row.name;
        const test::OpenedReply report =
            test::openReply(f.replier.replies[0], row.signer != nullptr ? *row.signer : kCai);
        ASSERT_TRUE(report.read && report.scopedRead) << row.name;
        EXPECT_EQ(report.scoped.pduType, kTagReport) << row.name;
        EXPECT_EQ(report.engineId, kOwnEngine) << row.name;
        EXPECT_EQ(report.view.engineBoots, static_cast<std::int32_t>(kBoots)) << row.name;
        // Every Report carries the receiver's engine time at the moment of handling, 42 here.
        EXPECT_EQ(report.view.engineTime, 42) << row.name;
        // A Report for a time-window refusal is signed with the user's key but only authNoPriv,
        // even for ana's authPriv inform, and never reportable. All other Reports have flags 0.
        EXPECT_EQ(report.view.flags, row.signer != nullptr ? kAuth : 0) << row.name;
        EXPECT_EQ(report.authentic, row.signer != nullptr) << row.name;
        // The binding names the counter, with its value: the first of its kind.
        const Bytes expectedName = w::oid({1, 3, 6, 1, 6, 3, 15, 1, 1, static_cast<std::uint32_t>(row.reported), 0});
        const Bytes list(report.scoped.bindings.data, report.scoped.bindings.data + report.scoped.bindings.size);
        EXPECT_EQ(toHex(list), toHex(w::element(0x30, w::varbind(expectedName, w::unsignedNumber(0x41, 1)))))
            << row.name;
        EXPECT_EQ(trapd::read(f.counters.reports), 1u) << row.name;
    }
}

// A refusal is logged with the user it names, its bytes made printable; a
// sender's second step of discovery (authentic, boots and time 0, to learn
// the receiver's clock from the Report) is counted but not logged.
TEST(TrapReceiverV3, LogsARefusalWithItsUserAndNotASendersTimeSynchronisation) {
    Fixture f;
    std::vector<std::string> log;
    // Collects every log line the receiver writes, so the test can check both what is logged and
    // what is not.
    f.receiver->setLog([&log](const std::string& line) { log.push_back(line); });
    trapd::Notification n;
    // A name with a quote and a newline, to show the log line escapes them as \x22 and \x0a.
    const V3User wrong{"a\"n\na", AuthProtocol::Sha256, "not ana's pass", PrivProtocol::None, ""};
    // Boots 0 and time 0 from an authentic, reportable sender is the second step of discovery. It
    // is refused for time, answered with a signed Report, and not logged.
    EXPECT_EQ(
        f.handle(test::sealedV3(kBen, V3Frame{kOwnEngine, 0, 0, 1, kAuth | kReportable}, scopedNotification(0xA6, 1)),
                 n),
        trapd::Verdict::NotInTimeWindow);
    // The gtest message, and with it log[0], is only evaluated when the check fails, that is when
    // the log holds a line.
    EXPECT_TRUE(log.empty()) << log[0];
    ASSERT_EQ(f.replier.replies.size(), 1u);
    EXPECT_TRUE(test::openReply(f.replier.replies[0], kBen).authentic);
    // zoe's case again, with the odd name. The refusal is logged once, naming the sender's address
    // and the escaped user, and telling that further refusals are rate-limited.
    EXPECT_EQ(f.handle(inform(wrong, 2), n), trapd::Verdict::UnknownUser);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "dropped a notification from 127.0.0.1 of SNMPv3 user \"a\\x22n\\x0aa\", who is not configured (more "
              "from 127.0.0.1 are counted, and logged again after 60 s)");
}

// A sender's clock is set by its first authentic trap and moved forward by
// later ones; a trap that falls back (fewer boots, or a time more than 150 s
// behind the clock as the receiver's own has advanced it) is refused. Each
// address keeps a clock of its own for an engine ID, since devices ship
// sharing one; noAuthNoPriv traps have no time to check.
TEST(TrapReceiverV3, LearnsATrapSendersClockAndRefusesWhatFallsBehindIt) {
    // One Fixture for all steps, since each step relies on the clock the steps before it left.
    Fixture f;
    trapd::Notification n;
    struct Step {
        const char* name;
        const V3User& user;
        std::uint32_t boots;
        std::uint32_t time;
        // Receiver seconds since kStartMs. They advance the learned clock: 200 s after a clock of
        // 1000, it stands at 1200.
        std::int64_t atSeconds;  // the receiver's monotonic clock
        std::uint8_t address;
        trapd::Verdict verdict;
    };
    // Each step's verdict follows from the ones before it. Steps 3, 4, 6 and 8 are the four
    // refusals counted at the end. 998 is 151 s behind the 1149 the previous trap carried, and 202
    // s behind the clock advanced to 1200. A new boot resets the clock, so the old boots are then
    // refused. Address 2 keeps a separate clock, and cai's trap carries no time.
    const Step steps[] = {
        {"the first trap sets the clock", kAna, 5, 1000, 0, 1, trapd::Verdict::Accepted},
        {"150 s behind it", kAna, 5, 850, 0, 1, trapd::Verdict::Accepted},
        {"151 s behind it", kAna, 5, 849, 0, 1, trapd::Verdict::NotInTimeWindow},
        {"fewer boots", kAna, 4, 5000, 0, 1, trapd::Verdict::NotInTimeWindow},
        {"200 s later, 51 s behind the advanced clock", kAna, 5, 1149, 200, 1, trapd::Verdict::Accepted},
        {"then 151 s behind the time it carried", kAna, 5, 998, 200, 1, trapd::Verdict::NotInTimeWindow},
        {"a restart of the sender: more boots, time 3", kAna, 6, 3, 210, 1, trapd::Verdict::Accepted},
        {"the boots before it", kAna, 5, 1300, 210, 1, trapd::Verdict::NotInTimeWindow},
        {"the same engine ID at another address", kAna, 1, 7, 210, 2, trapd::Verdict::Accepted},
        {"noAuthNoPriv, with no time to check", kCai, 0, 0, 210, 1, trapd::Verdict::Accepted},
    };
    for (const Step& step : steps) {
        const sockets::Endpoint from = loopback(40000, step.address);
        EXPECT_EQ(
            f.handle(trap(step.user, kSenderEngine, step.boots, step.time), n, kStartMs + step.atSeconds * 1000, from),
            step.verdict)
            << step.name;
    }
    // None of these is reportable, and traps are never answered.
    EXPECT_TRUE(f.replier.replies.empty());
    EXPECT_EQ(trapd::read(f.counters.notInTimeWindow), 4u);
}

// A retransmitted inform (the same request-id, user and context engine ID,
// from the same address and port) is acknowledged again and reported once,
// whether the sender kept its msgID or made a new one; another user,
// another sender's engine or another request-id is another inform.
TEST(TrapReceiverV3, ReportsARetransmittedInformOnceAndAcknowledgesEveryCopy) {
    // One Fixture, since duplicates are recognised across calls. Each inform is keyed by
    // request-id, user and context engine ID from one address and port.
    Fixture f;
    trapd::Notification n;
    // Request-id 77 at time 42 with msgID 1001. The retry below changes the msgID and time but not
    // the identity of the inform.
    const Bytes first = inform(kAna, 77, 42, 1001);
    EXPECT_EQ(f.handle(first, n), trapd::Verdict::Accepted);
    EXPECT_EQ(f.handle(first, n), trapd::Verdict::Duplicate) << "the same datagram";
    // Handled a second later with time 43, so the retry is inside both the time window and the 5 s
    // duplicate window.
    EXPECT_EQ(f.handle(inform(kAna, 77, 43, 1002), n, kStartMs + 43000), trapd::Verdict::Duplicate)
        << "a retry with a new msgID";
    EXPECT_EQ(f.handle(inform(kDee, 77), n), trapd::Verdict::Accepted) << "another user";
    EXPECT_EQ(f.handle(inform(kAna, 78), n), trapd::Verdict::Accepted) << "another request-id";
    // Same user and request-id, but a context engine ID of kSenderEngine and not kContextEngine,
    // so it is another inform.
    const Bytes otherOriginator =
        test::sealedV3(kAna, V3Frame{kOwnEngine, kBoots, 42, 1003, kAuthPriv | kReportable},
                       w::scopedPdu(Bytes(kSenderEngine.begin(), kSenderEngine.end()), "ctx",
                                    w::element(0xA6, w::concat({w::basicHeader(77, 0, 0), bindings()}))));
    EXPECT_EQ(f.handle(otherOriginator, n), trapd::Verdict::Accepted) << "another sender's context engine ID";
    // 6 s after the first copy, past duplicateWindowMs of 5000, so it counts as new. Engine time
    // 48 against the inform's 42 is well inside 150 s.
    EXPECT_EQ(f.handle(first, n, kStartMs + 48000), trapd::Verdict::Accepted) << "after the window";
    // Every inform is answered, duplicates included: seven informs handled, seven Responses.
    EXPECT_EQ(trapd::read(f.counters.acknowledged), 7u);
    ASSERT_EQ(f.replier.replies.size(), 7u);
    // replies[2] answers the retry. Its Response echoes the retry's msgID 1002, not the first
    // copy's.
    EXPECT_EQ(test::openReply(f.replier.replies[2], kAna).view.msgId, 1002) << "each copy answered by its own msgID";
    EXPECT_EQ(trapd::read(f.counters.duplicate), 2u);

    // The same notification object, filled by a community's trap next,
    // keeps nothing of the SNMPv3 one.
    EXPECT_EQ(f.handle(w::message(1, "harbour", 0xA7, w::basicHeader(1, 0, 0),
                                  {w::varbind(w::oid(kSysUpTime), w::unsignedNumber(0x43, 1)),
                                   w::varbind(w::oid(kSnmpTrapOid), w::oid(kLinkUp))}),
                       n),
              trapd::Verdict::Accepted);
    EXPECT_EQ(n.version, trapd::Version::V2c);
    EXPECT_EQ(n.securityName, "harbour");
    EXPECT_TRUE(n.engineId.empty() && n.contextEngineId.empty() && n.contextName.empty());
}

// Password-to-key runs once per protocol and pass phrase, localisation once
// per engine ID, and every user is keyed for each of its engines before the
// first datagram; handling messages derives nothing more.
TEST(TrapReceiverV3, DerivesEachKeyOncePerPassPhraseAndLocalisesItOncePerEngine) {
    // A Usm built straight from an Access, with no Receiver, so its derivation counters can be
    // read directly.
    trapd::Access access;
    // one and two share both pass phrases under SHA/AES, and three shares the authentication
    // phrase under SHA-256. Derivations can only be shared if the cache keys on protocol and pass
    // phrase.
    for (const std::string& line : std::vector<std::string>{
             "user one engine " + hexOf(kSenderEngine) + " engine " + hexOf(kOtherSender) +
                 " SHA \"shared auth pass\" AES \"shared priv pass\"",
             "user two engine " + hexOf(kSenderEngine) + " SHA \"shared auth pass\" AES \"shared priv pass\"",
             "user three SHA-256 \"shared auth pass\""}) {
        std::string error;
        ASSERT_TRUE(trapd::readConfigLine(line, access, error)) << error;
    }
    trapd::Usm usm(access);
    trapd::LocalEngine engine;
    engine.engineId = kOwnEngine;
    // The engine's boots and start are left at their defaults. Only its ID matters to
    // localisation, and setEngine keys every user here.
    ASSERT_EQ(usm.setEngine(engine), security::Status::Ok);
    // SHA and SHA-256 of the auth pass phrase, SHA of the priv pass phrase.
    EXPECT_EQ(usm.keyDerivations().passwordToKey, 3u);
    // SHA's two keys for three engines, SHA-256's for the receiver's own.
    EXPECT_EQ(usm.keyDerivations().localisations, 7u);
    // one: own and two senders; two: own and one; three: own.
    EXPECT_EQ(usm.keyedUsers(), 6u);

    // Sealed with the same pass phrases two derived from, so open can only succeed with the keys
    // made at setEngine.
    const V3User two{"two", AuthProtocol::Sha1, "shared auth pass", PrivProtocol::Aes128, "shared priv pass"};
    trapd::UsmMessage opened;
    // Three traps with rising times from one address. The first sets the clock and the others move
    // it forward, so all open with Ok.
    for (std::uint32_t time = 1; time <= 3; ++time) {
        const Bytes datagram = trap(two, kSenderEngine, 1, time);
        V3MessageView view;
        ASSERT_TRUE(decodeV3Message(datagram.data(), datagram.size(), view));
        EXPECT_EQ(usm.open(datagram.data(), datagram.size(), view, loopback(1), 0, opened), trapd::UsmVerdict::Ok);
    }
    // Unchanged after three messages, so nothing is derived per datagram.
    EXPECT_EQ(usm.keyDerivations().passwordToKey, 3u);
    EXPECT_EQ(usm.keyDerivations().localisations, 7u);
}

TEST(TrapReceiverConfig, ReadsUserLines) {
    const std::string sender = hexOf(kSenderEngine);
    // 40 hex digits: the 20-byte localised key that SHA-1 needs.
    const std::string shaKey(40, 'a');  // 20 bytes: a localised SHA key
    // 32 hex digits, the 16 bytes of DES key material: 8 for the key and 8 for the pre-IV.
    const std::string desKey(32, 'b');  // 16 bytes of DES key material
    struct Row {
        std::string line;
        const char* error = nullptr;  // null: read
        AuthProtocol auth = AuthProtocol::None;
        PrivProtocol priv = PrivProtocol::None;
        std::size_t engines = 0;
        bool servesOwnEngine = true;
    };
    // An engine ID may have a "0x" prefix and must have 5 to 32 bytes of whole hex digits.
    // Protocol names ignore case. An unquoted phrase of 8 bytes is enough, while "short" is 5 and
    // refused. A key on a line with an engine serves only that engine (servesOwnEngine false); a
    // key on a line without one serves the own engine; a key on a line with two engines is
    // refused.
    const std::vector<Row> rows = {
        {"user cai", nullptr, AuthProtocol::None, PrivProtocol::None, 0, true},
        {"user ana engine 0x" + sender + " engine " + hexOf(kOtherSender) + " SHA-256 \"a b c d e f\" aes192c 12345678",
         nullptr, AuthProtocol::Sha256, PrivProtocol::Aes192C, 2, true},
        {"user ben engine " + sender + " SHA key " + shaKey + " DES key 0x" + desKey, nullptr, AuthProtocol::Sha1,
         PrivProtocol::Des, 1, false},
        {"user ben SHA key " + shaKey, nullptr, AuthProtocol::Sha1, PrivProtocol::None, 0, true},
        {"user", "user needs a name"},
        {"user " + std::string(33, 'u'), "a user name has 1 to 32 bytes and no NUL"},
        {"user ana engine 80001f8801", nullptr, AuthProtocol::None, PrivProtocol::None, 1, true},
        {"user ana engine 80001f88", "engine needs an engine ID of 5 to 32 bytes in hexadecimal"},
        {"user ana engine 80001f880", "engine needs an engine ID of 5 to 32 bytes in hexadecimal"},
        {"user ana engine", "engine needs an engine ID of 5 to 32 bytes in hexadecimal"},
        {"user ana SHA-1024 password",
         "'SHA-1024' is no authentication protocol (MD5, SHA, SHA-224, SHA-256, "
         "SHA-384, SHA-512)"},
        {"user ana SHA short", "the authentication pass phrase is shorter than 8 bytes"},
        {"user ana SHA", "the authentication protocol needs a pass phrase or a key"},
        {"user ana SHA password AES", "the privacy protocol needs a pass phrase or a key"},
        {"user ana SHA password 3DES password",
         "'3DES' is no privacy protocol (DES, AES, AES192, AES256, AES192C, "
         "AES256C)"},
        {"user ana SHA key 0011",
         "the authentication key is not a localised key of the protocol's length (key "
         "of the wrong length)"},
        {"user ana SHA key", "the authentication key is missing after 'key'"},
        {"user ana engine " + sender + " engine " + hexOf(kOtherSender) + " SHA key " + shaKey,
         "a localised key serves one engine: give each engine a line of its own"},
        {"user ana SHA password AES password engine " + sender, "unexpected 'engine' after the protocols"},
        {"user ana SHA \"password", "a quoted word is not closed"},
        {"user ana SHA \"pass word\"x", "a quoted word must stand apart from the next"},
    };
    for (const Row& row : rows) {
        trapd::Access access;
        std::string error;
        const bool read = trapd::readConfigLine(row.line, access, error);
        // A refused line must add no user, so a half-read line never leaves a user behind in
        // Access.
        if (row.error != nullptr) {
            EXPECT_FALSE(read) << row.line;
            EXPECT_EQ(error, row.error) << row.line;
            EXPECT_TRUE(access.users().empty()) << row.line;
            continue;
        }
        ASSERT_TRUE(read) << row.line << ": " << error;
        ASSERT_EQ(access.users().size(), 1u) << row.line;
        const trapd::User& user = access.users()[0];
        EXPECT_EQ(user.auth, row.auth) << row.line;
        EXPECT_EQ(user.priv, row.priv) << row.line;
        EXPECT_EQ(user.engines.size(), row.engines) << row.line;
        EXPECT_EQ(user.servesOwnEngine, row.servesOwnEngine) << row.line;
    }

    // A quoted pass phrase keeps its blanks and escapes.
    trapd::Access access;
    std::string error;
    ASSERT_TRUE(trapd::readConfigLine(R"(user dee SHA "say \"hi\" \\ there")", access, error)) << error;
    const security::SecretBytes& secret = access.users()[0].authSecret;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(secret.data()), secret.size()), R"(say "hi" \ there)");
}

// One name on several lines, each serving engines the others do not.
TEST(TrapReceiverConfig, AUserNameMayServeEachEngineOnce) {
    // Lines for one name are kept as separate users. A line refuses a name already serving the
    // same engine, counting the own engine that a line without engines serves.
    const std::string sender = hexOf(kSenderEngine);
    trapd::Access access;
    std::string error;
    ASSERT_TRUE(trapd::readConfigLine("user ana SHA password1", access, error)) << error;
    // A localised key, 20 bytes in 40 hex digits, for kSenderEngine only. It does not clash with
    // the first line, which serves the own engine.
    ASSERT_TRUE(trapd::readConfigLine("user ana engine " + sender + " SHA key " + std::string(40, 'c'), access, error))
        << error;
    EXPECT_FALSE(trapd::readConfigLine("user ana MD5 password2", access, error));
    EXPECT_EQ(error, "user ana serves informs on another line already");
    EXPECT_FALSE(
        trapd::readConfigLine("user ana engine " + sender + " MD5 key " + std::string(32, 'd'), access, error));
    EXPECT_EQ(error, "user ana is configured for engine " + sender + " on another line already");
    ASSERT_EQ(access.users().size(), 2u);
    const auto name = reinterpret_cast<const std::uint8_t*>("ana");
    const auto engine = reinterpret_cast<const std::uint8_t*>(kSenderEngine.data());
    // With no engine and true, the lookup finds the line that serves informs. With kSenderEngine
    // and false, it finds the line naming that engine.
    EXPECT_EQ(access.findUser(name, 3, nullptr, 0, true), &access.users()[0]);
    EXPECT_EQ(access.findUser(name, 3, engine, kSenderEngine.size(), false), &access.users()[1]);
    EXPECT_TRUE(access.acceptsAny());
    // The pass phrase and key read above count as secrets. This is what the permission test's
    // refusal depends on.
    EXPECT_TRUE(access.holdsSecrets());
}

// The engine's state file: made at the first start, its engine ID kept and
// its boots raised by one at every start after.
TEST(TrapReceiverEngine, KeepsItsEngineIdAndCountsEveryStart) {
    // Removed first, so a file left by an earlier run is not taken as a later start.
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "trapd_engine_state";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "engine").string();
    trapd::LocalEngine first, second, third;
    std::string note, error;
    // The second argument is the monotonic time of the start, which becomes startMs.
    ASSERT_TRUE(trapd::startEngine(path, 5000, first, note, error)) << error;
    EXPECT_EQ(note, "a new SNMPv3 engine ID is made and kept in " + path);
    EXPECT_EQ(first.boots, 1u);
    EXPECT_EQ(first.startMs, 5000);
    ASSERT_TRUE(trapd::startEngine(path, 6000, second, note, error)) << error;
    // A later start has nothing to report, so its note is left empty.
    EXPECT_TRUE(note.empty()) << note;
    ASSERT_TRUE(trapd::startEngine(path, 7000, third, note, error)) << error;
    EXPECT_EQ(second.engineId, first.engineId);
    EXPECT_EQ(third.engineId, first.engineId);
    EXPECT_EQ(second.boots, 2u);
    EXPECT_EQ(third.boots, 3u);
    std::string text;
    {
        // Closed before the file is written again: Windows replaces no file
        // that is open.
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The file holds the engine ID as hexOf writes it and the latest boots, one per line, after at
    // least one line before.
    EXPECT_NE(text.find("\nengineId " + hexOf(first.engineId) + "\nboots 3\n"), std::string::npos) << text;
    // No temporary ".new" file may remain once the write has replaced the state file.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // An ID an operator wrote in is taken as it is.
    {
        // An operator-written ID with a "0x" prefix and boots 41. The next start keeps the ID and
        // raises boots to 42.
        std::ofstream out(path, std::ios::trunc);
        out << "engineId 0x8000000001020304\nboots 41\n";
    }
    ASSERT_TRUE(trapd::startEngine(path, 0, first, note, error)) << error;
    EXPECT_EQ(hexOf(first.engineId), "8000000001020304");
    EXPECT_EQ(first.boots, 42u);
    std::filesystem::remove_all(dir);
}

TEST(TrapReceiverEngine, MakesEngineIdsOfItsOwnFormThatDiffer) {
    // The IDs are 21 bytes, start with the same five bytes as kOwnEngine, and differ between
    // calls.
    const std::string a = trapd::makeEngineId();
    const std::string b = trapd::makeEngineId();
    ASSERT_EQ(a.size(), 21u);
    EXPECT_EQ(hexOf(a.substr(0, 5)), "80007ed905");
    EXPECT_NE(a, b);
    trapd::LocalEngine engine;
    engine.startMs = 10000;
    // timeAt is whole seconds since startMs, and 0 before the start: 9000 gives 0, 10999 gives 0,
    // 11000 gives 1.
    EXPECT_EQ(engine.timeAt(9000), 0u);
    EXPECT_EQ(engine.timeAt(10999), 0u);
    EXPECT_EQ(engine.timeAt(11000), 1u);
}

// What is not a state file is left alone and stops the start; a state file
// that cannot be written makes an engine for the run alone; boots at their
// end make a new engine ID; an empty file (a write cut short) is a first
// start.
TEST(TrapReceiverEngine, TakesEveryOtherStateFileCase) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "trapd_engine_cases";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Binary mode, so the file holds the text exactly and read-back comparisons are byte for byte.
    auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    };
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    trapd::LocalEngine engine;
    std::string note, error;
    // Each text is refused and left unchanged: foreign content, a missing boots or engineId, a
    // 4-byte ID, boots 0, boots of 2^31, and a repeated boots line.
    for (const std::string& text :
         {std::string("root:x:0:0:root:/root:/bin/bash\n"), std::string("engineId 8000000001020304\n"),
          std::string("boots 3\n"), std::string("engineId 80000000\nboots 3\n"),
          std::string("engineId 8000000001020304\nboots 0\n"),
          std::string("engineId 8000000001020304\nboots 2147483648\n"),
          std::string("engineId 8000000001020304\nboots 3\nboots 4\n")}) {
        write(dir / "other", text);
        EXPECT_FALSE(trapd::startEngine((dir / "other").string(), 0, engine, note, error)) << text;
        // The error names the file and says it is left alone; read() checks the bytes really are
        // unchanged.
        EXPECT_EQ(error,
                  (dir / "other").string() + ": not an engine state file of quillow-trapd (it is left as it is)");
        EXPECT_EQ(read(dir / "other"), text);
    }
    // A directory is refused as well.
    EXPECT_FALSE(trapd::startEngine(dir.string(), 0, engine, note, error)) << "a directory";

    // A path in a directory that does not exist cannot be written, so each start makes an engine
    // for that run alone.
    const std::string missingDir = (dir / "no-such-dir" / "engine").string();
    trapd::LocalEngine once, again;
    ASSERT_TRUE(trapd::startEngine(missingDir, 0, once, note, error));
    // rfind(prefix, 0) == 0 tests that the note starts with the prefix.
    EXPECT_EQ(note.rfind("the state file cannot be written (", 0), 0u) << note;
    EXPECT_NE(note.find("serves this run alone"), std::string::npos) << note;
    ASSERT_TRUE(trapd::startEngine(missingDir, 0, again, note, error));
    EXPECT_EQ(once.boots, 1u);
    // Without a stored boots, each run needs its own engine ID. Reusing one would let another
    // run's messages fall inside the window of this one.
    EXPECT_NE(once.engineId, again.engineId) << "an engine ID never serves two runs without its boots";
    // An empty path means no state file; the start still succeeds, with a note.
    ASSERT_TRUE(trapd::startEngine("", 0, once, note, error));
    EXPECT_EQ(note.rfind("no state file: ", 0), 0u) << note;

    // Boots of 2^31 − 2: this start would reach their end, so it makes a new engine ID and boots
    // start again at 1.
    write(dir / "worn", "engineId 8000000001020304\nboots 2147483646\n");
    ASSERT_TRUE(trapd::startEngine((dir / "worn").string(), 0, engine, note, error)) << error;
    EXPECT_NE(hexOf(engine.engineId), "8000000001020304");
    EXPECT_EQ(engine.boots, 1u);
    EXPECT_EQ(note, "the engine's boots reached their end: a new engine ID is made");

    // An empty file is treated as an interrupted write: a first start, rewritten with boots 1.
    write(dir / "empty", "");
    ASSERT_TRUE(trapd::startEngine((dir / "empty").string(), 0, engine, note, error)) << error;
    EXPECT_EQ(engine.boots, 1u);
    EXPECT_NE(read(dir / "empty").find("boots 1\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

trapd::Notification sampleV3(trapd::Kind kind) {
    trapd::Notification n;
    n.receivedMs = 1797139338950;
    n.sender = loopback(40000);
    n.senderAddress = "127.0.0.1";
    n.version = trapd::Version::V3;
    n.kind = kind;
    n.securityName = "ana";
    n.securityLevel = trapd::SecurityLevel::AuthPriv;
    n.engineId = kSenderEngine;
    n.contextEngineId = kContextEngine;
    // A context name holding a newline, to show both writers escape it as \n.
    n.contextName = "ring\n2";
    n.requestId = 77;
    n.uptime = 4200;
    n.trapOid = "1.3.6.1.6.3.1.1.5.4";
    // The last field is left null; only the OID, type and value are written.
    n.bindings = {trapd::Binding{"1.3.6.1.2.1.1.3.0", "TimeTick", "4200", nullptr}};
    return n;
}

TEST(TrapReceiverOutput, WritesTheUserLevelEngineAndContextOfAnSnmpV3Notification) {
    std::string out;
    // The JSON line carries the user, the level written as "authPriv", and the engine IDs in
    // hexOf's form.
    tools::appendJsonLine(out, sampleV3(trapd::Kind::Trap));
    EXPECT_EQ(out,
              "{\"time\":\"2026-12-13T05:22:18.950Z\",\"address\":\"127.0.0.1\",\"port\":40000,\"version\":\"3\","
              "\"user\":\"ana\",\"securityLevel\":\"authPriv\",\"engineId\":\"80007ed90473656e6465722d6f6e65\","
              "\"contextEngineId\":\"80007ed9046f726967696e61746f72\",\"contextName\":\"ring\\n2\",\"kind\":\"trap\","
              "\"uptime\":4200,\"trapOid\":\"1.3.6.1.6.3.1.1.5.4\",\"bindings\":[{\"oid\":\"1.3.6.1.2.1.1.3.0\","
              "\"type\":\"TimeTick\",\"value\":\"4200\"}]}\n");
    out.clear();
    // An inform's engine ID is the receiver's own, and is left out.
    tools::appendTextLine(out, sampleV3(trapd::Kind::Inform));
    EXPECT_EQ(out,
              "2026-12-13T05:22:18.950Z 127.0.0.1:40000 v3 inform user=ana level=authPriv "
              "contextEngineId=80007ed9046f726967696e61746f72 contextName=ring\\n2 uptime=4200 "
              "trapOid=1.3.6.1.6.3.1.1.5.4 requestId=77 | 1.3.6.1.2.1.1.3.0 = TimeTick: 4200\n");
}

#ifndef _WIN32
// A configuration file that holds pass phrases or keys is refused when
// others can read or change it; one without secrets is not.
TEST(TrapReceiverOptions, RefusesAConfigurationFileOfSecretsThatOthersCanRead) {
    namespace fs = std::filesystem;
    // Removed first, so files from an earlier run cannot change what is parsed.
    const fs::path dir = fs::path(::testing::TempDir()) / "trapd_private";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string secrets = (dir / "secrets.conf").string();
    const std::string plain = (dir / "plain.conf").string();
    // One file with a pass phrase and one without, to show the check applies only to files holding
    // secrets.
    std::ofstream(secrets) << "community harbour\nuser ana SHA \"ana auth pass\"\n";
    std::ofstream(plain) << "community harbour\nuser cai\n";
    struct Row {
        const std::string& path;
        fs::perms mode;
        bool accepted;
    };
    // Owner read and write is the base mode for every row.
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    // Group read is tolerated; read or write by others refuses the file that holds secrets. The
    // file without secrets passes even when others can read it.
    for (const Row& row : {Row{secrets, rw, true}, Row{secrets, rw | fs::perms::group_read, true},
                           Row{secrets, rw | fs::perms::group_read | fs::perms::others_read, false},
                           Row{secrets, rw | fs::perms::others_write, false},
                           Row{plain, rw | fs::perms::group_read | fs::perms::others_read, true}}) {
        // The mode is set before each parse, since the check reads the file's permissions when the
        // command line is parsed.
        fs::permissions(row.path, row.mode);
        tools::TrapdOptions options;
        std::string error;
        const char* argv[] = {"quillow-trapd", "-C", row.path.c_str()};
        EXPECT_EQ(tools::parseTrapdCommandLine(3, argv, options, error), row.accepted)
            << row.path << " " << static_cast<unsigned>(row.mode) << ": " << error;
        if (!row.accepted) {
            // The error must start with the path and the reason; anything after it is free.
            EXPECT_EQ(
                error.rfind(row.path + " holds SNMPv3 pass phrases or keys and other users can read or change it", 0),
                0u)
                << error;
        }
    }
    fs::remove_all(dir);
}
#endif

TEST(TrapReceiverOptions, TakesTheStateFile) {
    tools::TrapdOptions options;
    // Without --state, the state file is the program's default.
    EXPECT_EQ(options.stateFile, tools::defaultStateFile());
    std::string error;
    const char* argv[] = {"quillow-trapd", "--state", "/tmp/elsewhere"};
    ASSERT_TRUE(tools::parseTrapdCommandLine(3, argv, options, error)) << error;
    EXPECT_EQ(options.stateFile, "/tmp/elsewhere");
    // --state with no value after it is refused, even with options already filled by the previous
    // parse.
    const char* missing[] = {"quillow-trapd", "--state"};
    EXPECT_FALSE(tools::parseTrapdCommandLine(2, missing, options, error));
    EXPECT_EQ(error, "--state needs a value");
}

}  // namespace
}  // namespace quillow
