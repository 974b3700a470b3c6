// SPDX-License-Identifier: MIT
#include "protocols.h"

namespace quillow {
namespace security {

namespace {

// Pairs one spelling with the protocol it names, so that a single parse routine and a single print
// routine serve both the authentication and the privacy table.
template <typename Protocol>
struct Name {
    const char* text;
    Protocol protocol;
};

// Every name each protocol answers to; the first of each is the one printed.
constexpr Name<AuthProtocol> kAuthNames[] = {
    {"MD5", AuthProtocol::Md5},        {"SHA", AuthProtocol::Sha1},       {"SHA1", AuthProtocol::Sha1},
    {"SHA-1", AuthProtocol::Sha1},     {"SHA-224", AuthProtocol::Sha224}, {"SHA224", AuthProtocol::Sha224},
    {"SHA-256", AuthProtocol::Sha256}, {"SHA256", AuthProtocol::Sha256},  {"SHA-384", AuthProtocol::Sha384},
    {"SHA384", AuthProtocol::Sha384},  {"SHA-512", AuthProtocol::Sha512}, {"SHA512", AuthProtocol::Sha512},
};

// The order matters for printing: AES-192 follows AES192, so Aes192 prints as "AES192". Neither
// table has an entry for None, so parsing "none" gives nothing and printing None falls through to
// "none".
constexpr Name<PrivProtocol> kPrivNames[] = {
    {"DES", PrivProtocol::Des},         {"AES", PrivProtocol::Aes128},     {"AES128", PrivProtocol::Aes128},
    {"AES-128", PrivProtocol::Aes128},  {"AES192", PrivProtocol::Aes192},  {"AES-192", PrivProtocol::Aes192},
    {"AES256", PrivProtocol::Aes256},   {"AES-256", PrivProtocol::Aes256}, {"AES192C", PrivProtocol::Aes192C},
    {"AES256C", PrivProtocol::Aes256C},
};

// Operators type protocol names in any case (sha-256, Aes); the tables hold
// them in upper case.
bool sameName(std::string_view typed, const char* known) {
    // The index outlives the loop so that, once the typed text is used up, the check below can
    // demand that the known text ends there too.
    std::size_t i = 0;
    for (; i < typed.size(); ++i) {
        char c = typed[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Meeting the known text's terminator first means the typed text is longer: "sha-2560"
        // against "SHA-256" fails at index 7 instead of reading past the end.
        if (known[i] == '\0' || c != known[i]) return false;
    }
    // A typed prefix is no match: "sha" against "SHA-256" stops with known[3] being '-', not '\0'.
    return known[i] == '\0';
}

// One lookup for both tables, either way round.
template <typename Protocol, std::size_t Count>
std::optional<Protocol> parseName(const Name<Protocol> (&names)[Count], std::string_view typed) {
    // The first entry that matches wins. Since no spelling appears twice, the order does not
    // change what is parsed.
    for (const Name<Protocol>& name : names) {
        if (sameName(typed, name.text)) return name.protocol;
    }
    return std::nullopt;
}

template <typename Protocol, std::size_t Count>
const char* printName(const Name<Protocol> (&names)[Count], Protocol protocol) {
    // The first entry with this protocol is the printed form, as with "SHA" for Sha1 ahead of
    // "SHA1" and "SHA-1".
    for (const Name<Protocol>& name : names) {
        if (name.protocol == protocol) return name.text;
    }
    return "none";
}

}  // namespace

std::size_t macLength(AuthProtocol protocol) {
    switch (protocol) {
        case AuthProtocol::None: return 0;
        case AuthProtocol::Md5: return 12;
        case AuthProtocol::Sha1: return 12;
        case AuthProtocol::Sha224: return 16;
        case AuthProtocol::Sha256: return 24;
        case AuthProtocol::Sha384: return 32;
        case AuthProtocol::Sha512: return 48;
    }
    // Reached only by a value cast from an integer outside the enumerators, which gets the same
    // length as None.
    return 0;
}

std::size_t authKeyLength(AuthProtocol protocol) {
    switch (protocol) {
        case AuthProtocol::None: return 0;
        case AuthProtocol::Md5: return 16;
        case AuthProtocol::Sha1: return 20;
        case AuthProtocol::Sha224: return 28;
        case AuthProtocol::Sha256: return 32;
        case AuthProtocol::Sha384: return 48;
        case AuthProtocol::Sha512: return 64;
    }
    return 0;
}

std::size_t privKeyLength(PrivProtocol protocol) {
    switch (protocol) {
        case PrivProtocol::None: return 0;
        case PrivProtocol::Des: return 16;
        case PrivProtocol::Aes128: return 16;
        case PrivProtocol::Aes192: return 24;
        case PrivProtocol::Aes256: return 32;
        case PrivProtocol::Aes192C: return 24;
        case PrivProtocol::Aes256C: return 32;
    }
    return 0;
}

std::optional<AuthProtocol> parseAuthProtocol(std::string_view name) { return parseName(kAuthNames, name); }
std::optional<PrivProtocol> parsePrivProtocol(std::string_view name) { return parseName(kPrivNames, name); }
const char* authProtocolName(AuthProtocol protocol) { return printName(kAuthNames, protocol); }
const char* privProtocolName(PrivProtocol protocol) { return printName(kPrivNames, protocol); }

}  // namespace security
}  // namespace quillow
