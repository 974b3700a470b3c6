// SPDX-License-Identifier: MIT
#include "dotted.h"

namespace quillow {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

std::uint32_t readDecimal(const char* text) {
    if (text == nullptr) return 0;
    while (isSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    std::uint32_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
        ++text;
    }
    return negative ? 0u - value : value;
}

bool DottedParts::next(std::uint32_t& value) {
    while (*at_ == '.') ++at_;
    if (*at_ == '\0') return false;
    value = readDecimal(at_);
    while (*at_ != '\0' && *at_ != '.') ++at_;
    return true;
}

bool DottedArcs::next(std::uint32_t& arc) {
    if (!valid_) return false;
    // The position is kept in a local: a character read may alias any
    // object, the member among them, so a member position would be read
    // and written back at every character.
    const char* at = at_;
    while (*at == '.') ++at;
    if (*at == '\0') {
        at_ = at;
        return false;
    }
    std::uint64_t value = 0;
    const char* start = at;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10u + static_cast<std::uint64_t>(*at - '0');
        if (value > 0xFFFFFFFFull) break;
    }
    at_ = at;
    if (at == start || value > 0xFFFFFFFFull || (*at != '.' && *at != '\0')) {
        valid_ = false;
        return false;
    }
    arc = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace quillow
