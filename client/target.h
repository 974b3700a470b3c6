// SPDX-License-Identifier: MIT
// Target texts: where a request goes, as operators write it.
#pragma once

#include <quillow/export.h>

#include <cstdint>
#include <string>

namespace quillow {
namespace client {

// The port an SNMP agent listens on unless a target says otherwise.
constexpr std::uint16_t kAgentPort = 161;

struct TargetText {
    std::string host;  // a name, a dotted IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = kAgentPort;
};

// Reads "host", "host:port", "[v6address]" or "[v6address]:port". An IPv6
// address must stand in brackets when a port follows, and a text with more
// than one colon outside brackets is taken as a bare IPv6 address (without a
// port). False for a text that is none of these: an empty host, a host with
// a NUL byte, a port that is not a number from 1 to 65535, an unclosed
// bracket, anything after the closing bracket but ":port".
QUILLOW_API bool parseTarget(const std::string& text, TargetText& target);

}  // namespace client
}  // namespace quillow
