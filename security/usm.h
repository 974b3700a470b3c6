// SPDX-License-Identifier: MIT
// The user-based security model's work on a message, done on the bytes of
// the datagram so that the message codec needs no cryptography:
//
//   Authenticator  signs an outgoing whole message and verifies an incoming
//                  one, given where its authentication parameters lie;
//   Privacy        encrypts a scoped PDU into the bytes of an encrypted PDU
//                  and decrypts them, with the salt that travels as the
//                  privacy parameters.
//
// Each is keyed once (a localised key from keys.h or KeyCache) and then
// used for every message of that user and engine: keying costs more than a
// short message does. Neither throws; each operation returns a Status.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocols.h"
#include "secret_bytes.h"
#include "status.h"

namespace quillow {
namespace security {

namespace crypto {
class Hmac;
class Cipher;
}  // namespace crypto

// The privacy parameters a message carries: the salt, 8 bytes for DES and
// AES alike.
constexpr std::size_t kSaltLength = 8;

class QUILLOW_API Authenticator {
public:
    Authenticator();
    ~Authenticator();
    Authenticator(Authenticator&& other) noexcept;
    Authenticator& operator=(Authenticator&& other) noexcept;
    Authenticator(const Authenticator&) = delete;
    Authenticator& operator=(const Authenticator&) = delete;

    // Keys the HMAC with a localised key of authKeyLength(protocol) bytes.
    Status setKey(AuthProtocol protocol, ByteView localisedKey);
    AuthProtocol protocol() const { return protocol_; }
    // macLength(protocol()): the length the authentication parameters must have.
    std::size_t macLength() const;

    // Signs a whole outgoing message in place: the field of `fieldSize`
    // bytes at `fieldOffset` (the authentication parameters' content) is
    // zeroed, the HMAC computed over all `size` bytes, and its first
    // macLength() bytes written into the field. BadField when the field
    // does not lie inside the message or is not macLength() bytes long.
    Status sign(std::uint8_t* message, std::size_t size, std::size_t fieldOffset, std::size_t fieldSize);

    // Verifies a whole incoming message, which stays untouched: the HMAC is
    // computed as though the field held zeros and compared with the field
    // in constant time. WrongDigest when they differ or the field is not
    // macLength() bytes long; BadField when it does not lie inside the
    // message.
    Status verify(const std::uint8_t* message, std::size_t size, std::size_t fieldOffset, std::size_t fieldSize);

private:
    QUILLOW_INTERNAL Status computeMac(const std::uint8_t* message, std::size_t size, std::size_t fieldOffset,
                                       std::uint8_t* mac);

    AuthProtocol protocol_ = AuthProtocol::None;
    std::unique_ptr<crypto::Hmac> hmac_;
};

// The engine's boots and time as the message carries them: what AES builds
// its initialisation vector from, and DES its salt (boots only).
struct EngineClock {
    std::uint32_t boots = 0;
    std::uint32_t time = 0;
};

class QUILLOW_API Privacy {
public:
    Privacy();
    ~Privacy();
    Privacy(Privacy&& other) noexcept;
    Privacy& operator=(Privacy&& other) noexcept;
    Privacy(const Privacy&) = delete;
    Privacy& operator=(const Privacy&) = delete;

    // Keys the cipher with privKeyLength(protocol) bytes of key material
    // (keys.h's privacyKey, or KeyCache::privacyKey): for DES, 8 of key and
    // 8 of pre-IV.
    Status setKey(PrivProtocol protocol, ByteView keyMaterial);
    PrivProtocol protocol() const { return protocol_; }

    // The bytes that encrypting `size` bytes gives: DES pads to a multiple
    // of 8, AES adds nothing.
    static std::size_t encryptedSize(PrivProtocol protocol, std::size_t size);

    // Encrypts a scoped PDU into `out`, which may be `scopedPdu` itself and
    // must hold encryptedSize() bytes, and writes the salt, which goes out
    // as the privacy parameters. DES: salt = boots || a counter of this
    // process, IV = pre-IV XOR salt, padded with zeros. AES (CFB-128):
    // IV = boots || time || salt, the salt a 64-bit counter of this
    // process started at random. No salt repeats within a process.
    Status encrypt(const std::uint8_t* scopedPdu, std::size_t size, EngineClock clock, std::uint8_t* out,
                   std::size_t outCapacity, std::uint8_t (&salt)[kSaltLength]);

    // Decrypts an encrypted PDU into `out` (which may be `encrypted`
    // itself, and must hold `size` bytes) with the privacy parameters the
    // message carried. DecryptionError for privacy parameters that are not
    // 8 bytes, or DES ciphertext that is not a multiple of 8 bytes. The
    // bytes are the caller's to check: anything but a SEQUENCE means the
    // wrong key or a forged message.
    Status decrypt(const std::uint8_t* encrypted, std::size_t size, EngineClock clock, ByteView privacyParameters,
                   std::uint8_t* out, std::size_t outCapacity);

private:
    QUILLOW_INTERNAL void makeIv(EngineClock clock, const std::uint8_t* salt, std::uint8_t* iv) const;

    PrivProtocol protocol_ = PrivProtocol::None;
    std::unique_ptr<crypto::Cipher> cipher_;
    std::uint8_t preIv_[8] = {};
};

}  // namespace security
}  // namespace quillow
