// SPDX-License-Identifier: MIT
// SNMPv3 notifications as a sender makes them, for the receiver's tests:
// written by the tests' own BER writer (support/wire.h), then encrypted and
// signed with the security layer under a user's keys for an engine; and the
// receiver's replies opened again, their MAC verified and their ScopedPDU
// decrypted, so that a test can look at every field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "message/v3.h"
#include "security/key_cache.h"
#include "security/usm.h"
#include "support/bytes.h"
#include "support/wire.h"

namespace quillow {
namespace test {

struct V3User {
    std::string name;
    security::AuthProtocol auth = security::AuthProtocol::None;
    std::string authPass;
    security::PrivProtocol priv = security::PrivProtocol::None;
    std::string privPass;
};

// The user's keys for an engine, from pass phrases (one cache for every
// test of the program, as pass phrases repeat).
inline bool keysOf(const V3User& user, const std::string& engineId, security::Authenticator& auth,
                   security::Privacy& priv) {
    static security::KeyCache cache;
    security::SecretBytes key;
    const security::Status ok = security::Status::Ok;
    if (user.auth != security::AuthProtocol::None &&
        (cache.localisedKey(user.auth, security::ByteView(user.authPass), security::ByteView(engineId), key) != ok ||
         auth.setKey(user.auth, key.view()) != ok)) {
        return false;
    }
    if (user.priv != security::PrivProtocol::None &&
        (cache.privacyKey(user.priv, user.auth, security::ByteView(user.privPass), security::ByteView(engineId), key) !=
             ok ||
         priv.setKey(user.priv, key.view()) != ok)) {
        return false;
    }
    return true;
}

// What a message says of its sender's engine and itself.
struct V3Frame {
    std::string engineId;
    std::uint32_t boots = 0;
    std::uint32_t time = 0;
    std::int32_t msgId = 0x01020304;
    // Reportable is the test's to add.
    std::uint8_t flags = 0;
};

// A v3 message of the user's, `scopedPdu` its ScopedPDU: sealed with the
// user's keys for the frame's engine ID where the flags ask for it.
inline Bytes sealedV3(const V3User& user, const V3Frame& frame, Bytes scopedPdu) {
    const bool authFlag = (frame.flags & kV3FlagAuth) != 0;
    const bool privFlag = (frame.flags & kV3FlagPriv) != 0;
    security::Authenticator auth;
    security::Privacy priv;
    const bool keyed = keysOf(user, frame.engineId, auth, priv);
    // DES takes whole blocks; the padding follows the ScopedPDU as a sender's
    // does.
    if (privFlag && user.priv == security::PrivProtocol::Des) scopedPdu.resize((scopedPdu.size() + 7) / 8 * 8, 0);
    wire::V3Fields fields;
    fields.msgId = wire::signedContent(frame.msgId);
    fields.flags = frame.flags;
    fields.engineId.assign(frame.engineId.begin(), frame.engineId.end());
    fields.boots = frame.boots;
    fields.time = frame.time;
    fields.user = user.name;
    fields.macLength = authFlag ? std::max<std::size_t>(security::macLength(user.auth), 12) : 0;
    fields.saltLength = privFlag ? security::kSaltLength : 0;
    fields.scopedPdu = scopedPdu;
    Bytes datagram = wire::v3Message(fields);
    V3MessageView view;
    if (!keyed || !decodeV3Message(datagram.data(), datagram.size(), view)) return datagram;
    if (privFlag && user.priv != security::PrivProtocol::None) {
        std::uint8_t* data = datagram.data() + (view.msgData.data - datagram.data());
        std::uint8_t salt[security::kSaltLength];
        priv.encrypt(data, view.msgData.size, security::EngineClock{frame.boots, frame.time}, data, view.msgData.size,
                     salt);
        std::copy(salt, salt + sizeof salt, datagram.begin() + (view.privParameters.data - datagram.data()));
    }
    if (authFlag && user.auth != security::AuthProtocol::None) {
        auth.sign(datagram.data(), datagram.size(), view.authParametersOffset, view.authParameters.size);
    }
    return datagram;
}

// A reply of the receiver's, opened: its header and USM fields, whether its
// MAC verified with the user's keys for the engine it names, and its
// ScopedPDU (decrypted when it was encrypted).
struct OpenedReply {
    bool read = false;
    V3MessageView view;
    std::string engineId;
    std::string user;
    bool authentic = false;
    bool scopedRead = false;
    Bytes plain;
    ScopedPduView scoped;
};

inline OpenedReply openReply(const Bytes& reply, const V3User& user) {
    OpenedReply opened;
    opened.read = decodeV3Message(reply.data(), reply.size(), opened.view);
    if (!opened.read) return opened;
    const V3MessageView& view = opened.view;
    opened.engineId.assign(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
    opened.user.assign(reinterpret_cast<const char*>(view.userName.data), view.userName.size);
    security::Authenticator auth;
    security::Privacy priv;
    const bool keyed = user.auth != security::AuthProtocol::None && keysOf(user, opened.engineId, auth, priv);
    opened.authentic = keyed && (view.flags & kV3FlagAuth) != 0 &&
                       auth.verify(reply.data(), reply.size(), view.authParametersOffset, view.authParameters.size) ==
                           security::Status::Ok;
    if (!view.encrypted) {
        opened.plain.assign(view.msgData.data, view.msgData.data + view.msgData.size);
        opened.scopedRead = decodeScopedPdu(opened.plain.data(), opened.plain.size(), opened.scoped);
        return opened;
    }
    if (!keyed) return opened;
    opened.plain.assign(view.msgData.data, view.msgData.data + view.msgData.size);
    const security::Status decrypted =
        priv.decrypt(opened.plain.data(), opened.plain.size(),
                     security::EngineClock{static_cast<std::uint32_t>(view.engineBoots),
                                           static_cast<std::uint32_t>(view.engineTime)},
                     security::ByteView(view.privParameters.data, view.privParameters.size), opened.plain.data(),
                     opened.plain.size());
    opened.scopedRead = decrypted == security::Status::Ok && decodeScopedPdu(opened.plain.data(), opened.plain.size(),
                                                                             opened.scoped, ScopedPduEnd::BlockPadding);
    return opened;
}

}  // namespace test
}  // namespace quillow
