// SPDX-License-Identifier: MIT
#include "support/v3_agent.h"

#include "message/message.h"
#include "message/v3.h"
#include "message/v3_encode.h"
#include "pdu/varbind.h"
#include "security/key_cache.h"
#include "security/usm.h"
#include "support/wire.h"

namespace quillow {
namespace test {

namespace {

// The span points into the string's own storage, so it holds only while that string lives
// unchanged; here the strings are members or the incoming request, which outlive each send.
ByteSpan spanOf(const std::string& text) {
    return ByteSpan{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The agent's keys for its user, localised for its engine ID, made once.
struct V3Agent::Keys {
    security::Authenticator auth;
    security::Privacy priv;
    bool made = false;
};

namespace {

// The key cache derives each key from its password localised to the engine ID, the privacy key
// depending on the authentication protocol too; a protocol of None skips its key, and any failure
// returns false.
bool keysOf(security::AuthProtocol auth, const std::string& authPassword, security::PrivProtocol priv,
            const std::string& privPassword, const std::string& engineId, V3Agent::Keys& keys) {
    security::KeyCache cache;
    security::SecretBytes key;
    if (auth != security::AuthProtocol::None) {
        if (cache.localisedKey(auth, authPassword, engineId, key) != security::Status::Ok) return false;
        if (keys.auth.setKey(auth, key.view()) != security::Status::Ok) return false;
    }
    if (priv != security::PrivProtocol::None) {
        if (cache.privacyKey(priv, auth, privPassword, engineId, key) != security::Status::Ok) return false;
        if (keys.priv.setKey(priv, key.view()) != security::Status::Ok) return false;
    }
    return true;
}

}  // namespace

V3Agent::V3Agent(std::string engineId, std::uint32_t boots, std::uint32_t time, std::string user,
                 security::AuthProtocol auth, std::string authPassword, security::PrivProtocol priv,
                 std::string privPassword)
    : engineId_(std::move(engineId)),
      boots_(boots),
      time_(time),
      user_(std::move(user)),
      auth_(auth),
      authPassword_(std::move(authPassword)),
      priv_(priv),
      privPassword_(std::move(privPassword)),
      keys_(new Keys) {
    // Keys are made once, for the engine ID given here; setClock changes only boots and time.
    // Without keys receive neither verifies nor decrypts, and every send through sendV3 fails.
    keys_->made = keysOf(auth_, authPassword_, priv_, privPassword_, engineId_, *keys_);
}

V3Agent::~V3Agent() = default;

bool V3Agent::receive(V3Incoming& in, int seconds) {
    in = V3Incoming();
    if (!socket_.receive(in.datagram, in.from, seconds)) return false;
    V3MessageView view;
    // A timeout or a datagram that is no v3 message returns false; every later failure returns
    // true with readable still false, so the test still sees the header fields.
    if (!decodeV3Message(in.datagram.data(), in.datagram.size(), view)) return false;
    in.msgId = view.msgId;
    in.flags = view.flags;
    in.engineId.assign(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
    in.boots = static_cast<std::uint32_t>(view.engineBoots);
    in.time = static_cast<std::uint32_t>(view.engineTime);
    in.user.assign(reinterpret_cast<const char*>(view.userName.data), view.userName.size);
    Keys& keys = *keys_;
    const bool keyed = keys.made;
    // The MAC is checked only when the request claims authentication and the agent has an auth
    // key; otherwise authentic stays false.
    if ((view.flags & kV3FlagAuth) != 0 && keyed && auth_ != security::AuthProtocol::None) {
        in.authentic = keys.auth.verify(in.datagram.data(), in.datagram.size(), view.authParametersOffset,
                                        view.authParameters.size) == security::Status::Ok;
    }
    // The copy is the plaintext itself when nothing was encrypted, and otherwise gives decrypt an
    // output buffer of the ciphertext's size.
    Bytes plain(view.msgData.data, view.msgData.data + view.msgData.size);
    ScopedPduView scoped;
    if (view.encrypted) {
        if (!keyed || priv_ == security::PrivProtocol::None ||
            keys.priv.decrypt(view.msgData.data, view.msgData.size, security::EngineClock{in.boots, in.time},
                              security::ByteView(view.privParameters.data, view.privParameters.size), plain.data(),
                              plain.size()) != security::Status::Ok) {
            return true;
        }
    }
    // DES pads its plaintext to a whole block, so bytes after the ScopedPDU are allowed with DES
    // and refused with every other privacy protocol.
    const ScopedPduEnd end = priv_ == security::PrivProtocol::Des ? ScopedPduEnd::BlockPadding : ScopedPduEnd::Exact;
    if (!decodeScopedPdu(plain.data(), plain.size(), scoped, end)) return true;
    in.readable = true;
    in.pduType = scoped.pduType;
    in.requestId = scoped.requestId;
    const Bytes list(scoped.bindings.data, scoped.bindings.data + scoped.bindings.size);
    wire::Reader reader(list);
    // Enters the bindings' SEQUENCE; each loop enters one binding, takes its name whole with tag
    // and length, and skips its value, and a malformed binding ends the list.
    reader.next(true);
    while (!reader.atEnd()) {
        reader.next(true);
        const wire::Reader::Element name = reader.next(false);
        reader.next(false);
        if (reader.bad()) break;
        in.names.push_back(reader.whole(name));
    }
    return true;
}

bool V3Agent::answerDiscovery(const V3Incoming& in) {
    V3MessageFields frame;
    frame.msgId = in.msgId;
    frame.engineId = spanOf(engineId_);
    frame.engineBoots = static_cast<std::int32_t>(boots_);
    frame.engineTime = static_cast<std::int32_t>(time_);
    frame.scoped.contextEngineId = spanOf(engineId_);
    // The Report reuses the request's msgId and requestId so the manager can match it, with a
    // counter value of 1; frame fields not set here keep their defaults.
    const Bytes report = encodeReport(frame, in.requestId, UsmStat::UnknownEngineIds, 1);
    return !report.empty() && socket_.sendTo(in.from, report);
}

bool V3Agent::respond(const V3Incoming& in, const std::vector<Bytes>& values, bool spoilMac) {
    // Keeping only the auth and priv bits answers at the request's security level while dropping
    // any other flag of the request.
    return sendV3(in, kTagGetResponse, in.requestId, in.names, values, in.flags & (kV3FlagAuth | kV3FlagPriv),
                  spoilMac);
}

bool V3Agent::respondWith(const V3Incoming& in, const std::vector<Bytes>& names, const std::vector<Bytes>& values) {
    return sendV3(in, kTagGetResponse, in.requestId, names, values, in.flags & (kV3FlagAuth | kV3FlagPriv), false);
}

bool V3Agent::report(const V3Incoming& in, const Bytes& counter) {
    // Always authenticated and never encrypted, whatever the request asked, with a Counter value
    // of 1.
    return sendV3(in, kTagReport, in.requestId, {counter}, {wire::unsignedNumber(kTagCounter, 1)}, kV3FlagAuth, false);
}

bool V3Agent::report(const V3Incoming& in, UsmStat stat, bool authenticated) {
    // The stat's number becomes an arc under 1.3.6.1.6.3.15.1.1 with instance 0 after it, so a
    // stat of 4 names 1.3.6.1.6.3.15.1.1.4.0.
    const std::vector<Bytes> names = {wire::oid({1, 3, 6, 1, 6, 3, 15, 1, 1, static_cast<std::uint32_t>(stat), 0})};
    const std::vector<Bytes> values = {wire::unsignedNumber(kTagCounter, 1)};
    return sendV3(in, kTagReport, in.requestId, names, values, authenticated ? kV3FlagAuth : 0, false);
}

bool V3Agent::sendV3(const V3Incoming& in, std::uint8_t pduType, std::int32_t requestId,
                     const std::vector<Bytes>& names, const std::vector<Bytes>& values, std::uint8_t flags,
                     bool spoilMac) {
    // The PDU through the library's message, its bindings decoded from the
    // tests' own bytes.
    Bytes pdu = wire::element(
        pduType, wire::concat({wire::integer(requestId), wire::integer(0), wire::integer(0), wire::element(0x30, [&] {
                                   // Error status and error index are both zero; a name with no
                                   // matching value gets NULL (05 00), so fewer values than names
                                   // may be given.
                                   Bytes list;
                                   for (std::size_t i = 0; i < names.size(); ++i) {
                                       const Bytes b =
                                           wire::varbind(names[i], i < values.size() ? values[i] : hex("05 00"));
                                       list.insert(list.end(), b.begin(), b.end());
                                   }
                                   return list;
                               }())}));
    const Bytes scopedBytes = wire::element(
        0x30, wire::concat({wire::element(0x04, Bytes(engineId_.begin(), engineId_.end())), wire::octets(""), pdu}));
    ScopedPduView scoped;
    // Passing the tests' bytes through the library's decoder yields a library message, so the
    // reply is then encoded by the library's own encoder; if the library refuses them, nothing is
    // sent.
    if (!decodeScopedPdu(scopedBytes.data(), scopedBytes.size(), scoped)) return false;
    std::unique_ptr<SnmpMessage> message = decodeV3Pdu(scoped);
    if (message == nullptr) return false;
    Keys& keys = *keys_;
    // Keys are required for every send, even without authentication or privacy, because made
    // covers both protocols together.
    if (!keys.made) return false;
    const bool auth = (flags & kV3FlagAuth) != 0;
    const bool priv = (flags & kV3FlagPriv) != 0;
    V3MessageFields fields;
    fields.msgId = in.msgId;
    fields.flags = flags;
    fields.engineId = spanOf(engineId_);
    fields.engineBoots = static_cast<std::int32_t>(boots_);
    fields.engineTime = static_cast<std::int32_t>(time_);
    fields.userName = spanOf(in.user);
    // A MAC field of the protocol's length is reserved here and filled in by sign once the whole
    // message is encoded.
    fields.macLength = auth ? keys.auth.macLength() : 0;
    fields.scoped.contextEngineId = spanOf(engineId_);
    fields.scoped.pdu = message.get();
    Bytes cipher;
    std::uint8_t salt[security::kSaltLength];
    if (priv) {
        // The ScopedPDU is encoded into the front of a buffer already grown to the encrypted size,
        // padding included, and encrypted in place; encrypt also gives the salt that goes out as
        // the privacy parameters.
        const std::size_t size = scopedPduEncodedSize(fields.scoped);
        cipher.resize(security::Privacy::encryptedSize(priv_, size));
        if (!encodeScopedPdu(fields.scoped, cipher.data(), size)) return false;
        if (keys.priv.encrypt(cipher.data(), size, security::EngineClock{boots_, time_}, cipher.data(), cipher.size(),
                              salt) != security::Status::Ok) {
            return false;
        }
        fields.encryptedPdu = ByteSpan{cipher.data(), cipher.size()};
        fields.privParameters = ByteSpan{salt, sizeof salt};
    }
    Bytes out(v3EncodedSize(fields));
    V3Offsets offsets;
    if (out.empty() || !encodeV3Message(fields, out.data(), out.size(), &offsets)) return false;
    // Signing comes after encoding because the MAC is computed over the whole finished message and
    // written at its own offset.
    if (auth && keys.auth.sign(out.data(), out.size(), offsets.authParameters.offset, offsets.authParameters.length) !=
                    security::Status::Ok) {
        return false;
    }
    // Flipping the lowest bit of the MAC's first byte after signing leaves a well-formed message
    // whose MAC no longer verifies.
    if (spoilMac) out[offsets.authParameters.offset] ^= 0x01;
    return socket_.sendTo(in.from, out);
}

}  // namespace test
}  // namespace quillow
