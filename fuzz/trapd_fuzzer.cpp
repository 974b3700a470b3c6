// SPDX-License-Identifier: MIT
// Fuzz target over the receive path of quillow-trapd: a series of
// datagrams, as any host may send them to port 162, each handled as the
// receiver handles what it reads. The input: one byte of choices, then each
// datagram behind two bytes of length. The choices:
//   bit 0     the empty community is configured besides "harbour"
//   bit 1     each SNMPv3 datagram is sealed before it is handled, as its
//             sender would: its msgData encrypted and its MAC signed with
//             the keys of the user and engine ID it names (where the
//             fuzzer has them and the fields have the room), so that the
//             fuzzer reaches what follows authentication
//   bits 2-7  times 32, the milliseconds between datagrams, so that the
//             window of repeated informs both holds and runs out
// The receiver is the engine "fuzz-own" (boots 1, started at time 0) with
// users fz-none (noAuthNoPriv), fz-md5 (MD5), fz-sha (SHA-1 and AES) for
// traps of the engine "fuzz-sender" and for informs, and fz-des (SHA-1 and
// DES) for informs alone, their keys given localised.
//
// Beyond the sanitizers' checks it requires:
//
//  - every datagram is counted as received once, and once more for exactly
//    one outcome;
//  - a notification handed on is one the decoder reads whole, of a version
//    and kind that go together, with a configured community or user, and
//    with every binding of the datagram; its JSON and text lines are one
//    line each. An SNMPv3 one came at its user's level, under an engine ID
//    the user serves (an inform's the receiver's own), with a MAC that
//    verifies under the user's key for it;
//  - only an inform is acknowledged, once per copy received, and the
//    acknowledgement is a Response to it: the same version, community or
//    user, level, msgID and request-id, no error, the same bindings, and
//    for SNMPv3 the receiver's engine ID, authenticated and encrypted with
//    the user's keys as the inform was;
//  - any other reply to an SNMPv3 datagram is a Report with the receiver's
//    engine ID and the datagram's msgID, to a datagram that asked for one;
//    nothing else is ever answered;
//  - a duplicate is only ever an inform received before.
//
// Built with libFuzzer (QUILLOW_FUZZ) or with replay_main.cpp, which runs it
// over saved inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ber/tags.h"
#include "message/parser.h"
#include "message/v3.h"
#include "security/key_cache.h"
#include "security/usm.h"
#include "tools/trapd_format.h"
#include "trapd/receiver.h"

namespace {

using namespace quillow;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "trapd fuzz property violated: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

const std::string kOwnEngine(
    "\x80\x00\x7E\xD9\x04"
    "fuzz-own",
    13);
const std::string kSenderEngine(
    "\x80\x00\x7E\xD9\x04"
    "fuzz-sender",
    16);

struct FuzzUser {
    const char* name;
    security::AuthProtocol auth;
    security::PrivProtocol priv;
    bool traps;  // also serves traps of the sender's engine
};
const FuzzUser kUsers[] = {
    {"fz-none", security::AuthProtocol::None, security::PrivProtocol::None, true},
    {"fz-md5", security::AuthProtocol::Md5, security::PrivProtocol::None, true},
    {"fz-sha", security::AuthProtocol::Sha1, security::PrivProtocol::Aes128, true},
    {"fz-des", security::AuthProtocol::Sha1, security::PrivProtocol::Des, false},
};
const char kAuthPass[] = "fuzz auth pass";
const char kPrivPass[] = "fuzz priv pass";

// The keys of a user for an engine, localised, in hexadecimal.
std::string localisedKeys(const FuzzUser& user, const std::string& engineId) {
    static security::KeyCache cache;
    security::SecretBytes key;
    std::string words;
    if (cache.localisedKey(user.auth, security::ByteView(kAuthPass), security::ByteView(engineId), key) !=
        security::Status::Ok) {
        fail("the fuzzer's keys cannot be made");
    }
    words +=
        std::string(" ") + security::authProtocolName(user.auth) + " key " + trapd::hexText(key.data(), key.size());
    if (user.priv == security::PrivProtocol::None) return words;
    if (cache.privacyKey(user.priv, user.auth, security::ByteView(kPrivPass), security::ByteView(engineId), key) !=
        security::Status::Ok) {
        fail("the fuzzer's keys cannot be made");
    }
    return words + " " + security::privProtocolName(user.priv) + " key " + trapd::hexText(key.data(), key.size());
}

// The configuration lines of the users. The keys are given localised, one
// line per engine, so that no input pays for password-to-key: the fuzzer
// makes a new receiver for every input.
std::vector<std::string> configLines() {
    std::vector<std::string> lines;
    for (const FuzzUser& user : kUsers) {
        const std::string name = std::string("user ") + user.name;
        if (user.auth == security::AuthProtocol::None) {
            lines.push_back(name + (user.traps ? " engine " + trapd::hexText(kSenderEngine) : std::string()));
            continue;
        }
        lines.push_back(name + localisedKeys(user, kOwnEngine));
        if (user.traps) {
            lines.push_back(name + " engine " + trapd::hexText(kSenderEngine) + localisedKeys(user, kSenderEngine));
        }
    }
    return lines;
}

const FuzzUser* userNamed(const ByteSpan& name) {
    for (const FuzzUser& user : kUsers) {
        if (std::strlen(user.name) == name.size && std::memcmp(user.name, name.data, name.size) == 0) return &user;
    }
    return nullptr;
}

std::string text(const ByteSpan& span) {
    return span.size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(span.data), span.size);
}

