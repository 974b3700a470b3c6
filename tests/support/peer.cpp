// SPDX-License-Identifier: MIT
#include "support/peer.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstring>

namespace quillow {
namespace test {

namespace {

#ifdef _WIN32
using Handle = SOCKET;
using AddressLength = int;
using DataLength = int;
const std::uintptr_t kNoHandle = static_cast<std::uintptr_t>(INVALID_SOCKET);
void closeHandle(Handle handle) { ::closesocket(handle); }
#else
using Handle = int;
using AddressLength = socklen_t;
using DataLength = std::size_t;
// socket() returns -1 on failure, which as a uintptr_t is all ones, so this one value marks "no
// socket" here as INVALID_SOCKET does on Winsock.
const std::uintptr_t kNoHandle = ~static_cast<std::uintptr_t>(0);
void closeHandle(Handle handle) { ::close(handle); }
#endif

Handle handleOf(std::uintptr_t stored) { return static_cast<Handle>(stored); }

sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address);
    out.sin_port = htons(port);
    return out;
}

}  // namespace

Peer::Peer(std::uint32_t address) : handle_(kNoHandle) {
#ifdef _WIN32
    // Winsock counts its users: the peer starts it for itself, whatever the
    // code under test does.
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
    const Handle handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    // On failure the handle stays kNoHandle and port_ stays 0, so port() tells the test the peer
    // cannot be used.
    if (static_cast<std::uintptr_t>(handle) == kNoHandle) return;
    handle_ = static_cast<std::uintptr_t>(handle);
    sockaddr_in local = socketAddress(address, 0);
    AddressLength length = sizeof local;
    // Port 0 lets the system pick a free port and getsockname reads back which one; if either call
    // fails the open socket is kept for the destructor to close, but port_ stays 0.
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return;
    }
    port_ = ntohs(local.sin_port);
}

// The Winsock cleanup runs even when no socket was opened, balancing the WSAStartup that every
// constructor makes.
Peer::~Peer() {
    if (handle_ != kNoHandle) closeHandle(handleOf(handle_));
#ifdef _WIN32
    ::WSACleanup();
#endif
}

bool Peer::receive(Bytes& datagram, PeerAddress& from, int seconds) {
    const Handle handle = handleOf(handle_);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    timeval limit;
    limit.tv_sec = seconds;
    limit.tv_usec = 0;
    // select waits at most `seconds`; a timeout (0) or an error (-1) means no datagram, and
    // datagram and from are then left as they were.
    if (::select(static_cast<int>(handle) + 1, &readable, nullptr, nullptr, &limit) <= 0) return false;
    // 65536 bytes hold any UDP payload, so recvfrom never cuts a datagram short; the buffer is
    // then trimmed to the size received.
    datagram.assign(65536, 0);
    sockaddr_in sender;
    AddressLength length = sizeof sender;
    const auto got =
        ::recvfrom(handle, reinterpret_cast<char*>(datagram.data()), static_cast<DataLength>(datagram.size()), 0,
                   reinterpret_cast<sockaddr*>(&sender), &length);
    if (got < 0) return false;
    datagram.resize(static_cast<std::size_t>(got));
    from.address = ntohl(sender.sin_addr.s_addr);
    from.port = ntohs(sender.sin_port);
    return true;
}

bool Peer::sendTo(const PeerAddress& to, const Bytes& datagram) {
    const sockaddr_in remote = socketAddress(to.address, to.port);
    const auto sent = ::sendto(handleOf(handle_), reinterpret_cast<const char*>(datagram.data()),
                               static_cast<DataLength>(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&remote),
                               sizeof remote);
    // A partial send counts as a failure, as an error does.
    return sent >= 0 && static_cast<std::size_t>(sent) == datagram.size();
}

}  // namespace test
}  // namespace quillow
