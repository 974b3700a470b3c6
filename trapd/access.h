// SPDX-License-Identifier: MIT
// Who may send notifications: the communities and the SNMPv3 users the
// receiver accepts, from the command line and from its configuration file.
//
// The file is read line by line. Blank lines and lines whose first
// non-blank character is '#' are skipped; every other line is a keyword and
// its arguments, separated by blanks:
//
//   community NAME     accept SNMPv1 and SNMPv2c notifications that carry
//                      the community NAME (the rest of the line, outer
//                      blanks dropped, so a community may hold blanks)
//   user NAME ...      accept SNMPv3 notifications of the user (users.h)
//
// Any other keyword is an error that names its line, so that a line meant
// for another version is never taken silently for something else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "users.h"

namespace quillow {
namespace trapd {

// The security models a notification can come in.
enum class SecurityModel : std::uint8_t { V1, V2c, Usm };

// Who a message speaks for, as the security step of the receiver
// establishes it: for SNMPv1 and SNMPv2c, the community it carries (which
// proves nothing, being sent in clear).
struct Principal {
    SecurityModel model = SecurityModel::V2c;
    const char* name = nullptr;
    std::size_t size = 0;
};

class Access {
public:
    // Whether notifications from this principal are accepted: for the
    // community-based models, whether its community is configured (the same
    // list serves SNMPv1 and SNMPv2c).
    bool accepts(const Principal& principal) const { return acceptsCommunity(principal.name, principal.size); }

    // Accepts notifications carrying this community. An empty one is
    // allowed: some devices send it.
    void addCommunity(const std::string& community);
    bool acceptsCommunity(const char* bytes, std::size_t size) const;
    // Whether anything at all is accepted.
    bool acceptsAny() const { return !communities_.empty() || !users_.empty(); }
    std::size_t communityCount() const { return communities_.size(); }

    // Accepts SNMPv3 notifications of the user. False with the reason when
    // a user of the same name serves one of its engines already.
    bool addUser(User user, std::string& error);
    const std::vector<User>& users() const { return users_; }
    // The user of the name who serves the engine (`own`: the receiver's
    // own engine ID), or null.
    const User* findUser(const std::uint8_t* name, std::size_t nameSize, const std::uint8_t* engineId,
                         std::size_t engineIdSize, bool own) const;
    // Whether a user of the name is configured, for any engine.
    bool knowsUserName(const std::uint8_t* name, std::size_t size) const;
    // Whether some user names the engine as a sender's.
    bool knowsEngine(const std::uint8_t* engineId, std::size_t size) const;
    // Whether a user holds a pass phrase or a key.
    bool holdsSecrets() const;

private:
    // Few entries, compared in full: a set would save nothing here, and a
    // linear scan is what a list of a handful of communities costs anyway.
    // Users are looked for the same way, beside the cryptography that every
    // one of their messages costs.
    std::vector<std::string> communities_;
    std::vector<User> users_;
};

// Reads one line of the configuration file into `access`. False with the
// reason in `error` (no line number) for a line it cannot use.
bool readConfigLine(const std::string& line, Access& access, std::string& error);

// Reads the whole file. False with the reason in `error`, "FILE:LINE: ..."
// for a line it cannot use, or the system's reason for a file that cannot
// be read.
bool readConfigFile(const std::string& path, Access& access, std::string& error);

}  // namespace trapd
}  // namespace quillow
