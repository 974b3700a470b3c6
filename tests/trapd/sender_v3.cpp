// SPDX-License-Identifier: MIT
// The SNMPv3 modes of quillow_trap_sender: notifications made by the
// library's own v3 encoder (encodeV3Message, encodeScopedPdu,
// encodeDiscoveryProbe) and sealed by its security layer, sent to
// 127.0.0.1:PORT, and what the receiver answers read back with the
// library's v3 decoder. SECURITY is USER [AUTH AUTHPASS [PRIV PRIVPASS]].
//
//   v3trap PORT ENGINEID SECURITY
//       one trap under the sender's engine ID ENGINEID (hexadecimal), boots
//       3 and time 300: sysUpTime.0 4200, snmpTrapOID.0
//       1.3.6.1.4.1.32473.2.3.0.9, sysName.0 "library-v3".
//   v3inform PORT COPIES SECURITY
//       discovers the receiver's engine (printed as "engine HEX boots B
//       time T"), then sends one inform of the same bindings COPIES times,
//       the same datagram each time, as a sender's retries are, and prints
//       what answered each copy: "response REQUEST-ID BINDINGS" for a
//       Response to it that verifies and decrypts with the user's keys,
//       "report OID" for a Report, "none" when nothing came within 5 s,
//       "bad" for anything else.
//   v3stale PORT SECURITY
//       as v3inform with one copy, stamped 1000 s ahead of the receiver's
//       time; prints the Report as "report OID authentic|plain boots B
//       time T".
//   v3probe PORT
//       the discovery alone: "engine HEX boots B time T".

#include "sender_v3.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "message/report.h"
#include "message/v3.h"
#include "message/v3_encode.h"
#include "security/key_cache.h"
#include "security/usm.h"
#include "support/bytes.h"
#include "support/peer.h"
#include "values/oid.h"
#include "values/strings.h"