// The user's keys for an engine, as a sender makes them.
struct Keys {
    security::Authenticator auth;
    security::Privacy priv;
};

bool keysFor(const FuzzUser& user, const std::string& engineId, Keys& keys) {
    static security::KeyCache cache;
    security::SecretBytes key;
    const security::Status ok = security::Status::Ok;
    if (user.auth == security::AuthProtocol::None) return false;
    if (cache.localisedKey(user.auth, security::ByteView(kAuthPass), security::ByteView(engineId), key) != ok ||
        keys.auth.setKey(user.auth, key.view()) != ok) {
        return false;
    }
    return user.priv == security::PrivProtocol::None ||
           (cache.privacyKey(user.priv, user.auth, security::ByteView(kPrivPass), security::ByteView(engineId), key) ==
                ok &&
            keys.priv.setKey(user.priv, key.view()) == ok);
}

// Encrypts and signs a v3 datagram in place where its flags ask for it and
// its fields have the room.
void seal(Bytes& datagram) {
    V3MessageView view;
    if (!decodeV3Message(datagram.data(), datagram.size(), view)) return;
    const FuzzUser* user = userNamed(view.userName);
    Keys keys;
    if (user == nullptr || !keysFor(*user, text(view.engineId), keys)) return;
    if (view.encrypted && user->priv != security::PrivProtocol::None &&
        view.privParameters.size == security::kSaltLength &&
        security::Privacy::encryptedSize(user->priv, view.msgData.size) == view.msgData.size) {
        std::uint8_t* data = datagram.data() + (view.msgData.data - datagram.data());
        std::uint8_t salt[security::kSaltLength];
        const security::EngineClock clock{static_cast<std::uint32_t>(view.engineBoots),
                                          static_cast<std::uint32_t>(view.engineTime)};
        if (keys.priv.encrypt(data, view.msgData.size, clock, data, view.msgData.size, salt) != security::Status::Ok) {
            return;
        }
        std::memcpy(datagram.data() + (view.privParameters.data - datagram.data()), salt, sizeof salt);
    }
    if ((view.flags & kV3FlagAuth) != 0 && view.authParameters.size == keys.auth.macLength()) {
        keys.auth.sign(datagram.data(), datagram.size(), view.authParametersOffset, view.authParameters.size);
    }
}

// A v3 message opened with the fuzzer's keys for the engine it names: its
// ScopedPDU's PDU, or null when it does not authenticate, decrypt or read.
struct Opened {
    bool read = false;
    V3MessageView view;
    bool authentic = false;
    Bytes plain;
    ScopedPduView scoped;
    std::unique_ptr<SnmpMessage> pdu;
};

