// SPDX-License-Identifier: MIT
#include "status.h"

namespace quillow {
namespace security {

// Each text is a string literal, so the pointer stays valid for the whole program and the caller
// never frees it.
const char* statusText(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::NoProtocol: return "no protocol";
        case Status::PasswordTooShort: return "password shorter than 8 characters";
        case Status::BadHexKey: return "key is not hexadecimal";
        case Status::WrongKeyLength: return "key of the wrong length";
        case Status::NotKeyed: return "no key set";
        case Status::BadField: return "field outside the message";
        case Status::WrongDigest: return "wrong digest";
        case Status::DecryptionError: return "decryption error";
        case Status::BufferTooSmall: return "buffer too small";
        case Status::CryptoFailure: return "cryptographic library failure";
        case Status::OutOfMemory: return "out of memory";
    }
    // Reached only by a Status cast from an integer that names no enumerator.
    return "unknown status";
}

}  // namespace security
}  // namespace quillow
