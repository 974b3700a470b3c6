// SPDX-License-Identifier: MIT
// The outcome of every operation of the security layer. Nothing in the
// layer throws; each operation says how it ended with one of these.
#pragma once

#include <quillow/export.h>

#include <cstdint>

namespace quillow {
namespace security {

enum class Status : std::uint8_t {
    Ok,
    NoProtocol,        // an operation that needs a protocol was given None
    PasswordTooShort,  // a password of fewer than 8 bytes
    BadHexKey,         // key text that is not an even count of hexadecimal digits
    WrongKeyLength,    // a key of another length than its protocol takes
    NotKeyed,          // signing, verifying or a cipher before its key was set
    BadField,          // a field that does not lie inside the message, or is not the MAC's length
    WrongDigest,       // an incoming message whose MAC does not match
    DecryptionError,   // ciphertext or privacy parameters that cannot be what was sent
    BufferTooSmall,    // an output buffer too small for the result
    CryptoFailure,     // the cryptographic library failed or is missing
    OutOfMemory,
};

// "ok", "wrong digest", ...: a short text for a log line.
QUILLOW_API const char* statusText(Status status);

}  // namespace security
}  // namespace quillow
