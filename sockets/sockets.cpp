// SPDX-License-Identifier: MIT
// The socket layer, written once over the BSD socket calls that POSIX and
// Winsock share; what each platform does its own way (handles, error codes,
// non-blocking mode, waiting, reading a datagram whole or not at all) stands
// in a small shim of its own.
#ifdef _WIN32
#include "platform_winsock.h"
#else
#include "platform_posix.h"
#endif

#include <cstring>
#include <new>

#include "sockets.h"

namespace quillow {
namespace sockets {

namespace {

using platform::Native;

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = address;
    out.sin_port = port;
    return out;
}

// The platform's form of an endpoint; its length, or 0 for an endpoint of no
// family.
platform::AddressLength toSocketAddress(const Endpoint& endpoint, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (endpoint.family == Family::IPv4) {
        std::uint32_t address = 0;
        std::memcpy(&address, endpoint.address, 4);
        const sockaddr_in in = ipv4(address, htons(endpoint.port));
        std::memcpy(&out, &in, sizeof in);
        return sizeof in;
    }
    if (endpoint.family == Family::IPv6) {
        sockaddr_in6 in6;
        std::memset(&in6, 0, sizeof in6);
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, endpoint.address, 16);
        in6.sin6_port = htons(endpoint.port);
        in6.sin6_scope_id = endpoint.scope;
        std::memcpy(&out, &in6, sizeof in6);
        return sizeof in6;
    }
    return 0;
}

Endpoint fromSocketAddress(const sockaddr_storage& in) {
    Endpoint endpoint;
    if (in.ss_family == AF_INET) {
        sockaddr_in in4;
        std::memcpy(&in4, &in, sizeof in4);
        endpoint.family = Family::IPv4;
        std::memcpy(endpoint.address, &in4.sin_addr, 4);
        endpoint.port = ntohs(in4.sin_port);
    } else if (in.ss_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, &in, sizeof in6);
        endpoint.family = Family::IPv6;
        std::memcpy(endpoint.address, &in6.sin6_addr, 16);
        endpoint.port = ntohs(in6.sin6_port);
        endpoint.scope = in6.sin6_scope_id;
    }
    return endpoint;
}

int familyOf(Family family) { return family == Family::IPv6 ? AF_INET6 : AF_INET; }

// Whether the endpoint is an IPv4 address written as IPv6 (::ffff:a.b.c.d),
// which reaches an IPv4 host.
bool isMappedIpv4(const Endpoint& endpoint) {
    static const std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return endpoint.family == Family::IPv6 && std::memcmp(endpoint.address, kMappedPrefix, 12) == 0;
}

// An IPv4-mapped IPv6 address becomes the IPv4 address it holds. The
// engine's IPv6 socket takes IPv6 only, so such an address could not be
// sent to over it; and the reply comes from the IPv4 address, which must be
// the one the request went to for the reply to be matched.
void unmapIpv4(Endpoint& endpoint) {
    if (!isMappedIpv4(endpoint)) return;
    std::uint8_t address[4];
    std::memcpy(address, endpoint.address + 12, 4);
    std::memset(endpoint.address, 0, sizeof endpoint.address);
    std::memcpy(endpoint.address, address, 4);
    endpoint.family = Family::IPv4;
    endpoint.scope = 0;
}

}  // namespace

int startup() { return platform::startup(); }
void cleanup() { platform::cleanup(); }
int lastError() { return platform::errorCode(); }
int hostNotFoundError() { return platform::hostNotFound(); }

SocketHandle openUdpSocket() {
    const Native handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (handle == platform::kNone) return kInvalidSocket;
    return static_cast<SocketHandle>(handle);
}

