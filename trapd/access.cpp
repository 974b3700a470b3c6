// SPDX-License-Identifier: MIT
#include "access.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace quillow {
namespace trapd {

namespace {

// Blanks include '\r', so a line from a file with CRLF endings loses its CR when the argument's
// outer blanks are trimmed.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void Access::addCommunity(const std::string& community) {
    // A community already listed is not added again, so each appears once, in the order first
    // added.
    if (std::find(communities_.begin(), communities_.end(), community) == communities_.end()) {
        communities_.push_back(community);
    }
}

// Compares length first, then the bytes, not as a C string. A configured empty community matches
// only a principal of size 0.
bool Access::acceptsCommunity(const char* bytes, std::size_t size) const {
    for (const std::string& community : communities_) {
        if (community.size() == size && std::memcmp(community.data(), bytes, size) == 0) return true;
    }
    return false;
}

namespace {

bool sameBytes(const std::string& text, const std::uint8_t* bytes, std::size_t size) {
    // memcmp is skipped for size 0, so an empty text equals any zero-size input and `bytes` is
    // never read for it.
    return text.size() == size && (size == 0 || std::memcmp(text.data(), bytes, size) == 0);
}

}  // namespace

// Two users may share a name as long as at most one serves the receiver's own engine and the new
// one names no engine the earlier one names. For example, "ops" for engine A plus "ops" for engine
// B are both kept, but a second "ops" for A is refused.
bool Access::addUser(User user, std::string& error) {
    for (const User& other : users_) {
        if (other.name != user.name) continue;
        if (other.servesOwnEngine && user.servesOwnEngine) {
            error = "user " + user.name + " serves informs on another line already";
            return false;
        }
        for (const std::string& engine : user.engines) {
            if (other.namesEngine(reinterpret_cast<const std::uint8_t*>(engine.data()), engine.size())) {
                error =
                    "user " + user.name + " is configured for engine " + hexText(engine) + " on another line already";
                return false;
            }
        }
    }
    users_.push_back(std::move(user));
    return true;
}

const User* Access::findUser(const std::uint8_t* name, std::size_t nameSize, const std::uint8_t* engineId,
                             std::size_t engineIdSize, bool own) const {
    for (const User& user : users_) {
        if (!sameBytes(user.name, name, nameSize)) continue;
        // `own` picks the test: servesOwnEngine for the receiver's engine, namesEngine otherwise.
        // The first match in the order added is returned.
        if (own ? user.servesOwnEngine : user.namesEngine(engineId, engineIdSize)) return &user;
    }
    return nullptr;
}

bool Access::knowsUserName(const std::uint8_t* name, std::size_t size) const {
    for (const User& user : users_) {
        if (sameBytes(user.name, name, size)) return true;
    }
    return false;
}

bool Access::knowsEngine(const std::uint8_t* engineId, std::size_t size) const {
    for (const User& user : users_) {
        if (user.namesEngine(engineId, size)) return true;
    }
    return false;
}

bool Access::holdsSecrets() const {
    for (const User& user : users_) {
        // Any user whose authentication protocol is not None counts.
        if (user.auth != security::AuthProtocol::None) return true;
    }
    return false;
}

// A blank line or a '#' line leaves `access` untouched and succeeds. The keyword runs to the first
// blank, and the argument is the rest with outer blanks trimmed. For example, "  community  my
// town \r" gives keyword "community" and argument "my town", with the inner blank kept.
bool readConfigLine(const std::string& line, Access& access, std::string& error) {
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') return true;
    std::size_t end = at;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string keyword = line.substr(at, end - at);
    std::size_t rest = end;
    while (rest < line.size() && isBlank(line[rest])) ++rest;
    std::size_t restEnd = line.size();
    while (restEnd > rest && isBlank(line[restEnd - 1])) --restEnd;
    const std::string argument = line.substr(rest, restEnd - rest);

    if (keyword == "community") {
        if (argument.empty()) {
            error = "community needs a name";
            return false;
        }
        if (argument.find('\0') != std::string::npos) {
            error = "a community may not hold a NUL byte";
            return false;
        }
        access.addCommunity(argument);
        return true;
    }
    if (keyword == "user") {
        User user;
        // addUser runs only when the line parses. `error` holds the reason from whichever step
        // failed.
        return parseUserLine(argument, user, error) && access.addUser(std::move(user), error);
    }
    // Keywords are matched case-sensitively, so "Community" lands here.
    error = "unknown keyword '" + keyword + "'";
    return false;
}

bool readConfigFile(const std::string& path, Access& access, std::string& error) {
    // Opened in binary, so line ends are not translated; a trailing CR is dropped later as a
    // blank.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        // Lines are numbered from 1 for the error text.
        ++number;
        std::string reason;
        // Reading stops at the first unusable line. Communities and users from earlier lines stay
        // in `access`.
        if (!readConfigLine(line, access, reason)) {
            error = path + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    // Reaching the end sets only eof and fail; bad() marks a real read error.
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace trapd
}  // namespace quillow
