// SPDX-License-Identifier: MIT
// The protocols in the terms of the crypto interface: the hash behind each
// authentication protocol, the cipher behind each privacy protocol. The
// library's own business, like crypto.h.
#pragma once

#include "crypto.h"
#include "protocols.h"

namespace quillow {
namespace security {

// False for None, which has no hash.
inline bool digestOf(AuthProtocol protocol, crypto::Digest& digest) {
    switch (protocol) {
        case AuthProtocol::None: return false;
        case AuthProtocol::Md5: digest = crypto::Digest::Md5; return true;
        case AuthProtocol::Sha1: digest = crypto::Digest::Sha1; return true;
        case AuthProtocol::Sha224: digest = crypto::Digest::Sha224; return true;
        case AuthProtocol::Sha256: digest = crypto::Digest::Sha256; return true;
        case AuthProtocol::Sha384: digest = crypto::Digest::Sha384; return true;
        case AuthProtocol::Sha512: digest = crypto::Digest::Sha512; return true;
    }
    return false;
}

// False for None, which has no cipher.
inline bool cipherOf(PrivProtocol protocol, crypto::CipherKind& kind) {
    switch (protocol) {
        case PrivProtocol::None: return false;
        case PrivProtocol::Des: kind = crypto::CipherKind::DesCbc; return true;
        case PrivProtocol::Aes128: kind = crypto::CipherKind::Aes128Cfb; return true;
        case PrivProtocol::Aes192:
        case PrivProtocol::Aes192C: kind = crypto::CipherKind::Aes192Cfb; return true;
        case PrivProtocol::Aes256:
        case PrivProtocol::Aes256C: kind = crypto::CipherKind::Aes256Cfb; return true;
    }
    return false;
}

// The forms whose short keys are stretched by running password-to-key
// again over them, rather than by appending hashes.
inline bool stretchesByPasswordToKey(PrivProtocol protocol) {
    return protocol == PrivProtocol::Aes192C || protocol == PrivProtocol::Aes256C;
}

}  // namespace security
}  // namespace quillow
