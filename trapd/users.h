// SPDX-License-Identifier: MIT
// The SNMPv3 users the receiver accepts notifications from, as the
// configuration file gives them, one a line:
//
//   user NAME [engine ENGINEID]... [AUTH SECRET [PRIV SECRET]]
//
//   NAME      the user name, 1 to 32 bytes
//   ENGINEID  the engine ID of a sender whose traps the user may send, in
//             hexadecimal (an optional 0x, 5 to 32 bytes); repeatable. A
//             trap is sent under its sender's engine ID and its keys are
//             localised with it, so every sender's ID must be named.
//   AUTH      MD5, SHA, SHA-224, SHA-256, SHA-384 or SHA-512
//   PRIV      DES, AES, AES192, AES256, AES192C or AES256C
//   SECRET    a pass phrase of at least 8 bytes, or the word "key" and a
//             key already localised, in hexadecimal
//
// A word holding blanks, or starting with a double quote, is written
// between double quotes, with \" and \\ for a quote and a backslash inside.
// The protocols set the user's security level (none: noAuthNoPriv; AUTH:
// authNoPriv; both: authPriv), and a notification must come at exactly that
// level: one below it needs less than the user's keys to send (noAuthNoPriv,
// only the name), and one above it needs keys the user does not have.
//
// A user of pass phrases serves informs, which are sent under the
// receiver's own engine ID, and traps from each engine named. A localised
// key serves the one engine it was localised for: the one engine the line
// names (traps from it), or with none the receiver's own (informs). The same
// name may stand on several lines, for engines no other of its lines serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../security/protocols.h"
#include "../security/secret_bytes.h"

namespace quillow {
namespace trapd {

enum class SecurityLevel : std::uint8_t { NoAuthNoPriv, AuthNoPriv, AuthPriv };

// "noAuthNoPriv", "authNoPriv", "authPriv".
const char* securityLevelText(SecurityLevel level);

struct User {
    std::string name;
    security::AuthProtocol auth = security::AuthProtocol::None;
    security::PrivProtocol priv = security::PrivProtocol::None;
    // A pass phrase, or with the flag a key localised for the one engine
    // the user serves.
    security::SecretBytes authSecret;
    bool authIsKey = false;
    security::SecretBytes privSecret;
    bool privIsKey = false;
    // The senders' engine IDs whose traps the user may send.
    std::vector<std::string> engines;
    // Whether the user serves the receiver's own engine ID (informs).
    bool servesOwnEngine = true;

    SecurityLevel level() const;
    // Whether the user is configured for the engine: one of its senders'
    // (the receiver's own is servesOwnEngine's to say).
    bool namesEngine(const std::uint8_t* engineId, std::size_t size) const;
};

// Reads the arguments of a user line (what follows the keyword). False with
// the reason in `error`.
bool parseUserLine(const std::string& arguments, User& user, std::string& error);

// Splits a line into words at blanks; a word in double quotes may hold
// blanks, \" and \\. False with the reason for an unclosed quote or a
// quoted word run into other text.
bool splitWords(const std::string& text, std::vector<std::string>& words, std::string& error);

// An engine ID in hexadecimal, with or without 0x: 5 to 32 bytes (what an
// engine ID may be). False otherwise.
bool parseEngineId(const std::string& text, std::string& engineId);

// The bytes in lower-case hexadecimal, without 0x.
std::string hexText(const std::uint8_t* bytes, std::size_t size);
inline std::string hexText(const std::string& bytes) {
    return hexText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace trapd
}  // namespace quillow
