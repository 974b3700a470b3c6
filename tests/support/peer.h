// SPDX-License-Identifier: MIT
// A plain UDP socket of the tests' own on a loopback address and a port of
// the system's choosing: the other end of an exchange with the library's
// transport, made with the platform's sockets directly (POSIX or Winsock)
// so that it shares nothing with the code under test.
#pragma once

#include <cstdint>

#include "support/bytes.h"

namespace quillow {
namespace test {

// An IPv4 address and port, both in host byte order.
struct PeerAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

class Peer {
public:
    // Binds 127.0.0.1 (or the given address) and a port of the system's
    // choosing; port() is 0 when that failed.
    explicit Peer(std::uint32_t address = 0x7F000001u);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::uint16_t port() const { return port_; }

    // One datagram and its sender, or false when none came within the
    // seconds given.
    bool receive(Bytes& datagram, PeerAddress& from, int seconds);
    // Sends one datagram; false when the platform did not take it whole.
    bool sendTo(const PeerAddress& to, const Bytes& datagram);

private:
    std::uintptr_t handle_;
    std::uint16_t port_ = 0;
};

}  // namespace test
}  // namespace quillow
