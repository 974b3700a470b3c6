// SPDX-License-Identifier: MIT
// The socket layer over POSIX sockets.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sockets.h"

namespace quillow {
namespace sockets {

namespace {
// Turns a handle back into the descriptor that openUdpSocket stored in it.
int fd(SocketHandle handle) { return static_cast<int>(handle); }
}  // namespace

// POSIX sockets need no library setup, so startup always reports success (0) and cleanup has
// nothing to undo.
int startup() { return 0; }
void cleanup() {}

// errno is overwritten by later calls, so read it right after the call that failed.
int lastError() { return errno; }
// This matches the code resolveName returns when no IPv4 entry is found, which is a getaddrinfo
// code rather than an errno value.
int hostNotFoundError() { return EAI_NONAME; }

SocketHandle openUdpSocket() {
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0) return kInvalidSocket;
    return static_cast<SocketHandle>(descriptor);
}

bool bindAnyPort(SocketHandle handle) {
    if (handle == kInvalidSocket) {
        // Sets errno so that lastError gives a reason, as it does for any other failure.
        errno = EBADF;
        return false;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose any free port.
    local.sin_port = htons(0);
    return ::bind(fd(handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

void closeSocket(SocketHandle handle) {
    if (handle != kInvalidSocket) ::close(fd(handle));
}

std::uint32_t parseAddress(const char* text) { return ::inet_addr(text); }

// On success it returns 0 and writes the first IPv4 address, in network byte order. Otherwise it
// returns getaddrinfo's code, or EAI_NONAME when no entry is IPv4, and leaves address untouched.
int resolveName(const char* name, std::uint32_t& address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) return result;
    int status = EAI_NONAME;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // The length check keeps the memcpy below from reading past the entry's address.
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in ipv4;
            std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
            address = ipv4.sin_addr.s_addr;
            status = 0;
            break;
        }
    }
    ::freeaddrinfo(found);
    return status;
}

const char* addressToText(std::uint32_t address) {
    in_addr in;
    in.s_addr = address;
    // inet_ntoa returns a static buffer that the next call overwrites, so copy the text before
    // converting again.
    return ::inet_ntoa(in);
}

std::uint16_t hostToNetwork16(std::uint16_t value) { return htons(value); }
std::uint32_t hostToNetwork32(std::uint32_t value) { return htonl(value); }

long sendDatagram(SocketHandle handle, const std::uint8_t* bytes, std::size_t size, std::uint32_t address,
                  std::uint16_t port) {
    sockaddr_in remote;
    std::memset(&remote, 0, sizeof remote);
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    // The port is stored as given, so callers pass it already converted with hostToNetwork16.
    remote.sin_port = port;
    return static_cast<long>(
        ::sendto(fd(handle), bytes, size, 0, reinterpret_cast<const sockaddr*>(&remote), sizeof remote));
}

int waitReadable(SocketHandle handle, std::uint32_t timeoutSeconds) {
    // poll rather than select: select's fixed descriptor set would be written
    // out of bounds by a descriptor above FD_SETSIZE in a program that embeds
    // the library and holds many files open.
    pollfd entry;
    entry.fd = fd(handle);
    entry.events = POLLIN;
    entry.revents = 0;
    // -1 tells poll to wait without limit, so a timeoutSeconds of 0 means wait for ever.
    int timeoutMs = -1;
    if (timeoutSeconds != 0) {
        // The product is taken in 64 bits and then clamped. For example, 3000000 s is 3e9 ms,
        // which is above INT_MAX, so the wait becomes 2147483647 ms.
        const std::uint64_t ms = static_cast<std::uint64_t>(timeoutSeconds) * 1000u;
        timeoutMs = ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    const int result = ::poll(&entry, 1, timeoutMs);
    // It returns -1 on error (with errno set) and 0 on timeout. Any reported event, including an
    // error condition, gives 1.
    if (result <= 0) return result < 0 ? -1 : 0;
    return 1;
}

long receiveDatagram(SocketHandle handle, std::uint8_t* buffer, std::size_t size) {
    // recvmsg reports a datagram longer than the buffer through MSG_TRUNC,
    // where recvfrom would silently hand over its first part.
    iovec part;
    part.iov_base = buffer;
    part.iov_len = size;
    msghdr header;
    // Zeroing leaves msg_name null, so the sender's address is not collected, and it clears
    // msg_flags, which the call fills in.
    std::memset(&header, 0, sizeof header);
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(fd(handle), &header, 0);
    if (received < 0) return -1;
    if ((header.msg_flags & MSG_TRUNC) != 0) {
        // The excess of a truncated UDP datagram is already discarded, so the whole datagram is
        // reported as a failure with a reason lastError can give.
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<long>(received);
}

}  // namespace sockets
}  // namespace quillow
