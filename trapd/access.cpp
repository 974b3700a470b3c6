// SPDX-License-Identifier: MIT
#include "access.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace quillow {
namespace trapd {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void Access::addCommunity(const std::string& community) {
    if (std::find(communities_.begin(), communities_.end(), community) == communities_.end()) {
        communities_.push_back(community);
    }
}

bool Access::acceptsCommunity(const char* bytes, std::size_t size) const {
    for (const std::string& community : communities_) {
        if (community.size() == size && std::memcmp(community.data(), bytes, size) == 0) return true;
    }
    return false;
}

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
        error = "SNMPv3 users are not supported by this version";
        return false;
    }
    error = "unknown keyword '" + keyword + "'";
    return false;
}

bool readConfigFile(const std::string& path, Access& access, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string reason;
        if (!readConfigLine(line, access, reason)) {
            error = path + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace trapd
}  // namespace quillow
