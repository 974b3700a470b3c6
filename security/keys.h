// SPDX-License-Identifier: MIT
// The keys of the user-based security model, from the operator's password
// to the bytes a HMAC or a cipher is keyed with:
//
//   passwordToKey   Ku: the protocol's hash over 1 MiB (1,048,576 bytes) of
//                   the password repeated; it costs milliseconds, so derive
//                   it once per password (KeyCache does).
//   localiseKey     Kul = hash(Ku || engine ID || Ku): one key per agent,
//                   so that a key stolen from one opens no other.
//   privacyKey      the cipher's key material from a localised privacy key,
//                   stretched when the cipher needs more than the hash gave.
//
// Every key is made with the hash of the user's authentication protocol,
// for authentication and privacy alike. Operators who generate keys give
// localised keys directly, in hexadecimal; parseLocalisedAuthKey and
// parseLocalisedPrivKey check their lengths against the protocols.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <string_view>

#include "protocols.h"
#include "secret_bytes.h"
#include "status.h"

namespace quillow {
namespace security {

// Shorter passwords are refused: too few to stand a guess.
constexpr std::size_t kMinPasswordLength = 8;
// The bytes of repeated password that password-to-key hashes.
constexpr std::size_t kPasswordToKeyBytes = 1048576;

// Ku, authKeyLength(protocol) bytes. PasswordTooShort under 8 bytes.
QUILLOW_API Status passwordToKey(AuthProtocol protocol, ByteView password, SecretBytes& key);

// Kul from Ku, which must be authKeyLength(protocol) bytes long.
QUILLOW_API Status localiseKey(AuthProtocol protocol, ByteView masterKey, ByteView engineId, SecretBytes& key);

// privKeyLength(privacy) bytes of key material from a localised privacy
// key. A key at least that long is cut to it. A shorter one (a localised
// key of the authentication protocol's length, for AES192 or AES256 with a
// hash shorter than the cipher's key) is stretched:
//   AES192, AES256    K || H(K) || H(H(K)) ..., H the authentication hash;
//   AES192C, AES256C  K || localiseKey(passwordToKey(K as password)), the
//                     same engine ID and hash.
// Then cut to length. WrongKeyLength for any other length.
QUILLOW_API Status privacyKey(PrivProtocol privacy, AuthProtocol auth, ByteView localisedKey, ByteView engineId,
                              SecretBytes& key);

// The bytes of hexadecimal text, with or without a leading "0x", digits in
// either case. BadHexKey for an empty text, an odd count of digits, or any
// other character.
QUILLOW_API Status parseHexKey(std::string_view text, SecretBytes& key);

// A localised authentication key in hexadecimal: exactly authKeyLength
// bytes, else WrongKeyLength.
QUILLOW_API Status parseLocalisedAuthKey(AuthProtocol protocol, std::string_view text, SecretBytes& key);

// A localised privacy key in hexadecimal: either the localised key as
// localisation gives it (authKeyLength(auth) bytes, stretched by
// privacyKey as needed) or the cipher's whole key material
// (privKeyLength(privacy) bytes, taken as it is); else WrongKeyLength.
QUILLOW_API Status parseLocalisedPrivKey(PrivProtocol privacy, AuthProtocol auth, std::string_view text,
                                         SecretBytes& key);

}  // namespace security
}  // namespace quillow
