// SPDX-License-Identifier: MIT
// The authentication and privacy protocols of the user-based security
// model, their sizes, and the names operators type for them.
//
// Names are read without regard to case:
//   authentication  MD5, SHA (also SHA1, SHA-1), SHA-224, SHA-256, SHA-384,
//                   SHA-512 (each also without the dash)
//   privacy         DES, AES (also AES128, AES-128), AES192, AES256,
//                   AES192C, AES256C (AES-192 and AES-256 are AES192 and
//                   AES256)
// and printed in the first form of each.
//
// AES192 and AES256 on the one hand, AES192C and AES256C on the other, are
// the two ways deployed in the field of stretching a localised key that is
// shorter than the cipher's key: the first appends hashes of the key, the
// second runs password-to-key again over it (see keys.h). They are the same
// cipher with keys made differently, so a peer must be told which one.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillow {
namespace security {

enum class AuthProtocol : std::uint8_t { None, Md5, Sha1, Sha224, Sha256, Sha384, Sha512 };

enum class PrivProtocol : std::uint8_t { None, Des, Aes128, Aes192, Aes256, Aes192C, Aes256C };

// The bytes of the MAC a message carries: 12 for MD5 and SHA-1 (HMAC-96),
// 16, 24, 32 and 48 for SHA-224 to SHA-512; 0 for None.
QUILLOW_API std::size_t macLength(AuthProtocol protocol);

// The length of the protocol's hash, which is that of its keys: 16, 20,
// 28, 32, 48 or 64; 0 for None.
QUILLOW_API std::size_t authKeyLength(AuthProtocol protocol);

// The key material the cipher takes: 16 for DES (8 of key, then 8 of
// pre-IV), 16 for AES, 24 for AES192 and AES192C, 32 for AES256 and
// AES256C; 0 for None.
QUILLOW_API std::size_t privKeyLength(PrivProtocol protocol);

// The protocol an operator's name stands for, or nothing for a name that
// is none of the above ("none" included).
QUILLOW_API std::optional<AuthProtocol> parseAuthProtocol(std::string_view name);
QUILLOW_API std::optional<PrivProtocol> parsePrivProtocol(std::string_view name);

// "MD5", "SHA", "SHA-224", ...; "DES", "AES", "AES192", ...; "none" for None.
QUILLOW_API const char* authProtocolName(AuthProtocol protocol);
QUILLOW_API const char* privProtocolName(PrivProtocol protocol);

}  // namespace security
}  // namespace quillow
