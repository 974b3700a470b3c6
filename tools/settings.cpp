// SPDX-License-Identifier: MIT
#include "settings.h"

#include <sys/stat.h>

#include <cstdio>

#include "../security/keys.h"

namespace quillow {
namespace tools {

namespace {

// Only space and tab count as blanks, so a carriage return or other whitespace stays inside a
// word.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// RFC 3414 keeps a user name (usmUserName) to 32 bytes.
constexpr std::size_t kMostUserBytes = 32;

// The level's name as the messages show it; the default arm gives authPriv for AuthPriv and for
// any other value.
const char* levelName(client::SecurityLevel level) {
    switch (level) {
        case client::SecurityLevel::NoAuthNoPriv: return "noAuthNoPriv";
        case client::SecurityLevel::AuthNoPriv: return "authNoPriv";
        default: return "authPriv";
    }
}

// The key's bytes, length passed explicitly so zero bytes are kept, as a std::string for the
// authKey and privKey fields.
std::string keyText(const security::SecretBytes& key) {
    return std::string(reinterpret_cast<const char*>(key.data()), key.size());
}

// The authentication secret into `v3`, from the key when one is given, else
// from the pass phrase.
bool takeAuthSecret(const Settings& s, client::V3Settings& v3, std::string& why) {
    // A key wins over a pass phrase given with it: the pass phrase is then not looked at.
    if (!s.authKeyHex.empty()) {
        security::SecretBytes key;
        if (security::parseLocalisedAuthKey(v3.authProtocol, s.authKeyHex, key) != security::Status::Ok) {
            // The length in the message is the one authKeyLength gives for the protocol v3Settings
            // has already put into v3.
            why = "-3k takes a localised key of " + std::to_string(security::authKeyLength(v3.authProtocol)) +
                  " bytes in hexadecimal for " + security::authProtocolName(v3.authProtocol);
            return false;
        }
        v3.authKey = keyText(key);
        return true;
    }
    // An empty pass phrase would fail here, but v3Settings calls this only when some
    // authentication secret was given, so without a key the pass phrase is non-empty.
    if (s.authPassphrase.size() < security::kMinPasswordLength) {
        why = "-A takes a pass phrase of " + std::to_string(security::kMinPasswordLength) + " bytes or more";
        return false;
    }
    v3.authPassword = s.authPassphrase;
    return true;
}

// As takeAuthSecret, for privacy; parsing the key reads v3.authProtocol as well, so that must be
// set before this is called.
bool takePrivSecret(const Settings& s, client::V3Settings& v3, std::string& why) {
    if (!s.privKeyHex.empty()) {
        security::SecretBytes key;
        if (security::parseLocalisedPrivKey(v3.privProtocol, v3.authProtocol, s.privKeyHex, key) !=
            security::Status::Ok) {
            // A localised key as localisation makes it, or the cipher's whole
            // key: two lengths, or one when they agree.
            const std::size_t localised = security::authKeyLength(v3.authProtocol);
            const std::size_t whole = security::privKeyLength(v3.privProtocol);
            why = "-3K takes a localised key of " + std::to_string(localised) +
                  (whole != localised ? " or " + std::to_string(whole) : std::string()) + " bytes in hexadecimal for " +
                  security::privProtocolName(v3.privProtocol) + " with " + security::authProtocolName(v3.authProtocol);
            return false;
        }
        v3.privKey = keyText(key);
        return true;
    }
    if (s.privPassphrase.size() < security::kMinPasswordLength) {
        why = "-X takes a pass phrase of " + std::to_string(security::kMinPasswordLength) + " bytes or more";
        return false;
    }
    v3.privPassword = s.privPassphrase;
    return true;
}

// Fills `v3` in the order the checks need: user, then level, then the authentication protocol and
// secret, then the privacy ones, since the privacy key's parsing depends on the authentication
// protocol.
bool v3Settings(const Settings& s, client::V3Settings& v3, std::string& why) {
    // The 32 in the message is kMostUserBytes written out.
    if (s.user.empty() || s.user.size() > kMostUserBytes) {
        why = s.user.empty() ? "SNMPv3 needs a user (-u)" : "-u takes a user of at most 32 bytes";
        return false;
    }
    v3.user = s.user;
    // A secret counts as given when either its pass phrase or its key text is non-empty.
    const bool authGiven = !s.authPassphrase.empty() || !s.authKeyHex.empty();
    const bool privGiven = !s.privPassphrase.empty() || !s.privKeyHex.empty();
    // Without -l, the secrets given say what is wanted: no operator gives a
    // privacy pass phrase to be sent in clear.
    v3.level = s.levelGiven ? s.level
               : privGiven  ? client::SecurityLevel::AuthPriv
               : authGiven  ? client::SecurityLevel::AuthNoPriv
                            : client::SecurityLevel::NoAuthNoPriv;
    // With -l noAuthNoPriv, secrets given are ignored: neither block below runs.
    if (v3.level != client::SecurityLevel::NoAuthNoPriv) {
        if (!authGiven) {
            // Two causes: -l named a level above noAuthNoPriv with no authentication secret, or,
            // without -l, a privacy secret alone chose authPriv.
            why = s.levelGiven ? std::string("-l ") + levelName(v3.level) +
                                     " needs an authentication pass phrase (-A) or key (-3k)"
                               : "a privacy pass phrase or key (-X, -3K) needs an authentication one (-A, -3k) too";
            return false;
        }
        // SHA and AES: what agents are most often given, and what net-snmp's
        // tools take when none is named.
        v3.authProtocol =
            s.authProtocol == security::AuthProtocol::None ? security::AuthProtocol::Sha1 : s.authProtocol;
        if (!takeAuthSecret(s, v3, why)) return false;
    }
    if (v3.level == client::SecurityLevel::AuthPriv) {
        // Only an explicit -l authPriv gets here without a privacy secret; without -l, authPriv is
        // chosen only when one was given.
        if (!privGiven) {
            why = "-l authPriv needs a privacy pass phrase (-X) or key (-3K)";
            return false;
        }
        v3.privProtocol =
            s.privProtocol == security::PrivProtocol::None ? security::PrivProtocol::Aes128 : s.privProtocol;
        if (!takePrivSecret(s, v3, why)) return false;
    }
    // The context and engine IDs are copied as they stand, without checks.
    v3.contextName = s.contextName;
    v3.contextEngineId = s.contextEngineId;
    v3.engineId = s.engineId;
    return true;
}

}  // namespace

// One pass left to right: skip blanks, stop at the end or at a # that starts a word, then gather
// one word, quotes toggling whether a blank ends it. Example: a "b c"d # x gives the two words a
// and b cd.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& why) {
    words.clear();
    const std::size_t n = line.size();
    std::size_t at = 0;
    for (;;) {
        while (at < n && isBlank(line[at])) ++at;
        // A # only starts a comment at a word's start; inside a word or inside quotes it is kept.
        if (at == n || line[at] == '#') return true;
        std::string word;
        bool quoted = false;
        while (at < n && (quoted || !isBlank(line[at]))) {
            const char c = line[at++];
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted && c == '\\' && at < n && (line[at] == '"' || line[at] == '\\')) {
                word += line[at++];
            } else {
                word += c;
            }
        }
        // Words found before the open quote stay in `words` when this fails.
        if (quoted) {
            why = "a quote (\") is not closed";
            return false;
        }
        // A word of just two quotes is pushed as an empty word.
        words.push_back(std::move(word));
    }
}

