// SPDX-License-Identifier: MIT
// What POSIX sockets do their own way; the rest of the socket layer is
// written once, over the BSD calls that POSIX and Winsock share.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillow {
namespace sockets {
namespace platform {

using Native = int;
using AddressLength = socklen_t;
using NameLength = socklen_t;
constexpr Native kNone = -1;

inline Native native(std::uintptr_t handle) { return static_cast<Native>(handle); }
inline int errorCode() { return errno; }
inline void setError(int code) { errno = code; }
inline int badHandleError() { return EBADF; }
inline int tooLongError() { return EMSGSIZE; }
inline int hostNotFound() { return EAI_NONAME; }
inline bool isWouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK; }
inline int startup() { return 0; }
inline void cleanup() {}
inline void close(Native handle) { ::close(handle); }

// A socket made while the program's caller had closed standard input,
// output or error takes that stream's descriptor, and what the program then
// writes to the stream would go to the socket. Such a socket moves above
// them; kNone when it cannot.
inline Native aboveStandardStreams(Native handle) {
    if (handle == kNone || handle > 2) return handle;
    const Native moved = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(handle);
    errno = error;
    return moved;
}

// A plain numeric address (no scope) into its 16 bytes: 4 for IPv4, 6 for
// IPv6, 0 when the text is no such address.
inline int parseNumeric(const char* text, std::uint8_t* address) {
    if (::inet_pton(AF_INET, text, address) == 1) return 4;
    if (::inet_pton(AF_INET6, text, address) == 1) return 6;
    return 0;
}

inline bool setNonBlocking(Native handle) {
    const int flags = ::fcntl(handle, F_GETFL, 0);
    return flags >= 0 && ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

inline long sendTo(Native handle, const std::uint8_t* bytes, std::size_t size, const sockaddr* to,
                   AddressLength length) {
    return static_cast<long>(::sendto(handle, bytes, size, 0, to, length));
}

// Reads one datagram. recvmsg reports a datagram longer than the buffer
// through MSG_TRUNC, where recvfrom would silently hand over its first part;
// such a datagram is consumed and counts as a failure (EMSGSIZE), as Winsock
// has it.
inline long receiveFrom(Native handle, std::uint8_t* buffer, std::size_t size, sockaddr_storage* from) {
    iovec part;
    part.iov_base = buffer;
    part.iov_len = size;
    msghdr header;
    std::memset(&header, 0, sizeof header);
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (from != nullptr) {
        header.msg_name = from;
        header.msg_namelen = sizeof *from;
    }
    const ssize_t received = ::recvmsg(handle, &header, 0);
    if (received < 0) return -1;
    if ((header.msg_flags & MSG_TRUNC) != 0) {
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<long>(received);
}

// poll rather than select: select's fixed descriptor set would be written out
// of bounds by a descriptor above FD_SETSIZE in a program that embeds the
// library and holds many files open.
inline int waitAny(const std::uintptr_t* handles, std::size_t count, int timeoutMs, bool* readable) {
    constexpr std::size_t kMost = 16;
    if (count > kMost) {
        errno = EINVAL;
        return -1;
    }
    pollfd entries[kMost];
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].fd = native(handles[i]);
        entries[i].events = POLLIN;
        entries[i].revents = 0;
    }
    const int result = ::poll(entries, static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    if (result <= 0) return result < 0 ? -1 : 0;
    int ready = 0;
    for (std::size_t i = 0; i < count; ++i) {
        readable[i] = (entries[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        if (readable[i]) ++ready;
    }
    return ready;
}

}  // namespace platform
}  // namespace sockets
}  // namespace quillow
