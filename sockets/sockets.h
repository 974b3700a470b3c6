// SPDX-License-Identifier: MIT
// The socket layer: the few socket operations Quillow needs, over POSIX
// sockets or Winsock, chosen at compile time. This is the only code that
// includes a platform header; addresses cross it as plain numbers and bytes.
//
// Two sets of operations live here. The first serves the one-request
// transport and the quillow tool: IPv4 only, blocking, whole seconds. The
// second serves the client engine: IPv4 and IPv6 endpoints, non-blocking
// sockets, the sender of each datagram, a wait on several sockets in
// milliseconds, and batches of datagrams where the platform has calls for
// them.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillow {
namespace sockets {

// Wide enough for a Winsock SOCKET and a POSIX descriptor alike.
using SocketHandle = std::uintptr_t;
constexpr SocketHandle kInvalidSocket = ~static_cast<SocketHandle>(0);

// What the address parser answers for a text that is not a dotted address.
constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

// Starts the platform's sockets (Winsock asks for version 1.1); on POSIX it
// does nothing. Returns 0 on success or the platform's error code.
QUILLOW_API int startup();
// Undoes startup; on POSIX it does nothing.
QUILLOW_API void cleanup();

// The platform's code for the most recent failed socket call: errno on POSIX,
// WSAGetLastError() on Windows.
QUILLOW_API int lastError();
// The code that stands for "host not found", for a host text that is
// refused before any lookup.
QUILLOW_API int hostNotFoundError();

// --- IPv4, blocking: the transport of the quillow tool -----------------------

// A UDP socket, or kInvalidSocket (see lastError).
QUILLOW_API SocketHandle openUdpSocket();
// Binds to every local address and a port of the system's choosing.
QUILLOW_API bool bindAnyPort(SocketHandle handle);
QUILLOW_API void closeSocket(SocketHandle handle);

// The dotted-decimal text as an address in network byte order, or
// kAddressNone.
QUILLOW_API std::uint32_t parseAddress(const char* text);
// Looks the name up and gives its first IPv4 address in network byte order.
// Returns 0 on success or the resolver's error code; only an IPv4 answer
// counts as success.
QUILLOW_API int resolveName(const char* name, std::uint32_t& address);
// The dotted-decimal text of an address in network byte order. The text
// lives in a buffer of the sockets library that the next call overwrites.
QUILLOW_API const char* addressToText(std::uint32_t address);

QUILLOW_API std::uint16_t hostToNetwork16(std::uint16_t value);
QUILLOW_API std::uint32_t hostToNetwork32(std::uint32_t value);

// Sends one datagram to the address and port (both in network byte order).
// Returns the byte count sent, or a negative number on failure.
QUILLOW_API long sendDatagram(SocketHandle handle, const std::uint8_t* bytes, std::size_t size, std::uint32_t address,
                              std::uint16_t port);

// Waits until the socket can be read: 1 when it can, 0 when the time ran out,
// negative on failure. A timeout of 0 waits without limit.
QUILLOW_API int waitReadable(SocketHandle handle, std::uint32_t timeoutSeconds);

// Reads one datagram into the buffer. Returns its size, or a negative number
// on failure. A datagram longer than the buffer is a failure on every
// platform (Winsock's WSAEMSGSIZE, EMSGSIZE on POSIX), never a silent part.
QUILLOW_API long receiveDatagram(SocketHandle handle, std::uint8_t* buffer, std::size_t size);

// --- IPv4 and IPv6, non-blocking: the client engine ---------------------------

enum class Family : std::uint8_t { None, IPv4, IPv6 };

// An IP address and a UDP port. The address is in network byte order (an
// IPv4 address in its first four bytes); the port in host byte order.
struct Endpoint {
    Family family = Family::None;
    std::uint8_t address[16] = {};
    std::uint16_t port = 0;
    // The IPv6 scope (interface) of a link-local address; 0 otherwise.
    std::uint32_t scope = 0;
};
QUILLOW_API bool operator==(const Endpoint& a, const Endpoint& b);
inline bool operator!=(const Endpoint& a, const Endpoint& b) { return !(a == b); }

// Resolves a host text to one endpoint with the given port: a numeric IPv4
// or IPv6 address is taken as it is, anything else is looked up by the
// system's resolver, whose first answer (in the system's order of
// preference) is taken. With a family of None the resolver is asked for both
// families; with IPv4 or IPv6, for that family alone, and a numeric address
// of the other family is refused. An IPv4-mapped IPv6 address
// (::ffff:192.0.2.7), asked for as IPv6 or without a family, gives the IPv4
// endpoint it holds: it is sent to and answered over IPv4.
// Returns 0 on success or the resolver's error code (hostNotFoundError()
// when the text names no address of the family). The lookup of a name
// blocks the caller.
QUILLOW_API int resolve(const char* host, std::uint16_t port, Family family, Endpoint& endpoint);
// The same with a family of None.
QUILLOW_API int resolve(const char* host, std::uint16_t port, Endpoint& endpoint);

// The numeric text of an endpoint's address (no port): dotted for IPv4,
// colon-separated for IPv6.
QUILLOW_API bool addressText(const Endpoint& endpoint, char* text, std::size_t size);

// A UDP socket of the family, non-blocking and bound to every local address
// and a port of the system's choosing, with a receive buffer as large as the
// system allows up to the size asked for; kInvalidSocket on failure (see
// lastError). Never the descriptor of standard input, output or error, even
// when the caller closed one of them.
QUILLOW_API SocketHandle openEndpointSocket(Family family, std::size_t receiveBufferBytes);

// A UDP socket as openEndpointSocket makes it, bound to the given local
// address and port instead (an address of all zeros: every local address of
// its family); an IPv6 one takes IPv6 only. kInvalidSocket on failure, the
// reason (an address in use, one that is not local, a port that needs
// privileges) in lastError.
QUILLOW_API SocketHandle openListeningSocket(const Endpoint& local, std::size_t receiveBufferBytes);
// The address and port the socket is bound to.
QUILLOW_API bool localEndpoint(SocketHandle handle, Endpoint& endpoint);
// The receive buffer the system granted the socket, as it reports it (Linux
// reports twice what it was asked for, the other half being its own
// bookkeeping); 0 when it cannot tell.
QUILLOW_API std::size_t receiveBufferSize(SocketHandle handle);

// Sends one datagram without blocking. Returns the byte count sent, or a
// negative number on failure; wouldBlock() then tells whether the socket
// only had no room at the moment.
QUILLOW_API long sendTo(SocketHandle handle, const std::uint8_t* bytes, std::size_t size, const Endpoint& to);
// Whether the most recent failure was the non-blocking "try again".
QUILLOW_API bool wouldBlock();

// Waits until one of the sockets can be read, at most timeoutMs
// milliseconds (a negative limit waits without one). Sets readable[i] for
// each socket that can. Returns the count of such sockets, 0 when the time
// ran out, negative on failure.
QUILLOW_API int waitAny(const SocketHandle* handles, std::size_t count, int timeoutMs, bool* readable);

// Room for several received datagrams at once, each with its sender: where
// the platform has a call that takes several datagrams (recvmmsg on Linux)
// one call fills it; elsewhere a loop of single reads does.
class QUILLOW_API ReceiveBatch {
public:
    // `count` datagrams of up to `datagramSize` bytes each. capacity() is 0
    // when the room could not be allocated.
    ReceiveBatch(std::size_t count, std::size_t datagramSize);
    ~ReceiveBatch();
    ReceiveBatch(const ReceiveBatch&) = delete;
    ReceiveBatch& operator=(const ReceiveBatch&) = delete;