void open(const Bytes& bytes, Opened& out) {
    out.read = decodeV3Message(bytes.data(), bytes.size(), out.view);
    if (!out.read) return;
    const FuzzUser* user = userNamed(out.view.userName);
    Keys keys;
    const bool keyed = user != nullptr && keysFor(*user, text(out.view.engineId), keys);
    out.authentic = keyed && (out.view.flags & kV3FlagAuth) != 0 &&
                    keys.auth.verify(bytes.data(), bytes.size(), out.view.authParametersOffset,
                                     out.view.authParameters.size) == security::Status::Ok;
    out.plain.assign(out.view.msgData.data, out.view.msgData.data + out.view.msgData.size);
    bool read = false;
    if (!out.view.encrypted) {
        read = decodeScopedPdu(out.plain.data(), out.plain.size(), out.scoped);
    } else if (keyed && user->priv != security::PrivProtocol::None) {
        const security::EngineClock clock{static_cast<std::uint32_t>(out.view.engineBoots),
                                          static_cast<std::uint32_t>(out.view.engineTime)};
        read = keys.priv.decrypt(out.plain.data(), out.plain.size(), clock,
                                 security::ByteView(out.view.privParameters.data, out.view.privParameters.size),
                                 out.plain.data(), out.plain.size()) == security::Status::Ok &&
               decodeScopedPdu(out.plain.data(), out.plain.size(), out.scoped, ScopedPduEnd::BlockPadding);
    }
    if (read) out.pdu = decodeV3Pdu(out.scoped);
}

class KeepingReplier : public trapd::Replier {
public:
    bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint&) override {
        replies.emplace_back(bytes, bytes + size);
        return true;
    }
    std::vector<Bytes> replies;
};

std::string community(const SnmpMessage& message) {
    const SnmpOctetString* value = message.getCommunityValue();
    if (value == nullptr) return std::string("\x01no community", 13);
    return std::string(reinterpret_cast<const char*>(value->getContent()), value->getContentLength());
}

bool sameBindings(const SnmpMessage& a, const SnmpMessage& b) {
    if (a.getVarbindCount() != b.getVarbindCount()) return false;
    for (std::int32_t i = 1; i <= a.getVarbindCount(); ++i) {
        if (std::strcmp(a.getOidText(i), b.getOidText(i)) != 0 ||
            std::strcmp(a.getValueTypeName(i), b.getValueTypeName(i)) != 0 ||
            std::strcmp(a.getValueText(i), b.getValueText(i)) != 0) {
            return false;
        }
    }
    return true;
}

void checkLine(const std::string& line) {
    require(!line.empty() && line.back() == '\n', "a line does not end with its line break");
    require(line.find('\n') == line.size() - 1, "a notification's line holds another line break");
}

void checkLines(const trapd::Notification& n) {
    std::string line;
    tools::appendJsonLine(line, n);
    checkLine(line);
    line.clear();
    tools::appendTextLine(line, n);
    checkLine(line);
}

