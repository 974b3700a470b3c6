// SPDX-License-Identifier: MIT
#include "keys.h"

#include <algorithm>
#include <cstring>

#include "crypto.h"
#include "protocol_crypto.h"

namespace quillow {
namespace security {

namespace {

// The repeated password is hashed in chunks of this size, from a buffer of
// the password repeated a little longer than a chunk: every chunk is then
// one slice of that buffer, starting wherever the repetition stands.
constexpr std::size_t kChunk = 4096;

// The heart of password-to-key: 1 MiB of the password repeated, hashed
// without ever holding the megabyte.
Status hashRepeated(crypto::Digest digest, ByteView password, std::uint8_t* out) {
    const std::size_t period = std::min(password.size, kPasswordToKeyBytes);
    SecretBytes pattern;
    if (!pattern.allocate(kChunk + period)) return Status::OutOfMemory;
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern.data()[i] = password.data[i % period];
    crypto::Hash hash;
    if (!hash.start(digest)) return Status::CryptoFailure;
    for (std::size_t done = 0; done < kPasswordToKeyBytes;) {
        const std::size_t size = std::min(kChunk, kPasswordToKeyBytes - done);
        if (!hash.update(pattern.data() + done % period, size)) return Status::CryptoFailure;
        done += size;
    }
    return hash.finish(out) ? Status::Ok : Status::CryptoFailure;
}

// Appends hashes until the key is long enough: K || H(K) || H(H(K)) ...
Status appendHashes(crypto::Digest digest, ByteView localisedKey, SecretBytes& key) {
    std::uint8_t link[crypto::kMaxDigestLength];
    const std::size_t linkSize = crypto::digestLength(digest);
    ByteView previous = localisedKey;
    std::size_t filled = localisedKey.size;
    std::memcpy(key.data(), localisedKey.data, filled);
    Status status = Status::Ok;
    while (filled < key.size()) {
        if (!crypto::digest(digest, previous.data, previous.size, link)) {
            status = Status::CryptoFailure;
            break;
        }
        const std::size_t take = std::min(linkSize, key.size() - filled);
        std::memcpy(key.data() + filled, link, take);
        // The next link hashes the whole of this one, which may be longer
        // than what was kept of it; it is rebuilt from `link` itself.
        previous = ByteView(link, linkSize);
        filled += take;
    }
    wipeBytes(link, sizeof link);
    return status;
}

// K || localiseKey(passwordToKey(K)): the localised key taken as the
// password of a second derivation for the same engine.
Status appendSecondDerivation(AuthProtocol auth, ByteView localisedKey, ByteView engineId, SecretBytes& key) {
    SecretBytes master;
    SecretBytes second;
    Status status = passwordToKey(auth, localisedKey, master);
    if (status == Status::Ok) status = localiseKey(auth, master.view(), engineId, second);
    if (status != Status::Ok) return status;
    if (localisedKey.size + second.size() < key.size()) return Status::WrongKeyLength;
    std::memcpy(key.data(), localisedKey.data, localisedKey.size);
    std::memcpy(key.data() + localisedKey.size, second.data(), key.size() - localisedKey.size);
    return Status::Ok;
}

// The value of one hexadecimal digit, or -1: operators' keys are checked
// digit by digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Status passwordToKey(AuthProtocol protocol, ByteView password, SecretBytes& key) {
    key.clear();
    crypto::Digest digest;
    if (!digestOf(protocol, digest)) return Status::NoProtocol;
    if (password.size < kMinPasswordLength) return Status::PasswordTooShort;
    SecretBytes made;
    if (!made.allocate(crypto::digestLength(digest))) return Status::OutOfMemory;
    const Status status = hashRepeated(digest, password, made.data());
    if (status == Status::Ok) key = std::move(made);
    return status;
}

Status localiseKey(AuthProtocol protocol, ByteView masterKey, ByteView engineId, SecretBytes& key) {
    key.clear();
    crypto::Digest digest;
    if (!digestOf(protocol, digest)) return Status::NoProtocol;
    if (masterKey.size != crypto::digestLength(digest)) return Status::WrongKeyLength;
    SecretBytes made;
    if (!made.allocate(crypto::digestLength(digest))) return Status::OutOfMemory;
    // One context for every localisation of the thread: an engine that
    // meets thousands of agents localises a key for each.
    thread_local crypto::Hash hash;
    const bool done = hash.start(digest) && hash.update(masterKey.data, masterKey.size) &&
                      hash.update(engineId.data, engineId.size) && hash.update(masterKey.data, masterKey.size) &&
                      hash.finish(made.data());
    if (!done) return Status::CryptoFailure;
    key = std::move(made);
    return Status::Ok;
}

Status privacyKey(PrivProtocol privacy, AuthProtocol auth, ByteView localisedKey, ByteView engineId, SecretBytes& key) {
    key.clear();
    crypto::Digest digest;
    if (privacy == PrivProtocol::None || !digestOf(auth, digest)) return Status::NoProtocol;
    const std::size_t length = privKeyLength(privacy);
    if (localisedKey.size < length && localisedKey.size != authKeyLength(auth)) return Status::WrongKeyLength;
    SecretBytes made;
    if (!made.allocate(length)) return Status::OutOfMemory;
    Status status = Status::Ok;
    if (localisedKey.size >= length) {
        std::memcpy(made.data(), localisedKey.data, length);
    } else if (stretchesByPasswordToKey(privacy)) {
        status = appendSecondDerivation(auth, localisedKey, engineId, made);
    } else {
        status = appendHashes(digest, localisedKey, made);
    }
    if (status == Status::Ok) key = std::move(made);
    return status;
}

Status parseHexKey(std::string_view text, SecretBytes& key) {
    key.clear();
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() % 2 != 0) return Status::BadHexKey;
    SecretBytes made;
    if (!made.allocate(text.size() / 2)) return Status::OutOfMemory;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return Status::BadHexKey;
        made.data()[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    key = std::move(made);
    return Status::Ok;
}

Status parseLocalisedAuthKey(AuthProtocol protocol, std::string_view text, SecretBytes& key) {
    key.clear();
    if (protocol == AuthProtocol::None) return Status::NoProtocol;
    SecretBytes parsed;
    const Status status = parseHexKey(text, parsed);
    if (status != Status::Ok) return status;
    if (parsed.size() != authKeyLength(protocol)) return Status::WrongKeyLength;
    key = std::move(parsed);
    return Status::Ok;
}

Status parseLocalisedPrivKey(PrivProtocol privacy, AuthProtocol auth, std::string_view text, SecretBytes& key) {
    key.clear();
    if (privacy == PrivProtocol::None || auth == AuthProtocol::None) return Status::NoProtocol;
    SecretBytes parsed;
    const Status status = parseHexKey(text, parsed);
    if (status != Status::Ok) return status;
    if (parsed.size() != authKeyLength(auth) && parsed.size() != privKeyLength(privacy)) {
        return Status::WrongKeyLength;
    }
    key = std::move(parsed);
    return Status::Ok;
}

}  // namespace security
}  // namespace quillow
