// SPDX-License-Identifier: MIT
#include "usm.h"

#include <atomic>
#include <cstring>
#include <new>

#include "crypto.h"
#include "protocol_crypto.h"

namespace quillow {
namespace security {

namespace {

// What the authentication parameters hold while the MAC is computed: as
// many zeros as the longest MAC.
constexpr std::uint8_t kZeros[48] = {};

// A forged MAC must learn nothing from how long its comparison took, so
// every byte is looked at whatever the first difference; the volatile
// accumulator keeps the compiler from stopping early on its own.
bool equalInConstantTime(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    volatile std::uint8_t difference = 0;
    for (std::size_t i = 0; i < size; ++i) difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

// Boots, time and counters go into salts and IVs most significant byte
// first, as every peer builds them.
void putBigEndian32(std::uint32_t value, std::uint8_t* out) {
    for (int i = 3; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// A counter's starting point: a different one in every process, so that a
// restarted sender does not reuse the salts of its last run.
template <typename Counter>
Counter randomStart() {
    std::uint8_t bytes[sizeof(Counter)] = {};
    crypto::randomBytes(bytes, sizeof bytes);
    Counter value = 0;
    for (std::uint8_t byte : bytes) value = static_cast<Counter>((value << 8) | byte);
    return value;
}

// The salts of this process, shared by every Privacy in it, so that no two
// messages ever get the same one whichever key they go under.
std::uint32_t nextDesCounter() {
    static std::atomic<std::uint32_t> counter{randomStart<std::uint32_t>()};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t nextAesSalt() {
    static std::atomic<std::uint64_t> counter{randomStart<std::uint64_t>()};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// Whether a field lies inside the message, written so that no sum of
// offset and size can wrap around.
bool fieldInside(std::size_t size, std::size_t offset, std::size_t fieldSize) {
    return offset <= size && fieldSize <= size - offset;
}

}  // namespace

// ---- Authenticator ---------------------------------------------------------

Authenticator::Authenticator() = default;
Authenticator::~Authenticator() = default;
Authenticator::Authenticator(Authenticator&& other) noexcept = default;
Authenticator& Authenticator::operator=(Authenticator&& other) noexcept = default;

std::size_t Authenticator::macLength() const { return security::macLength(protocol_); }

Status Authenticator::setKey(AuthProtocol protocol, ByteView localisedKey) {
    hmac_.reset();
    protocol_ = AuthProtocol::None;
    crypto::Digest digest;
    if (!digestOf(protocol, digest)) return Status::NoProtocol;
    if (localisedKey.size != authKeyLength(protocol)) return Status::WrongKeyLength;
    std::unique_ptr<crypto::Hmac> hmac(new (std::nothrow) crypto::Hmac);
    if (!hmac) return Status::OutOfMemory;
    if (!hmac->setKey(digest, localisedKey.data, localisedKey.size)) return Status::CryptoFailure;
    hmac_ = std::move(hmac);
    protocol_ = protocol;
    return Status::Ok;
}

// The MAC over the message with its field read as zeros, fed in three
// pieces so that an incoming message needs neither a copy nor a change.
Status Authenticator::computeMac(const std::uint8_t* message, std::size_t size, std::size_t fieldOffset,
                                 std::uint8_t* mac) {
    const std::size_t length = macLength();
    const std::size_t after = fieldOffset + length;
    const bool done = hmac_->update(message, fieldOffset) && hmac_->update(kZeros, length) &&
                      hmac_->update(message + after, size - after) && hmac_->finish(mac, length);
    return done ? Status::Ok : Status::CryptoFailure;
}

Status Authenticator::sign(std::uint8_t* message, std::size_t size, std::size_t fieldOffset, std::size_t fieldSize) {
    if (!hmac_) return Status::NotKeyed;
    if (!fieldInside(size, fieldOffset, fieldSize) || fieldSize != macLength()) return Status::BadField;
    std::uint8_t mac[crypto::kMaxDigestLength];
    const Status status = computeMac(message, size, fieldOffset, mac);
    std::memcpy(message + fieldOffset, status == Status::Ok ? mac : kZeros, fieldSize);
    return status;
}

Status Authenticator::verify(const std::uint8_t* message, std::size_t size, std::size_t fieldOffset,
                             std::size_t fieldSize) {
    if (!hmac_) return Status::NotKeyed;
    if (!fieldInside(size, fieldOffset, fieldSize)) return Status::BadField;
    if (fieldSize != macLength()) return Status::WrongDigest;
    std::uint8_t mac[crypto::kMaxDigestLength];
    const Status status = computeMac(message, size, fieldOffset, mac);
    if (status != Status::Ok) return status;
    return equalInConstantTime(mac, message + fieldOffset, fieldSize) ? Status::Ok : Status::WrongDigest;
}

// ---- Privacy ---------------------------------------------------------------

Privacy::Privacy() = default;
Privacy::~Privacy() { wipeBytes(preIv_, sizeof preIv_); }

Privacy::Privacy(Privacy&& other) noexcept : protocol_(other.protocol_), cipher_(std::move(other.cipher_)) {
    std::memcpy(preIv_, other.preIv_, sizeof preIv_);
    wipeBytes(other.preIv_, sizeof other.preIv_);
    other.protocol_ = PrivProtocol::None;
}

Privacy& Privacy::operator=(Privacy&& other) noexcept {
    if (this != &other) {
        protocol_ = other.protocol_;
        cipher_ = std::move(other.cipher_);
        std::memcpy(preIv_, other.preIv_, sizeof preIv_);
        wipeBytes(other.preIv_, sizeof other.preIv_);
        other.protocol_ = PrivProtocol::None;
    }
    return *this;
}

Status Privacy::setKey(PrivProtocol protocol, ByteView keyMaterial) {
    cipher_.reset();
    protocol_ = PrivProtocol::None;
    wipeBytes(preIv_, sizeof preIv_);
    crypto::CipherKind kind;
    if (!cipherOf(protocol, kind)) return Status::NoProtocol;
    if (keyMaterial.size != privKeyLength(protocol)) return Status::WrongKeyLength;
    std::unique_ptr<crypto::Cipher> cipher(new (std::nothrow) crypto::Cipher);
    if (!cipher) return Status::OutOfMemory;
    if (!cipher->setKey(kind, keyMaterial.data, crypto::cipherKeyLength(kind))) return Status::CryptoFailure;
    if (protocol == PrivProtocol::Des) std::memcpy(preIv_, keyMaterial.data + 8, sizeof preIv_);
    cipher_ = std::move(cipher);
    protocol_ = protocol;
    return Status::Ok;
}

std::size_t Privacy::encryptedSize(PrivProtocol protocol, std::size_t size) {
    if (protocol != PrivProtocol::Des) return size;
    return size + (8 - size % 8) % 8;
}

void Privacy::makeIv(EngineClock clock, const std::uint8_t* salt, std::uint8_t* iv) const {
    if (protocol_ == PrivProtocol::Des) {
        for (std::size_t i = 0; i < 8; ++i) iv[i] = static_cast<std::uint8_t>(preIv_[i] ^ salt[i]);
        return;
    }
    putBigEndian32(clock.boots, iv);
    putBigEndian32(clock.time, iv + 4);
    std::memcpy(iv + 8, salt, kSaltLength);
}

Status Privacy::encrypt(const std::uint8_t* scopedPdu, std::size_t size, EngineClock clock, std::uint8_t* out,
                        std::size_t outCapacity, std::uint8_t (&salt)[kSaltLength]) {
    if (!cipher_) return Status::NotKeyed;
    const std::size_t padded = encryptedSize(protocol_, size);
    if (outCapacity < padded) return Status::BufferTooSmall;
    if (protocol_ == PrivProtocol::Des) {
        putBigEndian32(clock.boots, salt);
        putBigEndian32(nextDesCounter(), salt + 4);
    } else {
        const std::uint64_t counter = nextAesSalt();
        putBigEndian32(static_cast<std::uint32_t>(counter >> 32), salt);
        putBigEndian32(static_cast<std::uint32_t>(counter & 0xFFFFFFFFu), salt + 4);
    }
    std::uint8_t iv[16];
    makeIv(clock, salt, iv);
    if (size > 0) std::memmove(out, scopedPdu, size);
    if (padded > size) std::memset(out + size, 0, padded - size);
    return cipher_->encrypt(iv, out, padded) ? Status::Ok : Status::CryptoFailure;
}

Status Privacy::decrypt(const std::uint8_t* encrypted, std::size_t size, EngineClock clock, ByteView privacyParameters,
                        std::uint8_t* out, std::size_t outCapacity) {
    if (!cipher_) return Status::NotKeyed;
    if (privacyParameters.size != kSaltLength) return Status::DecryptionError;
    if (protocol_ == PrivProtocol::Des && size % 8 != 0) return Status::DecryptionError;
    if (outCapacity < size) return Status::BufferTooSmall;
    std::uint8_t iv[16];
    makeIv(clock, privacyParameters.data, iv);
    if (size > 0) std::memmove(out, encrypted, size);
    return cipher_->decrypt(iv, out, size) ? Status::Ok : Status::CryptoFailure;
}

}  // namespace security
}  // namespace quillow
