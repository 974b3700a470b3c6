// SPDX-License-Identifier: MIT
#include "v3_wire.h"

#include <algorithm>
#include <memory>
#include <new>

#include "../message/v3_encode.h"

namespace quillow {
namespace client {

namespace {

ByteSpan spanOf(const std::string& text) {
    // The span points into the string's own buffer, so it holds only while the string lives
    // unchanged.
    return ByteSpan{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Status encodeProbe(std::int32_t id, std::vector<std::uint8_t>& out) {
    // The id serves as both msgID and request ID; an empty result is taken as a failed allocation.
    out = encodeDiscoveryProbe(id, id);
    return out.empty() ? Status::OutOfMemory : Status::Ok;
}

Status encodeV3Request(RequestEncoder& encoder, const RequestShape& shape, std::int32_t id, const V3Settings& settings,
                       const Peer& peer, UsmKeys* keys, Clock::time_point now, std::vector<std::uint8_t>& out,
                       std::vector<std::uint8_t>& scratch) {
    const bool auth = settings.level != SecurityLevel::NoAuthNoPriv;
    const bool priv = settings.level == SecurityLevel::AuthPriv;
    const std::uint32_t time = estimatedTime(peer, now);
    // An empty context engine ID in the settings falls back to the agent's own engine ID as
    // learned.
    const std::string& contextEngineId = settings.contextEngineId.empty() ? peer.engineId : settings.contextEngineId;

    V3MessageFields fields;
    fields.msgId = id;
    // Reportable is always set, so the agent may answer a request it refuses with a Report.
    fields.flags = static_cast<std::uint8_t>(kV3FlagReportable | (auth ? kV3FlagAuth : 0) | (priv ? kV3FlagPriv : 0));
    fields.engineId = spanOf(peer.engineId);
    fields.engineBoots = static_cast<std::int32_t>(peer.boots);
    fields.engineTime = static_cast<std::int32_t>(time);
    fields.userName = spanOf(settings.user);
    // A zero length means no MAC; otherwise room is laid out for one, and sign fills it in after
    // encoding.
    fields.macLength = auth && keys != nullptr ? keys->auth.macLength() : 0;

    // The message has to outlive encodeV3Message, since fields.scoped.pdu points into it.
    std::unique_ptr<SnmpMessage> message;
    // encrypt fills the salt, which goes out as privParameters, so it too must live until encoding
    // is done.
    std::uint8_t salt[security::kSaltLength];
    if (priv) {
        // The ScopedPDU, encoded on its own (from the last one's bytes when
        // the request is like it), is encrypted in place and goes out as
        // msgData.
        const Status built = encoder.encodeScoped(shape, contextEngineId, settings.contextName, id, scratch);
        if (built != Status::Ok) return built;
        const std::size_t plainSize = scratch.size();
        // keys is used without a check here, so under AuthPriv the caller must pass keys.
        const std::size_t cipherSize = security::Privacy::encryptedSize(keys->priv.protocol(), plainSize);
        // The buffer grows to the ciphertext's size (block padding) but never shrinks below the
        // plaintext, so encryption in place always has room.
        scratch.resize(std::max(plainSize, cipherSize));
        if (keys->priv.encrypt(scratch.data(), plainSize, security::EngineClock{peer.boots, time}, scratch.data(),
                               scratch.size(), salt) != security::Status::Ok) {
            return Status::OutOfMemory;
        }
        fields.encryptedPdu = ByteSpan{scratch.data(), cipherSize};
        fields.privParameters = ByteSpan{salt, sizeof salt};
    } else {
        message.reset(new SnmpMessage(shape.pduTag, kSnmpVersion3));
        const Status built = RequestEncoder::buildMessage(shape, id, *message);
        if (built != Status::Ok) return built;
        fields.scoped.contextEngineId = spanOf(contextEngineId);
        fields.scoped.contextName = spanOf(settings.contextName);
        fields.scoped.pdu = message.get();
    }
    // A size of zero means the fields cannot be written, as with a user name that is too long.
    const std::size_t size = v3EncodedSize(fields);
    if (size == 0) return Status::InvalidSecurity;
    out.resize(size);
    V3Offsets offsets;
    if (!encodeV3Message(fields, out.data(), size, &offsets)) return Status::OutOfMemory;
    // The MAC is computed over the whole encoded datagram and written at the authParameters
    // offset, so signing must come last.
    if (auth && keys->auth.sign(out.data(), size, offsets.authParameters.offset, offsets.authParameters.length) !=
                    security::Status::Ok) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

Opened openV3Reply(const std::uint8_t* bytes, std::size_t size, const V3MessageView& view, UsmKeys* keys,
                   std::vector<std::uint8_t>& plain, ScopedPduView& scoped) {
    // The reply's own flags decide; a MAC on a reply is checked even when the request carried
    // none.
    const bool authenticated = (view.flags & kV3FlagAuth) != 0;
    if (authenticated) {
        // A reply that claims a MAC the keys cannot check is treated as unauthenticated, not read.
        if (keys == nullptr || keys->auth.protocol() == security::AuthProtocol::None ||
            keys->auth.verify(bytes, size, view.authParametersOffset, view.authParameters.size) !=
                security::Status::Ok) {
            return Opened::Unauthenticated;
        }
    }
    if (!view.encrypted) {
        // An unencrypted ScopedPDU is read in place from the reply's bytes, so it lasts only as
        // long as they do.
        return decodeScopedPdu(view.msgData.data, view.msgData.size, scoped) ? Opened::Ok : Opened::Malformed;
    }
    if (keys == nullptr || keys->priv.protocol() == security::PrivProtocol::None) return Opened::Unauthenticated;
    // Plaintext is never longer than its ciphertext, so the msgData size is enough.
    plain.resize(view.msgData.size);
    // Decryption uses the boots and time from the reply's own header, not the peer's estimate.
    const security::EngineClock clock{static_cast<std::uint32_t>(view.engineBoots),
                                      static_cast<std::uint32_t>(view.engineTime)};
    if (keys->priv.decrypt(view.msgData.data, view.msgData.size, clock,
                           security::ByteView(view.privParameters.data, view.privParameters.size), plain.data(),
                           plain.size()) != security::Status::Ok) {
        return Opened::Unauthenticated;
    }
    // A block cipher's plaintext runs to the end of its last block (and some
    // agents pad AES's too); what does not read as a ScopedPDU was made with
    // another key, or forged.
    return decodeScopedPdu(plain.data(), plain.size(), scoped, ScopedPduEnd::BlockPadding) ? Opened::Ok
                                                                                           : Opened::Unauthenticated;
}

}  // namespace client
}  // namespace quillow
