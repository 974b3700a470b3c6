// SPDX-License-Identifier: MIT
// Target texts: where a request goes, as operators write it.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "../sockets/sockets.h"

namespace quillow {
namespace client {

// The port an SNMP agent listens on unless a target says otherwise.
constexpr std::uint16_t kAgentPort = 161;

// The longest community a request may carry: it is one OCTET STRING, and
// agents and the SNMP community model keep it to this many bytes.
constexpr std::size_t kMaxCommunity = 255;

struct TargetText {
    std::string host;  // a name, a dotted IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = kAgentPort;
    // The address family the text asks for ("udp:" IPv4, "udp6:" IPv6), in
    // which a name is then looked up alone; None when it names none.
    sockets::Family family = sockets::Family::None;
};

// Reads "host", "host:port", "[v6address]" or "[v6address]:port", each
// optionally after "udp:" (IPv4 only) or "udp6:" (IPv6 only). An IPv6
// address must stand in brackets when a port follows, and a text with more
// than one colon outside brackets is taken as a bare IPv6 address (without a
// port). False for a text that is none of these: an empty host, a host with
// a control byte (NUL, a line break, a tab, ...), a port that is not a number from 1 to 65535, an unclosed
// bracket, anything after the closing bracket but ":port"; any other prefix
// ("tcp:", "foo:"; a word before the first colon that is not a host with a
// port); brackets around anything but an IPv6 address ("[127.0.0.1]"); a
// host that ends in a number (its last dot-separated part is digits, or 0x
// and hex digits) but is not a strict dotted IPv4 address (readIpv4 in
// values/strict.h), since the resolver would read "010.0.0.1", "127.1" or
// "0x7f.1" as some address without a word; an IPv6 address after "udp:",
// and an IPv4 address after "udp6:".
QUILLOW_API bool parseTarget(const std::string& text, TargetText& target);

}  // namespace client
}  // namespace quillow
