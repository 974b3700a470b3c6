// SPDX-License-Identifier: MIT
#include "support/agents_v3.h"

#include "message/message.h"
#include "message/report.h"
#include "message/v3.h"
#include "message/v3_encode.h"
#include "security/key_cache.h"
#include "security/usm.h"
#include "support/agents.h"
#include "values/oid.h"
#include "values/strings.h"

namespace quillow {
namespace test {

// The engine ID of one agent and the authentication and privacy state keyed for it.
struct V3Responder::Keys {
    std::string engineId;
    security::Authenticator auth;
    security::Privacy priv;
};

namespace {

// A view of the string's bytes, valid only while the string lives; here the strings are kept in
// keys_.
ByteSpan spanOf(const std::string& text) {
    return ByteSpan{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// A fixed 10-byte prefix followed by the four address bytes, most significant first, gives 14
// bytes that differ for every address.
std::string agentEngineId(std::uint32_t address) {
    std::string id(
        "\x80\x00\x1f\x88\x04"
        "agent",
        10);
    for (int shift = 24; shift >= 0; shift -= 8) id.push_back(static_cast<char>((address >> shift) & 0xFF));
    return id;
}

bool isV3Datagram(const Bytes& d) {
    if (d.size() < 5 || d[0] != 0x30) return false;
    // Skips the outer SEQUENCE's length in short or long form, then looks for an INTEGER of length
    // 1 holding 3. For 30 82 01 00 02 01 03, at is 4.
    const std::size_t at = d[1] < 0x80 ? 2 : 2 + (d[1] & 0x7F);
    return at + 3 <= d.size() && d[at] == 0x02 && d[at + 1] == 0x01 && d[at + 2] == 0x03;
}

V3Responder::V3Responder() = default;
V3Responder::~V3Responder() = default;

V3Responder::Keys* V3Responder::keysOf(std::uint32_t address) {
    // operator[] leaves an empty slot on first use. After a failure it stays empty, so the next
    // call tries again.
    std::unique_ptr<Keys>& slot = keys_[address];
    if (slot != nullptr) return slot.get();
    // A single cache shared by every responder in the process.
    static security::KeyCache cache;
    auto keys = std::make_unique<Keys>();
    keys->engineId = agentEngineId(address);
    security::SecretBytes key;
    const security::ByteView engine(keys->engineId);
    if (cache.localisedKey(security::AuthProtocol::Sha1, security::ByteView(std::string(kAgentsV3AuthPass)), engine,
                           key) != security::Status::Ok ||
        keys->auth.setKey(security::AuthProtocol::Sha1, key.view()) != security::Status::Ok ||
        cache.privacyKey(security::PrivProtocol::Aes128, security::AuthProtocol::Sha1,
                         security::ByteView(std::string(kAgentsV3PrivPass)), engine, key) != security::Status::Ok ||
        keys->priv.setKey(security::PrivProtocol::Aes128, key.view()) != security::Status::Ok) {
        return nullptr;
    }
    // Stored only after all four key steps succeed.
    slot = std::move(keys);
    return slot.get();
}

Bytes V3Responder::answer(const Bytes& request, std::uint32_t address) {
    V3MessageView view;
    if (!decodeV3Message(request.data(), request.size(), view)) return {};
    Keys* keys = keysOf(address);
    if (keys == nullptr) return {};
    // Seconds since this responder was made; boots are always reported as 1.
    const auto time = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count());
    V3MessageFields fields;
    fields.msgId = view.msgId;
    fields.engineId = spanOf(keys->engineId);
    fields.engineBoots = 1;
    fields.engineTime = time;
    // An empty engine ID marks a discovery probe. It is answered, only when sent unencrypted with
    // a readable scoped PDU, by a Report of this engine's ID, boots and time, with the
    // unknown-engine-IDs counter at 1.
    if (view.engineId.size == 0) {
        ScopedPduView probe;
        if (view.encrypted || !decodeScopedPdu(view.msgData.data, view.msgData.size, probe)) return {};
        fields.scoped.contextEngineId = fields.engineId;
        return encodeReport(fields, probe.requestId, UsmStat::UnknownEngineIds, 1);
    }
    // Anything else must carry both flags and an encrypted payload, and its MAC must verify over
    // the whole datagram; otherwise it gets no reply.
    if ((view.flags & (kV3FlagAuth | kV3FlagPriv)) != (kV3FlagAuth | kV3FlagPriv) || !view.encrypted ||
        keys->auth.verify(request.data(), request.size(), view.authParametersOffset, view.authParameters.size) !=
            security::Status::Ok) {
        return {};
    }
    Bytes plain(view.msgData.size);
    const security::EngineClock clock{static_cast<std::uint32_t>(view.engineBoots),
                                      static_cast<std::uint32_t>(view.engineTime)};
    ScopedPduView scoped;
    // Decrypted with the request's own boots, time and salt.
    if (keys->priv.decrypt(view.msgData.data, view.msgData.size, clock,
                           security::ByteView(view.privParameters.data, view.privParameters.size), plain.data(),
                           plain.size()) != security::Status::Ok ||
        !decodeScopedPdu(plain.data(), plain.size(), scoped)) {
        return {};
    }
    const std::unique_ptr<SnmpMessage> asked = decodeV3Pdu(scoped);
    if (asked == nullptr) return {};
    // A GetResponse with the request's request-id that echoes every asked OID with the agent's
    // text.
    SnmpMessage response(kTagGetResponse, kSnmpVersion3);
    response.setRequestId(scoped.requestId);
    const std::string text = agentText(address);
    for (std::int32_t i = 1; i <= asked->getVarbindCount(); ++i) {
        response.addVarbind(makeVarbind(new SnmpOid(asked->getOidText(i)), new SnmpOctetString(text.c_str())));
    }
    fields.scoped.contextEngineId = fields.engineId;
    fields.scoped.pdu = &response;
    const std::size_t size = scopedPduEncodedSize(fields.scoped);
    Bytes cipher(size);
    std::uint8_t salt[security::kSaltLength];
    // The scoped PDU is encoded into cipher and then encrypted in place with boots 1 and the
    // current time; encrypt fills salt, which becomes the privacy parameters.
    if (!encodeScopedPdu(fields.scoped, cipher.data(), size) ||
        keys->priv.encrypt(cipher.data(), size, security::EngineClock{1, static_cast<std::uint32_t>(time)},
                           cipher.data(), cipher.size(), salt) != security::Status::Ok) {
        return {};
    }
    fields.flags = kV3FlagAuth | kV3FlagPriv;
    fields.userName = view.userName;
    fields.macLength = keys->auth.macLength();
    fields.encryptedPdu = ByteSpan{cipher.data(), cipher.size()};
    fields.privParameters = ByteSpan{salt, sizeof salt};
    // The plaintext scoped PDU, which points at the local response, is cleared now that the
    // encrypted bytes stand for it.
    fields.scoped = ScopedPduFields();
    Bytes out(v3EncodedSize(fields));
    V3Offsets offsets;
    // The message is encoded with room for the MAC, and then signed in place at the offset the
    // encoder reports, so the MAC covers the final bytes.
    if (out.empty() || !encodeV3Message(fields, out.data(), out.size(), &offsets) ||
        keys->auth.sign(out.data(), out.size(), offsets.authParameters.offset, offsets.authParameters.length) !=
            security::Status::Ok) {
        return {};
    }
    return out;
}

}  // namespace test
}  // namespace quillow