    std::size_t capacity() const { return capacity_; }
    // The i-th datagram of the last receive: its bytes and size, its
    // sender, and whether it was longer than the room for it (then its
    // bytes are not to be used).
    const std::uint8_t* data(std::size_t i) const;
    std::size_t size(std::size_t i) const;
    const Endpoint& from(std::size_t i) const;
    bool truncated(std::size_t i) const;

private:
    friend QUILLOW_API long receiveMany(SocketHandle handle, ReceiveBatch& batch);
    struct Room;
    std::unique_ptr<Room> room_;
    std::size_t capacity_ = 0;
};

// Reads the datagrams that wait on a non-blocking socket, as many as the
// batch holds, without blocking. Returns how many were read (0 when none
// waits), or a negative number on failure.
QUILLOW_API long receiveMany(SocketHandle handle, ReceiveBatch& batch);

// One datagram to send.
struct Outgoing {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    Endpoint to;
};
// Sends the datagrams in order without blocking, several in one call where
// the platform can (sendmmsg on Linux). Returns how many went out; fewer
// than count when the socket had no room (wouldBlock) or a send failed.
QUILLOW_API std::size_t sendMany(SocketHandle handle, const Outgoing* datagrams, std::size_t count);

}  // namespace sockets
}  // namespace quillow
