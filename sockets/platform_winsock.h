// SPDX-License-Identifier: MIT
// What Winsock does its own way; the rest of the socket layer is written
// once, over the BSD calls that POSIX and Winsock share.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace quillow {
namespace sockets {
namespace platform {

using Native = SOCKET;
using AddressLength = int;
using NameLength = DWORD;
constexpr Native kNone = INVALID_SOCKET;

inline Native native(std::uintptr_t handle) { return static_cast<Native>(handle); }
inline int errorCode() { return ::WSAGetLastError(); }
inline void setError(int code) { ::WSASetLastError(code); }
inline int badHandleError() { return WSAENOTSOCK; }
inline int tooLongError() { return WSAEMSGSIZE; }
inline int hostNotFound() { return WSAHOST_NOT_FOUND; }
inline bool isWouldBlock(int code) { return code == WSAEWOULDBLOCK; }
inline int startup() {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(1, 1), &data);
}
inline void cleanup() { ::WSACleanup(); }
inline void close(Native handle) { ::closesocket(handle); }
// A socket is no C run-time descriptor, so it never takes the place of a
// standard stream.
inline Native aboveStandardStreams(Native handle) { return handle; }

// Numeric addresses go through getaddrinfo here: InetPton needs a newer
// Windows than the rest of the layer.
inline int parseNumeric(const char*, std::uint8_t*) { return 0; }

inline bool setNonBlocking(Native handle) {
    u_long on = 1;
    return ::ioctlsocket(handle, FIONBIO, &on) == 0;
}

// Winsock counts bytes in an int; a larger datagram is refused whole rather
// than cut short by the conversion.
inline long sendTo(Native handle, const std::uint8_t* bytes, std::size_t size, const sockaddr* to,
                   AddressLength length) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        ::WSASetLastError(WSAEMSGSIZE);
        return -1;
    }
    return ::sendto(handle, reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0, to, length);
}

// Winsock refuses a datagram longer than the buffer: recvfrom fails with
// WSAEMSGSIZE (the first part lands in the buffer, but is not counted as
// received) and the rest of the datagram is gone.
inline long receiveFrom(Native handle, std::uint8_t* buffer, std::size_t size, sockaddr_storage* from) {
    const int room = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    int length = sizeof(sockaddr_storage);
    const int received = ::recvfrom(handle, reinterpret_cast<char*>(buffer), room, 0, reinterpret_cast<sockaddr*>(from),
                                    from != nullptr ? &length : nullptr);
    if (received == SOCKET_ERROR) return -1;
    return received;
}

// A Winsock fd_set is a list of handles, not a bitmap: the few sockets asked
// for always fit.
inline int waitAny(const std::uintptr_t* handles, std::size_t count, int timeoutMs, bool* readable) {
    if (count > FD_SETSIZE) {
        ::WSASetLastError(WSAEINVAL);
        return -1;
    }
    fd_set set;
    FD_ZERO(&set);
    for (std::size_t i = 0; i < count; ++i) FD_SET(native(handles[i]), &set);
    timeval limit;
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    const int result = ::select(0, &set, nullptr, nullptr, timeoutMs < 0 ? nullptr : &limit);
    if (result == SOCKET_ERROR) return -1;
    for (std::size_t i = 0; i < count; ++i) readable[i] = FD_ISSET(native(handles[i]), &set) != 0;
    return result;
}

}  // namespace platform
}  // namespace sockets
}  // namespace quillow
