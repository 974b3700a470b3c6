// SPDX-License-Identifier: MIT
// The crypto interface over libgcrypt: the one file of the project that
// includes <gcrypt.h>.
#include <gcrypt.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "crypto.h"

namespace quillow {
namespace security {
namespace crypto {

namespace {

// libgcrypt's notes at info level (on Windows its entropy gatherer's advice
// to run diskperf, at the first random bytes) would land on the standard
// error of programs whose standard error is their own; its errors still
// show.
void logQuietly(void*, int level, const char* format, va_list arguments) {
    if (level < GCRY_LOG_ERROR) return;
    std::vfprintf(stderr, format, arguments);
}

// libgcrypt may already have been initialised by another library of the
// same process (a TLS library, say); then its settings stand and only the
// version is checked. Otherwise secure memory is turned off before anything
// could allocate it, so that libgcrypt neither warns nor needs privileges:
// our keys live in SecretBytes, which wipe themselves.
bool initialiseOnce() {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) == 0) {
        gcry_set_log_handler(logQuietly, nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
}

// Our digests by libgcrypt's numbers, for the digest and the MAC
// interfaces, which number them differently.
int mdAlgorithm(Digest digest) {
    switch (digest) {
        case Digest::Md5: return GCRY_MD_MD5;
        case Digest::Sha1: return GCRY_MD_SHA1;
        case Digest::Sha224: return GCRY_MD_SHA224;
        case Digest::Sha256: return GCRY_MD_SHA256;
        case Digest::Sha384: return GCRY_MD_SHA384;
        case Digest::Sha512: return GCRY_MD_SHA512;
    }
    return GCRY_MD_NONE;
}

int macAlgorithm(Digest digest) {
    switch (digest) {
        case Digest::Md5: return GCRY_MAC_HMAC_MD5;
        case Digest::Sha1: return GCRY_MAC_HMAC_SHA1;
        case Digest::Sha224: return GCRY_MAC_HMAC_SHA224;
        case Digest::Sha256: return GCRY_MAC_HMAC_SHA256;
        case Digest::Sha384: return GCRY_MAC_HMAC_SHA384;
        case Digest::Sha512: return GCRY_MAC_HMAC_SHA512;
    }
    return GCRY_MAC_NONE;
}

// The handles as the header keeps them, untyped, so that it needs no
// <gcrypt.h>; these give them their types back.
gcry_md_hd_t mdHandle(void* handle) { return static_cast<gcry_md_hd_t>(handle); }
gcry_mac_hd_t macHandle(void* handle) { return static_cast<gcry_mac_hd_t>(handle); }
gcry_cipher_hd_t cipherHandle(void* handle) { return static_cast<gcry_cipher_hd_t>(handle); }

}  // namespace

bool ready() {
    static const bool usable = initialiseOnce();
    return usable;
}

std::size_t digestLength(Digest digest) {
    switch (digest) {
        case Digest::Md5: return 16;
        case Digest::Sha1: return 20;
        case Digest::Sha224: return 28;
        case Digest::Sha256: return 32;
        case Digest::Sha384: return 48;
        case Digest::Sha512: return 64;
    }
    return 0;
}

// ---- Hash ------------------------------------------------------------------

Hash::~Hash() { gcry_md_close(mdHandle(handle_)); }

Hash::Hash(Hash&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), length_(other.length_), digest_(other.digest_) {}

Hash& Hash::operator=(Hash&& other) noexcept {
    if (this != &other) {
        gcry_md_close(mdHandle(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
        length_ = other.length_;
        digest_ = other.digest_;
    }
    return *this;
}

bool Hash::start(Digest digest) {
    if (handle_ != nullptr && digest == digest_) {
        gcry_md_reset(mdHandle(handle_));
        return true;
    }
    gcry_md_close(mdHandle(handle_));
    handle_ = nullptr;
    length_ = 0;
    if (!ready()) return false;
    gcry_md_hd_t handle = nullptr;
    if (gcry_md_open(&handle, mdAlgorithm(digest), 0) != 0) return false;
    handle_ = handle;
    length_ = digestLength(digest);
    digest_ = digest;
    return true;
}

bool Hash::update(const std::uint8_t* data, std::size_t size) {
    if (handle_ == nullptr) return false;
    gcry_md_write(mdHandle(handle_), data, size);
    return true;
}

bool Hash::finish(std::uint8_t* out) {
    if (handle_ == nullptr) return false;
    const unsigned char* result = gcry_md_read(mdHandle(handle_), 0);
    if (result == nullptr) return false;
    std::memcpy(out, result, length_);
    gcry_md_reset(mdHandle(handle_));
    return true;
}

bool digest(Digest digest, const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
    Hash hash;
    return hash.start(digest) && hash.update(data, size) && hash.finish(out);
}

// ---- Hmac ------------------------------------------------------------------

Hmac::~Hmac() { gcry_mac_close(macHandle(handle_)); }

Hmac::Hmac(Hmac&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), length_(other.length_) {}

Hmac& Hmac::operator=(Hmac&& other) noexcept {
    if (this != &other) {
        gcry_mac_close(macHandle(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
        length_ = other.length_;
    }
    return *this;
}

bool Hmac::setKey(Digest digest, const std::uint8_t* key, std::size_t size) {
    gcry_mac_close(macHandle(handle_));
    handle_ = nullptr;
    length_ = 0;
    if (!ready()) return false;
    gcry_mac_hd_t handle = nullptr;
    if (gcry_mac_open(&handle, macAlgorithm(digest), 0, nullptr) != 0) return false;
    if (gcry_mac_setkey(handle, key, size) != 0) {
        gcry_mac_close(handle);
        return false;
    }
    handle_ = handle;
    length_ = digestLength(digest);
    return true;
}

bool Hmac::update(const std::uint8_t* data, std::size_t size) {
    return handle_ != nullptr && gcry_mac_write(macHandle(handle_), data, size) == 0;
}

bool Hmac::finish(std::uint8_t* out, std::size_t size) {
    if (handle_ == nullptr || size > length_) return false;
    // The whole MAC is read, then cut: how libgcrypt treats a short buffer
    // differs between MAC kinds.
    std::uint8_t full[kMaxDigestLength];
    std::size_t fullSize = sizeof full;
    const bool read = gcry_mac_read(macHandle(handle_), full, &fullSize) == 0 && fullSize == length_;
    if (read) std::memcpy(out, full, size);
    // Back to the state right after the key was set, whatever happened.
    const bool reset = gcry_mac_reset(macHandle(handle_)) == 0;
    return read && reset;
}

bool Hmac::compute(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t outSize) {
    return update(data, size) && finish(out, outSize);
}

// ---- Cipher ----------------------------------------------------------------

std::size_t cipherKeyLength(CipherKind kind) {
    switch (kind) {
        case CipherKind::DesCbc: return 8;
        case CipherKind::Aes128Cfb: return 16;
        case CipherKind::Aes192Cfb: return 24;
        case CipherKind::Aes256Cfb: return 32;
    }
    return 0;
}

std::size_t cipherIvLength(CipherKind kind) { return kind == CipherKind::DesCbc ? 8 : 16; }

Cipher::~Cipher() { gcry_cipher_close(cipherHandle(handle_)); }

Cipher::Cipher(Cipher&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), kind_(other.kind_) {}

Cipher& Cipher::operator=(Cipher&& other) noexcept {
    if (this != &other) {
        gcry_cipher_close(cipherHandle(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
        kind_ = other.kind_;
    }
    return *this;
}

namespace {

// Opens a handle for the kind and keys it. DES keys come from hashes, and
// a peer uses whatever a hash gave, so the few weak DES keys must be taken
// too: told to allow them, libgcrypt keys the handle but still says the key
// is weak.
gcry_cipher_hd_t openKeyed(CipherKind kind, const std::uint8_t* key, std::size_t size) {
    int algorithm = GCRY_CIPHER_AES128;
    int mode = GCRY_CIPHER_MODE_CFB;
    if (kind == CipherKind::DesCbc) {
        algorithm = GCRY_CIPHER_DES;
        mode = GCRY_CIPHER_MODE_CBC;
    } else if (kind == CipherKind::Aes192Cfb) {
        algorithm = GCRY_CIPHER_AES192;
    } else if (kind == CipherKind::Aes256Cfb) {
        algorithm = GCRY_CIPHER_AES256;
    }
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, algorithm, mode, 0) != 0) return nullptr;
    const bool des = kind == CipherKind::DesCbc;
    bool keyed = !des || gcry_cipher_ctl(handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1) == 0;
    if (keyed) {
        const gcry_error_t error = gcry_cipher_setkey(handle, key, size);
        keyed = error == 0 || (des && gcry_err_code(error) == GPG_ERR_WEAK_KEY);
    }
    if (!keyed) {
        gcry_cipher_close(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace

bool Cipher::setKey(CipherKind kind, const std::uint8_t* key, std::size_t size) {
    gcry_cipher_close(cipherHandle(handle_));
    handle_ = nullptr;
    kind_ = kind;
    if (size != cipherKeyLength(kind) || !ready()) return false;
    handle_ = openKeyed(kind, key, size);
    return handle_ != nullptr;
}

bool Cipher::run(bool encrypting, const std::uint8_t* iv, std::uint8_t* data, std::size_t size) {
    if (handle_ == nullptr) return false;
    gcry_cipher_hd_t handle = cipherHandle(handle_);
    if (gcry_cipher_setiv(handle, iv, cipherIvLength(kind_)) != 0) return false;
    // A null input means in place.
    const gcry_error_t error = encrypting ? gcry_cipher_encrypt(handle, data, size, nullptr, 0)
                                          : gcry_cipher_decrypt(handle, data, size, nullptr, 0);
    return error == 0;
}

bool Cipher::encrypt(const std::uint8_t* iv, std::uint8_t* data, std::size_t size) { return run(true, iv, data, size); }

bool Cipher::decrypt(const std::uint8_t* iv, std::uint8_t* data, std::size_t size) {
    return run(false, iv, data, size);
}

bool randomBytes(std::uint8_t* out, std::size_t size) {
    if (!ready()) return false;
    gcry_create_nonce(out, size);
    return true;
}

}  // namespace crypto
}  // namespace security
}  // namespace quillow
