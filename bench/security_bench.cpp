// SPDX-License-Identifier: MIT
// The SNMPv3 security layer's cryptography alone: the HMAC that signs and
// verifies a typical message, the AES-CFB that encrypts a typical scoped
// PDU, each with a context keyed once (as the engine keeps them) and keyed
// anew for every message (what keeping them saves), and password-to-key,
// which the key cache runs once per password, for each protocol.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "security/crypto.h"
#include "security/keys.h"

namespace quillow {
namespace bench {

namespace {

using security::crypto::CipherKind;
using security::crypto::Digest;

// A signed GetRequest of one binding is about this long; its scoped PDU,
// which is what gets encrypted, about this.
constexpr std::size_t kMessageBytes = 140;
constexpr std::size_t kScopedPduBytes = 100;

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    return bytes;
}

// The message, key and HMAC context of one HMAC benchmark; held by
// shared_ptr so that the check and the run share them.
struct HmacWork {
    std::vector<std::uint8_t> message = pattern(kMessageBytes, 1);
    std::vector<std::uint8_t> key = pattern(20, 2);
    security::crypto::Hmac hmac;
    std::uint8_t mac[12] = {};
};

Operation hmacSha1(bool keyedOnce) {
    auto work = std::make_shared<HmacWork>();
    Operation op;
    op.name = keyedOnce ? "quillow/hmac_sha1_140" : "quillow/hmac_sha1_140_keyed_each_time";
    op.bytes = kMessageBytes;
    op.check = [work] {
        if (!work->hmac.setKey(Digest::Sha1, work->key.data(), work->key.size())) return std::string("no key");
        std::uint8_t first[12], second[12];
        const bool done = work->hmac.compute(work->message.data(), work->message.size(), first, sizeof first) &&
                          work->hmac.compute(work->message.data(), work->message.size(), second, sizeof second);
        return done && std::equal(first, first + 12, second) ? std::string() : std::string("the HMAC changed");
    };
    op.run = [work, keyedOnce] {
        if (!keyedOnce) work->hmac.setKey(Digest::Sha1, work->key.data(), work->key.size());
        work->hmac.compute(work->message.data(), work->message.size(), work->mac, sizeof work->mac);
        benchmark::DoNotOptimize(work->mac);
    };
    return op;
}

struct AesWork {
    std::vector<std::uint8_t> pdu = pattern(kScopedPduBytes, 3);
    std::vector<std::uint8_t> key = pattern(16, 4);
    std::vector<std::uint8_t> iv = pattern(16, 5);
    security::crypto::Cipher cipher;
};

Operation aes128Cfb(bool keyedOnce) {
    auto work = std::make_shared<AesWork>();
    Operation op;
    op.name = keyedOnce ? "quillow/aes128_cfb_100" : "quillow/aes128_cfb_100_keyed_each_time";
    op.bytes = kScopedPduBytes;
    op.check = [work] {
        if (!work->cipher.setKey(CipherKind::Aes128Cfb, work->key.data(), work->key.size()))
            return std::string("no key");
        std::vector<std::uint8_t> data = work->pdu;
        const bool done = work->cipher.encrypt(work->iv.data(), data.data(), data.size()) && data != work->pdu &&
                          work->cipher.decrypt(work->iv.data(), data.data(), data.size());
        return done && data == work->pdu ? std::string() : std::string("no round trip");
    };
    op.run = [work, keyedOnce] {
        if (!keyedOnce) work->cipher.setKey(CipherKind::Aes128Cfb, work->key.data(), work->key.size());
        // Encrypting the same bytes again and again: the work per call is
        // the same whatever they hold.
        work->cipher.encrypt(work->iv.data(), work->pdu.data(), work->pdu.size());
        benchmark::DoNotOptimize(work->pdu.data());
    };
    return op;
}

Operation passwordToKey(security::AuthProtocol protocol, const char* name) {
    Operation op;
    op.name = std::string("quillow/password_to_key_") + name;
    op.bytes = security::kPasswordToKeyBytes;
    op.check = [protocol] {
        security::SecretBytes key;
        const security::Status status = security::passwordToKey(protocol, std::string("maplesyrup"), key);
        return status == security::Status::Ok && key.size() == security::authKeyLength(protocol)
                   ? std::string()
                   : std::string(security::statusText(status));
    };
    op.run = [protocol] {
        security::SecretBytes key;
        security::passwordToKey(protocol, std::string("maplesyrup"), key);
        benchmark::DoNotOptimize(key.data());
    };
    return op;
}

}  // namespace

std::vector<Operation> securityOperations() {
    using security::AuthProtocol;
    return {hmacSha1(true),
            hmacSha1(false),
            aes128Cfb(true),
            aes128Cfb(false),
            passwordToKey(AuthProtocol::Md5, "md5"),
            passwordToKey(AuthProtocol::Sha1, "sha1"),
            passwordToKey(AuthProtocol::Sha224, "sha224"),
            passwordToKey(AuthProtocol::Sha256, "sha256"),
            passwordToKey(AuthProtocol::Sha384, "sha384"),
            passwordToKey(AuthProtocol::Sha512, "sha512")};
}

}  // namespace bench
}  // namespace quillow