// A community's datagram: what was taken, and what answered it.
void checkCommunity(const trapd::Access& access, trapd::Verdict verdict, const Bytes& datagram,
                    const KeepingReplier& replier, const trapd::Notification& n, std::set<std::int32_t>& informsSeen) {
    std::unique_ptr<SnmpMessage> message =
        MessageParser(datagram.data(), static_cast<std::int32_t>(datagram.size())).release();
    const bool inform = message != nullptr && message->getPduType() == kTagInformRequest;
    const bool taken = verdict == trapd::Verdict::Accepted || verdict == trapd::Verdict::Duplicate;
    if (taken) {
        require(message != nullptr && isWhole(*message), "a notification was taken that is not whole");
        require(access.acceptsCommunity(community(*message).data(), community(*message).size()),
                "a notification was taken with a community not configured");
        require(replier.replies.size() == (inform ? 1u : 0u), "an acknowledgement for a notification was wrong");
    } else {
        require(replier.replies.empty(), "a dropped datagram was acknowledged");
    }
    if (verdict == trapd::Verdict::Duplicate) {
        require(inform && informsSeen.count(message->getRequestId()) > 0, "a duplicate of nothing seen");
    }
    if (!replier.replies.empty()) {
        const Bytes& reply = replier.replies[0];
        std::unique_ptr<SnmpMessage> response =
            MessageParser(reply.data(), static_cast<std::int32_t>(reply.size())).release();
        require(response != nullptr && isWhole(*response), "the acknowledgement does not decode whole");
        require(response->getPduType() == kTagGetResponse, "the acknowledgement is not a Response");
        require(response->getVersion() == message->getVersion() && community(*response) == community(*message) &&
                    response->getRequestId() == message->getRequestId(),
                "the acknowledgement answers another inform");
        require(response->getErrorStatus() == 0 && response->getErrorIndex() == 0,
                "the acknowledgement carries an error");
        require(sameBindings(*response, *message), "the acknowledgement does not echo the bindings");
    }
    if (verdict == trapd::Verdict::Accepted) {
        if (inform) informsSeen.insert(message->getRequestId());
        const std::uint8_t type = message->getPduType();
        const trapd::Kind kind = type == kTagTrap            ? trapd::Kind::V1Trap
                                 : type == kTagInformRequest ? trapd::Kind::Inform
                                                             : trapd::Kind::Trap;
        require(n.kind == kind, "the kind is not the PDU's");
        require((n.version == trapd::Version::V1) == (kind == trapd::Kind::V1Trap),
                "a version and a kind that do not go together");
        require(n.securityName == community(*message), "the community is not the one received");
        require(n.bindings.size() == static_cast<std::size_t>(message->getVarbindCount()),
                "bindings were lost or made up");
        checkLines(n);
    }
}

std::uint8_t levelFlags(const FuzzUser& user) {
    std::uint8_t flags = 0;
    if (user.auth != security::AuthProtocol::None) flags |= kV3FlagAuth;
    if (user.priv != security::PrivProtocol::None) flags |= kV3FlagPriv;
    return flags;
}

