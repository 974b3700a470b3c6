// SPDX-License-Identifier: MIT
// A small notification sender of the tests' own, for what the standard
// senders cannot be made to do on purpose:
//
//   quillow_trap_sender twice PORT HEX
//       sends the datagram HEX to 127.0.0.1:PORT twice from one socket (the
//       same source port, as a sender's retry has it) and prints each reply
//       in hexadecimal on a line of its own; "none" for a copy that got no
//       reply within 5 s.
//   quillow_trap_sender burst PORT COMMUNITY COUNT
//       sends COUNT SNMPv2c traps, the i-th carrying 1.3.6.1.4.1.32473.9.1.0
//       = Integer i (1 to COUNT), in groups of 50 a millisecond apart, so
//       that the receiver's socket buffer is never what drops them.
//   quillow_trap_sender v3trap|v3inform|v3stale|v3probe PORT ...
//       SNMPv3 notifications made by the library's own encoder and security
//       layer (sender_v3.cpp).
//
// Its sockets are the platform's own, made by the tests' support library,
// so that it shares nothing with the receiver under test.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sender_v3.h"
#include "support/bytes.h"
#include "support/peer.h"
#include "support/wire.h"

namespace {

using quillow::test::Bytes;
namespace w = quillow::wire;

int usage() {
    std::fprintf(stderr,
                 "usage: quillow_trap_sender twice PORT HEX\n"
                 "       quillow_trap_sender burst PORT COMMUNITY COUNT\n"
                 "       quillow_trap_sender v3trap PORT ENGINEID USER [AUTH PASS [PRIV PASS]]\n"
                 "       quillow_trap_sender v3inform PORT COPIES USER [AUTH PASS [PRIV PASS]]\n"
                 "       quillow_trap_sender v3stale PORT USER [AUTH PASS [PRIV PASS]]\n"
                 "       quillow_trap_sender v3probe PORT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]).rfind("v3", 0) == 0) {
        const int status = quillow::test::runV3Mode(argc, argv);
        return status == 2 ? usage() : status;
    }
    if (argc < 4) return usage();
    const std::string mode = argv[1];
    const long port = std::strtol(argv[2], nullptr, 10);
    if (port <= 0 || port > 65535) return usage();
    quillow::test::Peer peer;
    if (peer.port() == 0) {
        std::fprintf(stderr, "no socket\n");
        return 1;
    }
    const quillow::test::PeerAddress to{0x7F000001u, static_cast<std::uint16_t>(port)};
    if (mode == "twice" && argc == 4) {
        const Bytes datagram = quillow::test::hex(argv[3]);
        for (int copy = 0; copy < 2; ++copy) {
            if (!peer.sendTo(to, datagram)) return 1;
            Bytes reply;
            quillow::test::PeerAddress from;
            std::printf("%s\n", peer.receive(reply, from, 5) ? quillow::test::toHex(reply).c_str() : "none");
        }
        return 0;
    }
    if (mode == "burst" && argc == 5) {
        const long count = std::strtol(argv[4], nullptr, 10);
        for (long i = 1; i <= count; ++i) {
            const Bytes trap = w::message(
                1, argv[3], 0xA7, w::basicHeader(i, 0, 0),
                {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 100)),
                 w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 4, 1, 32473, 9, 0, 1})),
                 w::varbind(w::oid({1, 3, 6, 1, 4, 1, 32473, 9, 1, 0}), w::integer(i))});
            if (!peer.sendTo(to, trap)) return 1;
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    return usage();
}
