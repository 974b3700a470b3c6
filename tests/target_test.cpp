// SPDX-License-Identifier: MIT
// Target texts as operators type them (client/target.h), and the socket
// layer's resolving of a host in the family the text asks for. The four
// plain forms are in client_test.cpp; here, the transport prefixes and the
// texts that would otherwise reach another host than they name.
#include "client/target.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sockets/sockets.h"

namespace quillow {
namespace {

using client::parseTarget;
using client::TargetText;
using sockets::Family;

TEST(ClientTarget, ReadsTheUdpPrefixesWithTheFamilyTheyAskFor) {
    const struct {
        const char* text;
        const char* host;
        std::uint16_t port;
        Family family;
    } cases[] = {
        {"udp:127.0.0.1:161", "127.0.0.1", 161, Family::IPv4},
        {"udp:192.0.2.7", "192.0.2.7", 161, Family::IPv4},
        {"udp:core-switch:1161", "core-switch", 1161, Family::IPv4},
        {"udp6:[::1]:1161", "::1", 1161, Family::IPv6},
        {"udp6:[2001:db8::7]", "2001:db8::7", 161, Family::IPv6},
        {"udp6:2001:db8::7", "2001:db8::7", 161, Family::IPv6},
        {"udp6:::1", "::1", 161, Family::IPv6},
        {"udp6:core-switch", "core-switch", 161, Family::IPv6},
        // Without a prefix no family is asked for.
        {"core-switch", "core-switch", 161, Family::None},
        {"[::ffff:127.0.0.1]", "::ffff:127.0.0.1", 161, Family::None},
        {"fe80::1", "fe80::1", 161, Family::None},
        {"::ffff:192.0.2.7", "::ffff:192.0.2.7", 161, Family::None},
        {"dead:beef::1", "dead:beef::1", 161, Family::None},
        {"10.0.0.255:1161", "10.0.0.255", 1161, Family::None},
        {"switch-7.example.net", "switch-7.example.net", 161, Family::None},
        {"192.0.2.7.nip.example", "192.0.2.7.nip.example", 161, Family::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TargetText target;
        ASSERT_TRUE(parseTarget(c.text, target));
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.family, c.family);
    }
}

TEST(ClientTarget, RefusesTextsThatWouldReachAnotherHostThanTheyName) {
    const std::string refused[] = {
        // Other transports than UDP, and words that are none.
        "tcp:127.0.0.1:161",
        "tcp6:[::1]:161",
        "foo:",
        "foo:bar:baz",
        "tcp:[::1]",
        "UDP:127.0.0.1:161",
        // Brackets hold an IPv6 address only.
        "[127.0.0.1]",
        "[127.0.0.1]:161",
        "[core-switch]",
        "udp:[127.0.0.1]",
        // A family and an address of the other.
        "udp:[::1]",
        "udp:[::1]:161",
        "udp:::1",
        "udp6:127.0.0.1",
        "udp6:127.0.0.1:161",
        // Hosts that the C library's resolver reads as an address of its own
        // making: octal, short forms, hexadecimal, a bare number.
        "010.0.0.1",
        "127.1",
        "0x7f.1",
        "0x7f000001",
        "2130706433",
        "192.0.2.256",
        "192.0.2.1.5",
        "switch.0x10",
        "udp:010.0.0.1",
        // Control bytes: a line break in an agent's text, a tab.
        "127.0.0.1\n",
        "core\tswitch",
        "udp:",
        "udp6:",
        "udp:[]",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        TargetText target;
        target.host = "unchanged";
        EXPECT_FALSE(parseTarget(text, target));
        EXPECT_EQ(target.host, "unchanged");
    }
}

std::string addressOf(const sockets::Endpoint& endpoint) {
    char text[64] = {};
    return sockets::addressText(endpoint, text, sizeof text) ? text : "?";
}

TEST(SocketsResolve, AnIpv4MappedAddressIsSentToOverIpv4) {
    ASSERT_EQ(sockets::startup(), 0);
    for (const Family family : {Family::None, Family::IPv6}) {
        sockets::Endpoint endpoint;
        ASSERT_EQ(sockets::resolve("::ffff:192.0.2.7", 1161, family, endpoint), 0);
        EXPECT_EQ(endpoint.family, Family::IPv4);
        EXPECT_EQ(addressOf(endpoint), "192.0.2.7");
        EXPECT_EQ(endpoint.port, 1161);
    }
    sockets::Endpoint endpoint;
    ASSERT_EQ(sockets::resolve("2001:db8::7", 161, endpoint), 0);
    EXPECT_EQ(endpoint.family, Family::IPv6);
    EXPECT_EQ(addressOf(endpoint), "2001:db8::7");
    sockets::cleanup();
}

TEST(SocketsResolve, AFamilyAskedForRefusesAnAddressOfTheOther) {
    ASSERT_EQ(sockets::startup(), 0);
    const struct {
        const char* host;
        Family family;
        bool ok;
    } cases[] = {
        {"192.0.2.7", Family::IPv4, true},   {"192.0.2.7", Family::IPv6, false},
        {"2001:db8::7", Family::IPv6, true}, {"2001:db8::7", Family::IPv4, false},
        {"::1", Family::IPv4, false},        {"::ffff:192.0.2.7", Family::IPv4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        sockets::Endpoint endpoint;
        endpoint.port = 7;
        const int status = sockets::resolve(c.host, 161, c.family, endpoint);
        EXPECT_EQ(status == 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(endpoint.family, c.family);
        } else {
            EXPECT_EQ(endpoint.port, 7) << "a refused host leaves the endpoint as it was";
        }
    }
    sockets::cleanup();
}

}  // namespace
}  // namespace quillow