// An SNMPv3 datagram: what was taken, and what answered it.
void checkV3(trapd::Verdict verdict, const Bytes& datagram, const KeepingReplier& replier, const trapd::Notification& n,
             std::set<std::int32_t>& informsSeen) {
    require(replier.replies.size() <= 1, "one SNMPv3 datagram was answered twice");
    Opened sent;
    open(datagram, sent);
    const bool taken = verdict == trapd::Verdict::Accepted || verdict == trapd::Verdict::Duplicate;
    const FuzzUser* user = userNamed(sent.view.userName);
    const std::string engine = text(sent.view.engineId);
    bool inform = false;
    if (taken) {
        require(sent.pdu != nullptr && isWhole(*sent.pdu), "an SNMPv3 notification was taken that does not read");
        require(user != nullptr && (sent.view.flags & 3) == levelFlags(*user),
                "an SNMPv3 notification was taken of another user or level");
        require(engine == kOwnEngine || (user->traps && engine == kSenderEngine),
                "an SNMPv3 notification was taken under an engine its user does not serve");
        require(user->auth == security::AuthProtocol::None || sent.authentic,
                "an SNMPv3 notification was taken whose MAC does not verify");
        inform = sent.pdu->getPduType() == kTagInformRequest;
        require(!inform || engine == kOwnEngine, "an inform to another engine was taken");
        require(replier.replies.size() == (inform ? 1u : 0u), "an SNMPv3 notification's acknowledgement was wrong");
    }
    if (verdict == trapd::Verdict::Duplicate) {
        require(inform && informsSeen.count(sent.pdu->getRequestId()) > 0, "an SNMPv3 duplicate of nothing seen");
    }
    if (!replier.replies.empty()) {
        Opened reply;
        open(replier.replies[0], reply);
        require(reply.read, "an SNMPv3 reply does not decode");
        require(reply.view.msgId == sent.view.msgId, "an SNMPv3 reply of another msgID");
        require(text(reply.view.engineId) == kOwnEngine, "an SNMPv3 reply under another engine ID");
        require((reply.view.flags & kV3FlagReportable) == 0, "an SNMPv3 reply asks for a reply");
        if (taken) {
            require(reply.view.flags == (sent.view.flags & 3) && text(reply.view.userName) == text(sent.view.userName),
                    "the Response is not under the inform's user and level");
            require(user->auth == security::AuthProtocol::None || reply.authentic, "the Response does not verify");
            require(reply.pdu != nullptr && reply.pdu->getPduType() == kTagGetResponse &&
                        reply.pdu->getRequestId() == sent.pdu->getRequestId() && reply.pdu->getErrorStatus() == 0 &&
                        reply.pdu->getErrorIndex() == 0 && sameBindings(*reply.pdu, *sent.pdu),
                    "the Response does not answer the inform");
        } else {
            require((sent.view.flags & kV3FlagReportable) != 0, "a Report to a datagram that asked for none");
            require(!reply.view.encrypted && reply.pdu != nullptr && reply.pdu->getPduType() == kTagReport,
                    "a refused SNMPv3 datagram was answered with something else than a Report");
        }
    }
    if (verdict == trapd::Verdict::Accepted) {
        if (inform) informsSeen.insert(sent.pdu->getRequestId());
        require(n.version == trapd::Version::V3 && n.securityName == text(sent.view.userName) && n.engineId == engine,
                "the SNMPv3 notification is not described as received");
        require(n.bindings.size() == static_cast<std::size_t>(sent.pdu->getVarbindCount()),
                "SNMPv3 bindings were lost or made up");
        checkLines(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choices = data[0];
    trapd::Access access;
    access.addCommunity("harbour");
    if ((choices & 1) != 0) access.addCommunity("");
    static const std::vector<std::string> lines = configLines();
    for (const std::string& line : lines) {
        std::string error;
        require(trapd::readConfigLine(line, access, error), "the fuzzer's users are not read");
    }
    trapd::Counters counters;
    trapd::ReceiverOptions options;
    options.batchSize = 1;
    options.datagramSize = 1;
    options.duplicateWindowMs = 1000;
    options.duplicateCapacity = 4;
    trapd::Receiver receiver(access, counters, options);
    receiver.setLog([](const std::string&) {});
    trapd::LocalEngine engine;
    engine.engineId = kOwnEngine;
    std::string error;
    require(receiver.setEngine(engine, error), "the receiver's keys are not made");

    sockets::Endpoint from;
    from.family = sockets::Family::IPv6;
    from.address[15] = 1;
    from.port = 40000;
    trapd::Stamp stamp;
    std::set<std::int32_t> informsSeen;
    std::set<std::int32_t> v3InformsSeen;
    std::uint64_t datagrams = 0;
    std::size_t at = 1;
    while (at + 2 <= size) {
        std::size_t length = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        Bytes bytes(data + at, data + at + length);
        at += length;
        if ((choices & 2) != 0) seal(bytes);
        // An exact copy, so that the sanitizers see any read past its end.
        std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[length > 0 ? length : 1]);
        if (length > 0) std::memcpy(datagram.get(), bytes.data(), length);
        stamp.monotonicMs += (choices >> 2) * 32;
        ++datagrams;

        KeepingReplier replier;
        trapd::Notification n;
        const trapd::Verdict verdict = receiver.handle(datagram.get(), length, from, stamp, replier, n);
        V3MessageView view;
        if (decodeV3Message(bytes.data(), bytes.size(), view)) {
            checkV3(verdict, bytes, replier, n, v3InformsSeen);
        } else {
            checkCommunity(access, verdict, bytes, replier, n, informsSeen);
        }
    }
    const std::uint64_t outcomes =
        trapd::read(counters.accepted) + trapd::read(counters.notAuthorised) + trapd::read(counters.undecodable) +
        trapd::read(counters.unsupported) + trapd::read(counters.duplicate) + trapd::read(counters.noMemory) +
        trapd::read(counters.discovery) + trapd::read(counters.unknownEngine) + trapd::read(counters.unknownUser) +
        trapd::read(counters.unsupportedLevel) + trapd::read(counters.wrongDigest) +
        trapd::read(counters.notInTimeWindow) + trapd::read(counters.decryptionError);
    require(trapd::read(counters.received) == datagrams, "a datagram was not counted as received");
    require(outcomes == datagrams, "a datagram was not counted once for its outcome");
    return 0;
}