// Resets v3 first, so a request reused after SNMPv3 settings carries none of them into SNMPv1 or
// SNMPv2c.
bool requestSettings(const Settings& settings, client::Request& request, std::string& why) {
    request.version = settings.version;
    request.timeoutMs = settings.timeoutMs;
    request.retries = settings.retries;
    request.maxRepetitions = settings.maxRepetitions;
    request.v3.reset();
    if (settings.version != client::Version::V3) {
        request.community = settings.community;
        return true;
    }
    request.community.clear();
    // Made once here and shared by every request copied from this one: the
    // agents of a file without settings of their own hold no copy each.
    auto v3 = std::make_shared<client::V3Settings>();
    // On failure request.v3 stays empty, while version, timeout, retries and max-repetitions are
    // already set.
    if (!v3Settings(settings, *v3, why)) return false;
    request.v3 = std::move(v3);
    return true;
}

bool othersMayRead(std::FILE* file) {
#ifdef _WIN32
    (void)file;
    return false;
#else
    struct stat status {};
    // A null file, a failed fstat or anything but a regular file answers false.
    if (file == nullptr || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // 077 keeps the group and other bits, read, write and execute alike: mode 640 gives 040 and
    // true, mode 600 gives 0 and false.
    return (status.st_mode & 077) != 0;
#endif
}

// The name appears twice, as given and unquoted.
std::string unprotectedFileText(const std::string& shownName) {
    return "others may read " + shownName + ", which gives secrets: make it readable by its owner alone (chmod 600 " +
           shownName + ")";
}

}  // namespace tools
}  // namespace quillow
