// SPDX-License-Identifier: MIT
// The engine's sockets: one per address family, opened when a request first
// needs it, each with the datagrams waiting for room to go out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../sockets/sockets.h"

namespace quillow {
namespace client {

// A flight's datagram waiting to be sent, as of the flight's generation:
// one that changed state meanwhile is passed over.
struct PendingSend {
    std::uint32_t slot;
    std::uint32_t generation;
};

struct FamilySocket {
    sockets::SocketHandle handle = sockets::kInvalidSocket;
    bool tried = false;
    std::vector<PendingSend> toSend;
    bool readable = false;
};

class SocketSet {
public:
    explicit SocketSet(std::size_t receiveBuffer) : receiveBuffer_(receiveBuffer) {}
    ~SocketSet();
    SocketSet(const SocketSet&) = delete;
    SocketSet& operator=(const SocketSet&) = delete;

    FamilySocket& of(sockets::Family family) { return family == sockets::Family::IPv6 ? v6_ : v4_; }
    // The family's socket, opened on first use (once: a family whose socket
    // could not be made stays without one); kInvalidSocket when there is none.
    sockets::SocketHandle open(sockets::Family family);
    bool sendsWaiting() const { return !v4_.toSend.empty() || !v6_.toSend.empty(); }
    // Waits at most waitMs (negative: without limit) until a socket can be
    // read, and marks each that can.
    void wait(int waitMs);

    template <typename Visit>
    void forEach(Visit visit) {
        visit(v4_);
        visit(v6_);
    }

private:
    std::size_t receiveBuffer_;
    FamilySocket v4_;
    FamilySocket v6_;
};

}  // namespace client
}  // namespace quillow
