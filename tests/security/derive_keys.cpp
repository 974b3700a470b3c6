// SPDX-License-Identifier: MIT
// The keys the library derives for one user, for the tests that give them
// to a real agent as its user's localised keys:
//
//   derive_keys AUTH PRIV AUTH-PASSWORD PRIV-PASSWORD ENGINE-ID-HEX [--stretch PRIV]
//
// prints, in hexadecimal on one line, the localised authentication key and
// the privacy key material (for AES192 and AES256 and their C forms,
// stretched to the cipher's length). --stretch makes the privacy key as
// another protocol would, for a test that a peer tells the two apart.
// Exit status 2 for arguments that are not usable, 1 for a derivation that
// failed.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "security/key_cache.h"
#include "security/keys.h"

namespace {

using namespace quillow::security;

std::string hexOf(const SecretBytes& key) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < key.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", key.data()[i]);
        text += pair;
    }
    return text;
}

int derive(AuthProtocol auth, PrivProtocol priv, PrivProtocol stretch, const std::string& authPassword,
           const std::string& privPassword, const SecretBytes& engineId) {
    KeyCache cache;
    SecretBytes authKey, privKey;
    Status status = cache.localisedKey(auth, authPassword, engineId.view(), authKey);
    if (status == Status::Ok) status = cache.privacyKey(stretch, auth, privPassword, engineId.view(), privKey);
    if (status == Status::Ok && privKey.size() != privKeyLength(priv)) status = Status::WrongKeyLength;
    if (status != Status::Ok) {
        std::fprintf(stderr, "derive_keys: %s\n", statusText(status));
        return 1;
    }
    std::printf("%s %s\n", hexOf(authKey).c_str(), hexOf(privKey).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && !(argc == 8 && std::strcmp(argv[6], "--stretch") == 0)) {
        std::fprintf(stderr,
                     "usage: derive_keys AUTH PRIV AUTH-PASSWORD PRIV-PASSWORD ENGINE-ID-HEX [--stretch PRIV]\n");
        return 2;
    }
    const std::optional<AuthProtocol> auth = parseAuthProtocol(argv[1]);
    const std::optional<PrivProtocol> priv = parsePrivProtocol(argv[2]);
    const std::optional<PrivProtocol> stretch = parsePrivProtocol(argc == 8 ? argv[7] : argv[2]);
    SecretBytes engineId;
    if (!auth || !priv || !stretch || parseHexKey(argv[5], engineId) != Status::Ok) {
        std::fprintf(stderr, "derive_keys: unknown protocol or engine ID\n");
        return 2;
    }
    return derive(*auth, *priv, *stretch, argv[3], argv[4], engineId);
}
