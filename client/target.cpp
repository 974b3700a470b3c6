// SPDX-License-Identifier: MIT
#include "target.h"

namespace quillow {
namespace client {

namespace {

// A port: decimal digits only, 1 to 65535.
bool parsePort(const std::string& text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool parseTarget(const std::string& text, TargetText& target) {
    TargetText parsed;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close == 1) return false;
        parsed.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || !parsePort(rest.substr(1), parsed.port))) return false;
    } else {
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
            parsed.host = text.substr(0, colon);
            if (!parsePort(text.substr(colon + 1), parsed.port)) return false;
        } else {
            parsed.host = text;
        }
    }
    // The resolver reads a host up to its first NUL byte; a text with one
    // (a line of a file, say) would reach another host than it names.
    if (parsed.host.empty() || parsed.host.find('\0') != std::string::npos) return false;
    target = parsed;
    return true;
}

}  // namespace client
}  // namespace quillow