namespace quillow {
namespace test {

namespace {

struct Security {
    std::string user;
    security::AuthProtocol auth = security::AuthProtocol::None;
    std::string authPass;
    security::PrivProtocol priv = security::PrivProtocol::None;
    std::string privPass;
};

// The sender's own engine, named as the context of what it sends.
const char kSenderContext[] = "\x80\x00\x7E\xD9\x04library";

bool readSecurity(int argc, char** argv, int at, Security& out) {
    if (at >= argc) return false;
    out.user = argv[at++];
    if (at < argc) {
        const auto auth = security::parseAuthProtocol(argv[at++]);
        if (!auth || at >= argc) return false;
        out.auth = *auth;
        out.authPass = argv[at++];
    }
    if (at < argc) {
        const auto priv = security::parsePrivProtocol(argv[at++]);
        if (!priv || at >= argc) return false;
        out.priv = *priv;
        out.privPass = argv[at++];
    }
    return at == argc;
}

bool parseHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

std::string hexOf(const ByteSpan& span) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < span.size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", span.data[i]);
        text += digits;
    }
    return text;
}

struct Keys {
    security::Authenticator auth;
    security::Privacy priv;
};

bool keysFor(const Security& s, const std::string& engineId, Keys& keys) {
    static security::KeyCache cache;
    security::SecretBytes key;
    const security::Status ok = security::Status::Ok;
    if (s.auth != security::AuthProtocol::None &&
        (cache.localisedKey(s.auth, security::ByteView(s.authPass), security::ByteView(engineId), key) != ok ||
         keys.auth.setKey(s.auth, key.view()) != ok)) {
        return false;
    }
    if (s.priv != security::PrivProtocol::None &&
        (cache.privacyKey(s.priv, s.auth, security::ByteView(s.privPass), security::ByteView(engineId), key) != ok ||
         keys.priv.setKey(s.priv, key.view()) != ok)) {
        return false;
    }
    return true;
}

std::uint8_t levelFlags(const Security& s) {
    std::uint8_t flags = 0;
    if (s.auth != security::AuthProtocol::None) flags |= kV3FlagAuth;
    if (s.priv != security::PrivProtocol::None) flags |= kV3FlagPriv;
    return flags;
}

// The notification's PDU, built as any message of the library is.
std::unique_ptr<SnmpMessage> notification(std::uint32_t tag, std::int32_t requestId) {
    std::unique_ptr<SnmpMessage> message(new SnmpMessage(tag, kSnmpVersion3));
    message->setRequestId(requestId);
    message->addVarbind(
        makeVarbind(new (std::nothrow) SnmpOid("1.3.6.1.2.1.1.5.0"), new (std::nothrow) SnmpOctetString("library-v3")));
    message->buildV2TrapVarbinds(4200, "1.3.6.1.4.1.32473.2.3", 6, 9);
    return isWhole(*message) ? std::move(message) : nullptr;
}

// The whole datagram under the user's security for the engine.
bool encode(const Security& s, const std::string& engineId, std::uint32_t boots, std::uint32_t time, std::uint8_t flags,
            std::int32_t msgId, const SnmpMessage& pdu, Bytes& out) {
    Keys keys;
    if (!keysFor(s, engineId, keys)) return false;
    V3MessageFields fields;
    fields.msgId = msgId;
    fields.flags = flags;
    fields.engineId = ByteSpan{reinterpret_cast<const std::uint8_t*>(engineId.data()), engineId.size()};
    fields.engineBoots = static_cast<std::int32_t>(boots);
    fields.engineTime = static_cast<std::int32_t>(time);
    fields.userName = ByteSpan{reinterpret_cast<const std::uint8_t*>(s.user.data()), s.user.size()};
    fields.macLength = keys.auth.macLength();
    const ScopedPduFields scoped{
        ByteSpan{reinterpret_cast<const std::uint8_t*>(kSenderContext), sizeof kSenderContext - 1}, ByteSpan(), &pdu};
    Bytes cipher;
    std::uint8_t salt[security::kSaltLength];
    if ((flags & kV3FlagPriv) != 0) {
        const std::size_t size = scopedPduEncodedSize(scoped);
        cipher.resize(security::Privacy::encryptedSize(s.priv, size));
        if (size == 0 || !encodeScopedPdu(scoped, cipher.data(), size) ||
            keys.priv.encrypt(cipher.data(), size, security::EngineClock{boots, time}, cipher.data(), cipher.size(),
                              salt) != security::Status::Ok) {
            return false;
        }
        fields.encryptedPdu = ByteSpan{cipher.data(), cipher.size()};
        fields.privParameters = ByteSpan{salt, sizeof salt};
    } else {
        fields.scoped = scoped;
    }
    out.assign(v3EncodedSize(fields), 0);
    V3Offsets offsets;
    if (out.empty() || !encodeV3Message(fields, out.data(), out.size(), &offsets)) return false;
    return (flags & kV3FlagAuth) == 0 || keys.auth.sign(out.data(), out.size(), offsets.authParameters.offset,
                                                        offsets.authParameters.length) == security::Status::Ok;
}

struct Discovered {
    std::string engineId;
    std::uint32_t boots = 0;
    std::uint32_t time = 0;
};

bool discover(Peer& peer, const PeerAddress& to, Discovered& out) {
    const std::vector<std::uint8_t> probe = encodeDiscoveryProbe(0x0D15C0, 0x0D15C0);
    Bytes reply;
    PeerAddress from;
    V3MessageView view;
    if (probe.empty() || !peer.sendTo(to, Bytes(probe.begin(), probe.end())) || !peer.receive(reply, from, 5) ||
        !decodeV3Message(reply.data(), reply.size(), view) || view.engineId.size == 0) {
        return false;
    }
    out.engineId.assign(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
    out.boots = static_cast<std::uint32_t>(view.engineBoots);
    out.time = static_cast<std::uint32_t>(view.engineTime);
    std::printf("engine %s boots %u time %u\n", hexOf(view.engineId).c_str(), out.boots, out.time);
    return true;
}

// What answered: opened with the user's keys for the receiver's engine.
std::string describeReply(const Security& s, const std::string& engineId, std::int32_t msgId, const Bytes& reply,
                          bool withClock) {
    V3MessageView view;
    if (!decodeV3Message(reply.data(), reply.size(), view) || view.msgId != msgId) return "bad";
    Keys keys;
    const bool keyed = keysFor(s, engineId, keys);
    const bool authentic = keyed && (view.flags & kV3FlagAuth) != 0 &&
                           keys.auth.verify(reply.data(), reply.size(), view.authParametersOffset,
                                            view.authParameters.size) == security::Status::Ok;
    Bytes plain(view.msgData.data, view.msgData.data + view.msgData.size);
    ScopedPduView scoped;
    bool read = false;
    if (view.encrypted) {
        read = keyed &&
               keys.priv.decrypt(plain.data(), plain.size(),
                                 security::EngineClock{static_cast<std::uint32_t>(view.engineBoots),
                                                       static_cast<std::uint32_t>(view.engineTime)},
                                 security::ByteView(view.privParameters.data, view.privParameters.size), plain.data(),
                                 plain.size()) == security::Status::Ok &&
               decodeScopedPdu(plain.data(), plain.size(), scoped, ScopedPduEnd::BlockPadding);
    } else {
        read = decodeScopedPdu(plain.data(), plain.size(), scoped);
    }
    const std::unique_ptr<SnmpMessage> pdu = read ? decodeV3Pdu(scoped) : nullptr;
    if (pdu == nullptr) return "bad";
    if (pdu->getPduType() == kTagReport) {
        const char* oid = usmStatOid(reportedUsmStat(*pdu));
        std::string line = std::string("report ") + (oid != nullptr ? oid : "?");
        if (withClock) {
            line += std::string(authentic ? " authentic" : " plain") + " boots " + std::to_string(view.engineBoots) +
                    " time " + std::to_string(view.engineTime);
        }
        return line;
    }
    // A Response counts only under the inform's own level, authentic.
    if (pdu->getPduType() != kTagGetResponse || (view.flags & 3) != levelFlags(s) ||
        ((view.flags & kV3FlagAuth) != 0 && !authentic)) {
        return "bad";
    }
    return "response " + std::to_string(pdu->getRequestId()) + " " + std::to_string(pdu->getVarbindCount());
}

int sendInform(Peer& peer, const PeerAddress& to, const Security& s, int copies, std::int64_t skewSeconds) {
    Discovered engine;
    if (!discover(peer, to, engine)) {
        std::printf("no engine discovered\n");
        return 1;
    }
    const std::int32_t msgId = 0x1D2E3F;
    const std::unique_ptr<SnmpMessage> pdu = notification(kTagInformRequest, 0x5A5A5A);
    Bytes datagram;
    const auto time = static_cast<std::uint32_t>(static_cast<std::int64_t>(engine.time) + skewSeconds);
    if (pdu == nullptr ||
        !encode(s, engine.engineId, engine.boots, time, static_cast<std::uint8_t>(levelFlags(s) | kV3FlagReportable),
                msgId, *pdu, datagram)) {
        std::printf("not encoded\n");
        return 1;
    }
    for (int copy = 0; copy < copies; ++copy) {
        if (!peer.sendTo(to, datagram)) return 1;
        Bytes reply;
        PeerAddress from;
        std::printf("%s\n", peer.receive(reply, from, 5)
                                ? describeReply(s, engine.engineId, msgId, reply, skewSeconds != 0).c_str()
                                : "none");
    }
    return 0;
}

}  // namespace

int runV3Mode(int argc, char** argv) {
    const std::string mode = argv[1];
    const long port = std::strtol(argv[2], nullptr, 10);
    Peer peer;
    if (peer.port() == 0 || port <= 0 || port > 65535) return 2;
    const PeerAddress to{0x7F000001u, static_cast<std::uint16_t>(port)};
    Security s;
    if (mode == "v3probe" && argc == 3) {
        Discovered engine;
        return discover(peer, to, engine) ? 0 : 1;
    }
    if (mode == "v3trap" && argc >= 5 && readSecurity(argc, argv, 4, s)) {
        std::string engineId;
        const std::unique_ptr<SnmpMessage> pdu = notification(kTagTrapV2, 0x7A7A);
        Bytes datagram;
        if (!parseHex(argv[3], engineId) || pdu == nullptr ||
            !encode(s, engineId, 3, 300, levelFlags(s), 0x3E3E, *pdu, datagram) || !peer.sendTo(to, datagram)) {
            return 1;
        }
        return 0;
    }
    if (mode == "v3inform" && argc >= 5 && readSecurity(argc, argv, 4, s)) {
        const int copies = std::atoi(argv[3]);
        return copies > 0 ? sendInform(peer, to, s, copies, 0) : 2;
    }
    if (mode == "v3stale" && argc >= 4 && readSecurity(argc, argv, 3, s)) return sendInform(peer, to, s, 1, 1000);
    return 2;
}

}  // namespace test
}  // namespace quillow
