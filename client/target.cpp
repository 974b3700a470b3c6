// SPDX-License-Identifier: MIT
#include "target.h"

#include <string_view>

#include "../values/strict.h"

namespace quillow {
namespace client {

namespace {

using sockets::Family;

bool parsePort(std::string_view text, std::uint16_t& port) {
    std::uint64_t value = 0;
    if (!readUnsigned(text, 1, 65535, value)) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether the host's last dot-separated part is a number as the C
// library's address reader takes one: decimal digits, or 0x and hex
// digits. The resolver reads such a host as an address of its own making
// ("127.1" is 127.0.0.1, "010.0.0.1" is 8.0.0.1, "0x7f.1" is 127.0.0.1);
// no name of the DNS ends so, since no top-level domain is a number.
bool endsInNumber(std::string_view host) {
    const std::size_t dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        last.remove_prefix(2);
        for (const char c : last) {
            if (!isHexDigit(c)) return false;
        }
        return true;
    }
    for (const char c : last) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A bare IPv6 address starts with a colon or with a group of one to four
// hex digits before its first colon; "tcp" in "tcp:192.0.2.7:161" is
// neither, but a transport's name.
bool startsLikeIpv6(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon > 4) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isHexDigit(text[i])) return false;
    }
    return true;
}

// No host name or address holds a control byte, and the resolver reads a
// host only up to its first NUL byte: a text with one (a line of a file,
// say) would reach another host than it names.
bool hasControlByte(const std::string& host) {
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

bool parseTarget(const std::string& text, TargetText& target) {
    TargetText parsed;
    std::string_view rest = text;
    // The transport prefixes that operators of other SNMP tools type.
    if (rest.compare(0, 4, "udp:") == 0) {
        parsed.family = Family::IPv4;
        rest.remove_prefix(4);
    } else if (rest.compare(0, 5, "udp6:") == 0) {
        parsed.family = Family::IPv6;
        rest.remove_prefix(5);
    }
    bool bracketed = false;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        parsed.host = std::string(rest.substr(1, close - 1));
        // Brackets hold an IPv6 address, which always has a colon: an IPv4
        // address or a name in them is a slip that would otherwise pass.
        if (parsed.host.find(':') == std::string::npos) return false;
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && (after[0] != ':' || !parsePort(after.substr(1), parsed.port))) return false;
        bracketed = true;
    } else {
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos && rest.find(':', colon + 1) == std::string_view::npos) {
            parsed.host = std::string(rest.substr(0, colon));
            if (!parsePort(rest.substr(colon + 1), parsed.port)) return false;
        } else {
            if (colon != std::string_view::npos &&
                (!startsLikeIpv6(rest) || rest.find_first_of("[]") != std::string_view::npos)) {
                return false;
            }
            parsed.host = std::string(rest);
        }
    }
    if (parsed.host.empty() || hasControlByte(parsed.host)) return false;
    const bool ipv6Address = bracketed || parsed.host.find(':') != std::string::npos;
    if (!ipv6Address && endsInNumber(parsed.host)) {
        std::uint8_t address[4];
        if (!readIpv4(parsed.host, address)) return false;
        if (parsed.family == Family::IPv6) return false;
    }
    if (ipv6Address && parsed.family == Family::IPv4) return false;
    target = parsed;
    return true;
}

}  // namespace client
}  // namespace quillow