bool bindAnyPort(SocketHandle handle) {
    if (handle == kInvalidSocket) {
        platform::setError(platform::badHandleError());
        return false;
    }
    const sockaddr_in local = ipv4(htonl(INADDR_ANY), htons(0));
    return ::bind(platform::native(handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

void closeSocket(SocketHandle handle) {
    if (handle != kInvalidSocket) platform::close(platform::native(handle));
}

std::uint32_t parseAddress(const char* text) { return ::inet_addr(text); }

int resolveName(const char* name, std::uint32_t& address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) return result;
    int status = platform::hostNotFound();
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in;
            std::memcpy(&in, entry->ai_addr, sizeof in);
            address = in.sin_addr.s_addr;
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
    return ::inet_ntoa(in);
}

std::uint16_t hostToNetwork16(std::uint16_t value) { return htons(value); }
std::uint32_t hostToNetwork32(std::uint32_t value) { return htonl(value); }

long sendDatagram(SocketHandle handle, const std::uint8_t* bytes, std::size_t size, std::uint32_t address,
                  std::uint16_t port) {
    const sockaddr_in remote = ipv4(address, port);
    return platform::sendTo(platform::native(handle), bytes, size, reinterpret_cast<const sockaddr*>(&remote),
                            sizeof remote);
}

int waitReadable(SocketHandle handle, std::uint32_t timeoutSeconds) {
    // The limit is counted in milliseconds below; the longest limits are cut
    // to the longest that an int holds (some 24 days) instead of turning
    // negative, which would wait without limit or not at all.
    int timeoutMs = -1;
    if (timeoutSeconds != 0) {
        const std::uint64_t ms = static_cast<std::uint64_t>(timeoutSeconds) * 1000u;
        timeoutMs = ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    bool readable = false;
    const int result = platform::waitAny(&handle, 1, timeoutMs, &readable);
    if (result < 0) return -1;
    return result > 0 ? 1 : 0;
}

long receiveDatagram(SocketHandle handle, std::uint8_t* buffer, std::size_t size) {
    return platform::receiveFrom(platform::native(handle), buffer, size, nullptr);
}

bool operator==(const Endpoint& a, const Endpoint& b) {
    if (a.family != b.family || a.port != b.port) return false;
    if (a.family == Family::IPv4) return std::memcmp(a.address, b.address, 4) == 0;
    return std::memcmp(a.address, b.address, 16) == 0 && a.scope == b.scope;
}

int resolve(const char* host, std::uint16_t port, Endpoint& endpoint) {
    return resolve(host, port, Family::None, endpoint);
}

int resolve(const char* host, std::uint16_t port, Family family, Endpoint& endpoint) {
    if (host == nullptr || *host == '\0') return platform::hostNotFound();
    // Every IPv6 text has a colon and no IPv4 text or name does; some
    // resolvers (Winsock's) answer an IPv4 lookup of ::ffff:192.0.2.7 with
    // 192.0.2.7, but the text named IPv6.
    if (family == Family::IPv4 && std::strchr(host, ':') != nullptr) return platform::hostNotFound();
    Endpoint found;
    // A numeric address needs no resolver: with many targets polled at once,
    // this is most of them.
    const int numeric = platform::parseNumeric(host, found.address);
    if (numeric != 0) {
        found.family = numeric == 4 ? Family::IPv4 : Family::IPv6;
    } else {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = family == Family::IPv4 ? AF_INET : family == Family::IPv6 ? AF_INET6 : AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* answers = nullptr;
        const int result = ::getaddrinfo(host, nullptr, &hints, &answers);
        if (result != 0) return result;
        for (const addrinfo* entry = answers; entry != nullptr; entry = entry->ai_next) {
            if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
                entry->ai_addrlen > sizeof(sockaddr_storage)) {
                continue;
            }
            sockaddr_storage address;
            std::memset(&address, 0, sizeof address);
            std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
            found = fromSocketAddress(address);
            break;
        }
        ::freeaddrinfo(answers);
        if (found.family == Family::None) return platform::hostNotFound();
    }
    if (family != Family::None && found.family != family) return platform::hostNotFound();
    // A resolver may answer an IPv6 lookup of an IPv4 address's text with
    // the address mapped (Winsock reads numeric texts here); the text named
    // IPv4 all the same, which IPv6 alone was asked for.
    if (family == Family::IPv6 && std::strchr(host, ':') == nullptr && isMappedIpv4(found)) {
        return platform::hostNotFound();
    }
    unmapIpv4(found);
    found.port = port;
    endpoint = found;
    return 0;
}

bool addressText(const Endpoint& endpoint, char* text, std::size_t size) {
    sockaddr_storage address;
    Endpoint portless = endpoint;
    portless.port = 0;
    const platform::AddressLength length = toSocketAddress(portless, address);
    if (length == 0 || size == 0 || size > 0x7FFFFFFF) return false;
    return ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, text,
                         static_cast<platform::NameLength>(size), nullptr, 0, NI_NUMERICHOST) == 0;
}

namespace {

// A non-blocking UDP socket bound to the endpoint, with the receive buffer
// asked for; kInvalidSocket (the reason in lastError) when any step fails.
SocketHandle openBound(const Endpoint& local, std::size_t receiveBufferBytes) {
    if (local.family != Family::IPv4 && local.family != Family::IPv6) {
        platform::setError(platform::badHandleError());
        return kInvalidSocket;
    }
    const Native handle = platform::aboveStandardStreams(::socket(familyOf(local.family), SOCK_DGRAM, 0));
    if (handle == platform::kNone) return kInvalidSocket;
    const int on = 1;
    // An IPv6 socket takes IPv6 only: IPv4 has a socket of its own, so a
    // datagram's sender reads the same whichever family it came by.
    bool ok = local.family != Family::IPv6 ||
              ::setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
    ok = ok && platform::setNonBlocking(handle);
    // Datagrams arrive in bursts (replies to many requests in flight, a storm
    // of notifications); a larger buffer keeps them from being dropped before
    // they are read. The system may grant less, which is no failure.
    if (ok && receiveBufferBytes > 0) {
        const int bytes = receiveBufferBytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(receiveBufferBytes);
        ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    }
    if (ok) {
        sockaddr_storage address;
        const platform::AddressLength length = toSocketAddress(local, address);
        ok = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    if (!ok) {
        const int error = platform::errorCode();
        platform::close(handle);
        platform::setError(error);
        return kInvalidSocket;
    }
    return static_cast<SocketHandle>(handle);
}

}  // namespace

SocketHandle openEndpointSocket(Family family, std::size_t receiveBufferBytes) {
    if (family != Family::IPv4 && family != Family::IPv6) return kInvalidSocket;
    Endpoint any;
    any.family = family;
    return openBound(any, receiveBufferBytes);
}

SocketHandle openListeningSocket(const Endpoint& local, std::size_t receiveBufferBytes) {
    return openBound(local, receiveBufferBytes);
}

bool localEndpoint(SocketHandle handle, Endpoint& endpoint) {
    sockaddr_storage address;
    std::memset(&address, 0, sizeof address);
    platform::AddressLength length = sizeof address;
    if (::getsockname(platform::native(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    endpoint = fromSocketAddress(address);
    return endpoint.family != Family::None;
}

std::size_t receiveBufferSize(SocketHandle handle) {
    int bytes = 0;
    platform::AddressLength length = sizeof bytes;
    if (::getsockopt(platform::native(handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&bytes), &length) != 0 ||
        bytes < 0) {
        return 0;
    }
    return static_cast<std::size_t>(bytes);
}

long sendTo(SocketHandle handle, const std::uint8_t* bytes, std::size_t size, const Endpoint& to) {
    sockaddr_storage remote;
    const platform::AddressLength length = toSocketAddress(to, remote);
    return platform::sendTo(platform::native(handle), bytes, size, reinterpret_cast<const sockaddr*>(&remote), length);
}

bool wouldBlock() { return platform::isWouldBlock(platform::errorCode()); }

int waitAny(const SocketHandle* handles, std::size_t count, int timeoutMs, bool* readable) {
    for (std::size_t i = 0; i < count; ++i) readable[i] = false;
    return platform::waitAny(handles, count, timeoutMs, readable);
}

// The room of a batch: one block for every datagram's bytes, and for each
// datagram its size, its sender and whether it was cut.
struct ReceiveBatch::Room {
    std::size_t datagramSize = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::unique_ptr<std::size_t[]> sizes;
    std::unique_ptr<Endpoint[]> senders;
    std::unique_ptr<bool[]> cut;
#ifdef __linux__
    std::unique_ptr<mmsghdr[]> headers;
    std::unique_ptr<iovec[]> parts;
    std::unique_ptr<sockaddr_storage[]> addresses;
#endif
};

ReceiveBatch::ReceiveBatch(std::size_t count, std::size_t datagramSize) {
    if (count == 0 || datagramSize == 0 || count > static_cast<std::size_t>(-1) / datagramSize) return;
    room_.reset(new (std::nothrow) Room());
    if (room_ == nullptr) return;
    Room& r = *room_;
    r.datagramSize = datagramSize;
    r.bytes.reset(new (std::nothrow) std::uint8_t[count * datagramSize]);
    r.sizes.reset(new (std::nothrow) std::size_t[count]);
    r.senders.reset(new (std::nothrow) Endpoint[count]);
    r.cut.reset(new (std::nothrow) bool[count]);
    bool whole = r.bytes != nullptr && r.sizes != nullptr && r.senders != nullptr && r.cut != nullptr;
#ifdef __linux__
    r.headers.reset(new (std::nothrow) mmsghdr[count]);
    r.parts.reset(new (std::nothrow) iovec[count]);
    r.addresses.reset(new (std::nothrow) sockaddr_storage[count]);
    whole = whole && r.headers != nullptr && r.parts != nullptr && r.addresses != nullptr;
#endif
    if (!whole) {
        room_.reset();
        return;
    }
    capacity_ = count;
}

ReceiveBatch::~ReceiveBatch() = default;

const std::uint8_t* ReceiveBatch::data(std::size_t i) const { return room_->bytes.get() + i * room_->datagramSize; }
std::size_t ReceiveBatch::size(std::size_t i) const { return room_->sizes[i]; }
const Endpoint& ReceiveBatch::from(std::size_t i) const { return room_->senders[i]; }
bool ReceiveBatch::truncated(std::size_t i) const { return room_->cut[i]; }

long receiveMany(SocketHandle handle, ReceiveBatch& batch) {
    if (batch.capacity_ == 0) return 0;
    ReceiveBatch::Room& r = *batch.room_;
    const Native socket = platform::native(handle);
#ifdef __linux__
    // One call for every datagram that waits, up to the batch's capacity:
    // with many requests in flight, replies come in bursts, and each system
    // call saved is a good part of a reply's cost.
    for (std::size_t i = 0; i < batch.capacity_; ++i) {
        r.parts[i].iov_base = r.bytes.get() + i * r.datagramSize;
        r.parts[i].iov_len = r.datagramSize;
        std::memset(&r.headers[i], 0, sizeof r.headers[i]);
        r.headers[i].msg_hdr.msg_iov = &r.parts[i];
        r.headers[i].msg_hdr.msg_iovlen = 1;
        r.headers[i].msg_hdr.msg_name = &r.addresses[i];
        r.headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
    }
    const int count =
        ::recvmmsg(socket, r.headers.get(), static_cast<unsigned>(batch.capacity_), MSG_DONTWAIT, nullptr);
    if (count < 0) return platform::isWouldBlock(platform::errorCode()) ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        r.sizes[at] = r.headers[at].msg_len;
        r.cut[at] = (r.headers[at].msg_hdr.msg_flags & MSG_TRUNC) != 0;
        r.senders[at] = fromSocketAddress(r.addresses[at]);
    }
    return count;
#else
    std::size_t count = 0;
    while (count < batch.capacity_) {
        sockaddr_storage from;
        std::memset(&from, 0, sizeof from);
        const long received =
            platform::receiveFrom(socket, r.bytes.get() + count * r.datagramSize, r.datagramSize, &from);
        if (received < 0) {
            const int error = platform::errorCode();
            if (platform::isWouldBlock(error)) break;
            if (error != platform::tooLongError()) return count > 0 ? static_cast<long>(count) : -1;
            r.cut[count] = true;
            r.sizes[count] = 0;
        } else {
            r.cut[count] = false;
            r.sizes[count] = static_cast<std::size_t>(received);
        }
        r.senders[count] = fromSocketAddress(from);
        ++count;
    }
    return static_cast<long>(count);
#endif
}

std::size_t sendMany(SocketHandle handle, const Outgoing* datagrams, std::size_t count) {
    const Native socket = platform::native(handle);
    std::size_t sent = 0;
#ifdef __linux__
    // Up to this many datagrams go out in one call.
    constexpr std::size_t kChunk = 64;
    mmsghdr headers[kChunk];
    iovec parts[kChunk];
    sockaddr_storage addresses[kChunk];
    while (sent < count) {
        const std::size_t chunk = count - sent < kChunk ? count - sent : kChunk;
        for (std::size_t i = 0; i < chunk; ++i) {
            const Outgoing& d = datagrams[sent + i];
            parts[i].iov_base = const_cast<std::uint8_t*>(d.bytes);
            parts[i].iov_len = d.size;
            std::memset(&headers[i], 0, sizeof headers[i]);
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &addresses[i];
            headers[i].msg_hdr.msg_namelen = toSocketAddress(d.to, addresses[i]);
        }
        // A call that sends only some returns their count without a reason
        // for the next one; the next call starts with that one, and its
        // failure sets the error that the caller reads.
        const int done = ::sendmmsg(socket, headers, static_cast<unsigned>(chunk), MSG_DONTWAIT);
        if (done <= 0) break;
        sent += static_cast<std::size_t>(done);
    }
#else
    for (; sent < count; ++sent) {
        const Outgoing& d = datagrams[sent];
        if (sendTo(handle, d.bytes, d.size, d.to) < 0) break;
    }
    static_cast<void>(socket);
#endif
    return sent;
}

}  // namespace sockets
}  // namespace quillow
