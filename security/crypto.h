// SPDX-License-Identifier: MIT
// The cryptography the security layer needs, and nothing more: message
// digests, HMAC, DES-CBC, AES-CFB-128 and random bytes. Every primitive
// comes from libgcrypt, which only crypto_gcrypt.cpp sees; this header is
// the library's own business and is not installed.
//
// Nothing here throws: every failure is a return value. A context (Hash,
// Hmac, Cipher) owns one libgcrypt handle, made once and used for many
// messages, because keying a handle costs more than a short message does.
// Contexts move but do not copy, and each wipes its key when it goes.
// libgcrypt is initialised on first use, from whichever thread comes first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillow {
namespace security {
namespace crypto {

enum class Digest : std::uint8_t { Md5, Sha1, Sha224, Sha256, Sha384, Sha512 };

// The longest digest, SHA-512's: buffers sized by it hold any of them.
constexpr std::size_t kMaxDigestLength = 64;

// 16, 20, 28, 32, 48 or 64 bytes.
std::size_t digestLength(Digest digest);

// Initialises libgcrypt once per process and tells whether it is usable:
// a version at least the one this was built against, initialisation
// finished. Every other function here calls it first.
bool ready();

// A digest computed over pieces fed one after another.
class Hash {
public:
    Hash() = default;
    ~Hash();
    Hash(Hash&& other) noexcept;
    Hash& operator=(Hash&& other) noexcept;
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Starts a new digest; false when libgcrypt cannot make a handle. A
    // context of the same kind is reset rather than made again: making one
    // costs many times what hashing a key does.
    bool start(Digest digest);
    bool update(const std::uint8_t* data, std::size_t size);
    // Writes digestLength() bytes to `out` and leaves the context ready
    // for a new digest of the same kind.
    bool finish(std::uint8_t* out);
    std::size_t length() const { return length_; }

private:
    void* handle_ = nullptr;
    std::size_t length_ = 0;
    Digest digest_ = Digest::Md5;
};

// The digest of one buffer; `out` receives digestLength(digest) bytes.
bool digest(Digest digest, const std::uint8_t* data, std::size_t size, std::uint8_t* out);

// HMAC keyed once, then computed over as many messages as the caller likes.
class Hmac {
public:
    Hmac() = default;
    ~Hmac();
    Hmac(Hmac&& other) noexcept;
    Hmac& operator=(Hmac&& other) noexcept;
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    bool setKey(Digest digest, const std::uint8_t* key, std::size_t size);
    bool keyed() const { return handle_ != nullptr; }
    std::size_t length() const { return length_; }

    // One MAC at a time: update() feeds the message in pieces, finish()
    // writes the first `size` bytes of the MAC (at most length()) and makes
    // the context ready for the next message under the same key.
    bool update(const std::uint8_t* data, std::size_t size);
    bool finish(std::uint8_t* out, std::size_t size);

    // update() and finish() over one buffer.
    bool compute(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t outSize);

private:
    void* handle_ = nullptr;
    std::size_t length_ = 0;
};

enum class CipherKind : std::uint8_t { DesCbc, Aes128Cfb, Aes192Cfb, Aes256Cfb };

// 8 for DES, 16, 24 or 32 for AES.
std::size_t cipherKeyLength(CipherKind kind);
// The length of the initialisation vector: one block, 8 or 16 bytes.
std::size_t cipherIvLength(CipherKind kind);

// A block cipher keyed once. CBC works on whole blocks only (the caller
// pads); CFB takes any length.
class Cipher {
public:
    Cipher() = default;
    ~Cipher();
    Cipher(Cipher&& other) noexcept;
    Cipher& operator=(Cipher&& other) noexcept;
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    bool setKey(CipherKind kind, const std::uint8_t* key, std::size_t size);
    bool keyed() const { return handle_ != nullptr; }
    CipherKind kind() const { return kind_; }

    // Encrypts or decrypts `size` bytes of `data` in place, starting from
    // `iv` (cipherIvLength bytes).
    bool encrypt(const std::uint8_t* iv, std::uint8_t* data, std::size_t size);
    bool decrypt(const std::uint8_t* iv, std::uint8_t* data, std::size_t size);

private:
    bool run(bool encrypting, const std::uint8_t* iv, std::uint8_t* data, std::size_t size);

    void* handle_ = nullptr;
    CipherKind kind_ = CipherKind::DesCbc;
};

// Unpredictable bytes, for the starting points of salts.
bool randomBytes(std::uint8_t* out, std::size_t size);

}  // namespace crypto
}  // namespace security
}  // namespace quillow
