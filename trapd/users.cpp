// SPDX-License-Identifier: MIT
#include "users.h"

#include <cstring>

#include "../security/keys.h"

namespace quillow {
namespace trapd {

namespace {

// The limits parseUserLine and parseEngineId enforce; engine IDs are counted in bytes after
// hexadecimal decoding, so 5 to 32 bytes means 10 to 64 digits.
constexpr std::size_t kMaxUserName = 32;
constexpr std::size_t kMinEngineId = 5;
constexpr std::size_t kMaxEngineId = 32;

// The blanks that separate words; a carriage return counts as one, so a line read with a trailing
// CR yields no extra word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The value 0 to 15 of one hexadecimal digit in either case, or -1, which parseEngineId takes as a
// refusal.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One secret of the line at `at`: a pass phrase, or "key" and a localised
// key in hexadecimal, which `parseKey` checks against the protocols.
template <typename ParseKey>
bool readSecret(const std::vector<std::string>& words, std::size_t& at, const char* what, ParseKey parseKey,
                security::SecretBytes& secret, bool& isKey, std::string& error) {
    // On success `at` moves past what was read: two words for 'key' and its hexadecimal, one for a
    // pass phrase. On failure `at` and the flag stay as they were, and `error` says why.
    if (at >= words.size()) {
        error = std::string("the ") + what + " protocol needs a pass phrase or a key";
        return false;
    }
    if (words[at] == "key") {
        if (at + 1 >= words.size()) {
            error = std::string("the ") + what + " key is missing after 'key'";
            return false;
        }
        const security::Status status = parseKey(words[at + 1], secret);
        if (status != security::Status::Ok) {
            error = std::string("the ") + what + " key is not a localised key of the protocol's length (" +
                    security::statusText(status) + ")";
            return false;
        }
        isKey = true;
        at += 2;
        return true;
    }
    // The minimum is measured in bytes of the word as split, after quotes and escapes are removed.
    if (words[at].size() < security::kMinPasswordLength) {
        error = std::string("the ") + what + " pass phrase is shorter than 8 bytes";
        return false;
    }
    if (!secret.assign(security::ByteView(words[at]))) {
        error = "no memory for the pass phrase";
        return false;
    }
    isKey = false;
    ++at;
    return true;
}

}  // namespace

const char* securityLevelText(SecurityLevel level) {
    switch (level) {
        case SecurityLevel::AuthNoPriv: return "authNoPriv";
        case SecurityLevel::AuthPriv: return "authPriv";
        case SecurityLevel::NoAuthNoPriv: break;
    }
    return "noAuthNoPriv";
}

// Without an authentication protocol the level is noAuthNoPriv whatever priv holds; parseUserLine
// only reads a privacy protocol after an authentication one.
SecurityLevel User::level() const {
    if (auth == security::AuthProtocol::None) return SecurityLevel::NoAuthNoPriv;
    return priv == security::PrivProtocol::None ? SecurityLevel::AuthNoPriv : SecurityLevel::AuthPriv;
}

bool User::namesEngine(const std::uint8_t* engineId, std::size_t size) const {
    for (const std::string& engine : engines) {
        if (engine.size() == size && std::memcmp(engine.data(), engineId, size) == 0) return true;
    }
    return false;
}

// Two lower-case digits a byte, high nibble first: the byte 0x3A becomes "3a".
std::string hexText(const std::uint8_t* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool parseEngineId(const std::string& text, std::string& engineId) {
    // A leading 0x or 0X is skipped and the rest counted: "0x0102030405" has 10 digits, 5 bytes,
    // the smallest accepted.
    std::size_t at = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    const std::size_t digits = text.size() - at;
    // Refusing an odd count here guarantees text[at + 1] exists in the loop; a bare "0x" has 0
    // digits and is refused.
    if (digits % 2 != 0 || digits / 2 < kMinEngineId || digits / 2 > kMaxEngineId) return false;
    std::string bytes;
    for (; at < text.size(); at += 2) {
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    // The output is written only once every digit has been read, so a refused text leaves it
    // untouched.
    engineId = bytes;
    return true;
}

// Words are cleared first; a quoted pair with nothing between yields an empty word, and a
// backslash before anything but a quote or a backslash is kept as it is.
bool splitWords(const std::string& text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && isBlank(text[at])) ++at;
        if (at == text.size()) return true;
        std::string word;
        if (text[at] == '"') {
            ++at;
            while (at < text.size() && text[at] != '"') {
                // Only a quote or a backslash can be escaped: the backslash is skipped and the
                // character after it kept literally, even a quote that would otherwise close the
                // word.
                if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\')) ++at;
                word += text[at++];
            }
            if (at == text.size()) {
                error = "a quoted word is not closed";
                return false;
            }
            ++at;
            // The closing quote must be followed by a blank or the end: "ab"c is refused rather
            // than joined.
            if (at < text.size() && !isBlank(text[at])) {
                error = "a quoted word must stand apart from the next";
                return false;
            }
        } else {
            while (at < text.size() && !isBlank(text[at])) word += text[at++];
        }
        words.push_back(word);
    }
}

// Reads in a fixed order: name, any engine clauses, an optional authentication protocol and
// secret, then an optional privacy protocol and secret. `user` is filled as it goes, so on failure
// it may be partly set.
bool parseUserLine(const std::string& arguments, User& user, std::string& error) {
    std::vector<std::string> words;
    if (!splitWords(arguments, words, error)) return false;
    if (words.empty()) {
        error = "user needs a name";
        return false;
    }
    user.name = words[0];
    if (user.name.empty() || user.name.size() > kMaxUserName || user.name.find('\0') != std::string::npos) {
        error = "a user name has 1 to 32 bytes and no NUL";
        return false;
    }
    std::size_t at = 1;
    // Engine clauses are accepted only straight after the name; an ID given twice is stored once.
    while (at < words.size() && words[at] == "engine") {
        std::string engineId;
        if (at + 1 >= words.size() || !parseEngineId(words[at + 1], engineId)) {
            error = "engine needs an engine ID of 5 to 32 bytes in hexadecimal";
            return false;
        }
        if (!user.namesEngine(reinterpret_cast<const std::uint8_t*>(engineId.data()), engineId.size())) {
            user.engines.push_back(engineId);
        }
        at += 2;
    }
    // The first word that is not an engine clause must be an authentication protocol; a privacy
    // protocol cannot stand without one.
    if (at < words.size()) {
        const auto auth = security::parseAuthProtocol(words[at]);
        if (!auth) {
            error = "'" + words[at] + "' is no authentication protocol (MD5, SHA, SHA-224, SHA-256, SHA-384, SHA-512)";
            return false;
        }
        user.auth = *auth;
        ++at;
        // Reads user.auth, set just above, so the key's length is checked against the chosen
        // protocol.
        auto parseAuthKey = [&user](const std::string& hex, security::SecretBytes& key) {
            return security::parseLocalisedAuthKey(user.auth, hex, key);
        };
        if (!readSecret(words, at, "authentication", parseAuthKey, user.authSecret, user.authIsKey, error)) {
            return false;
        }
    }
    if (at < words.size()) {
        const auto priv = security::parsePrivProtocol(words[at]);
        if (!priv) {
            error = "'" + words[at] + "' is no privacy protocol (DES, AES, AES192, AES256, AES192C, AES256C)";
            return false;
        }
        user.priv = *priv;
        ++at;
        // The privacy key is checked against both protocols, the authentication one having been
        // set first.
        auto parsePrivKey = [&user](const std::string& hex, security::SecretBytes& key) {
            return security::parseLocalisedPrivKey(user.priv, user.auth, hex, key);
        };
        if (!readSecret(words, at, "privacy", parsePrivKey, user.privSecret, user.privIsKey, error)) return false;
    }
    if (at < words.size()) {
        error = "unexpected '" + words[at] + "' after the protocols";
        return false;
    }
    // A localised key allows at most one engine: with one, only that sender is served; with none,
    // only the receiver's own engine. Pass-phrase users keep servesOwnEngine as it was, true for a
    // fresh User.
    if (user.authIsKey || user.privIsKey) {
        if (user.engines.size() > 1) {
            error = "a localised key serves one engine: give each engine a line of its own";
            return false;
        }
        user.servesOwnEngine = user.engines.empty();
    }
    return true;
}

}  // namespace trapd
}  // namespace quillow
