// SPDX-License-Identifier: MIT
// The socket layer and the transport over Winsock, run as a Windows program.
// The peer in these tests is a plain Winsock socket on 127.0.0.1.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "message/message.h"
#include "sockets/sockets.h"
#include "support/messages.h"
#include "support/peer.h"
#include "transport/udp_transport.h"
#include "values/oid.h"

namespace quillow {
namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds; the waits below allow some slack against their limit, for
// example at least 900 ms for a one-second limit.
long millisecondsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

using test::Peer;
using test::PeerAddress;

// Every test that uses this fixture starts Winsock before it runs and cleans it up after. The
// startup test below does not use it, because it must see the layer before startup and after
// cleanup.
class WinsockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sockets::startup(), 0); }
    void TearDown() override { sockets::cleanup(); }
};

// The address that the layer's socket is bound to, seen from the peer: the
// loopback address and the port the system chose.
PeerAddress boundAddress(sockets::SocketHandle handle) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    // getsockname takes the length in and out as an int, and fills in the port the system chose
    // for the bound socket.
    int length = sizeof address;
    ::getsockname(static_cast<SOCKET>(handle), reinterpret_cast<sockaddr*>(&address), &length);
    PeerAddress loopback;
    loopback.address = 0x7F000001u;
    loopback.port = ntohs(address.sin_port);
    return loopback;
}

// Opening a socket fails with WSANOTINITIALISED both before startup and again after cleanup, so a
// cleanup undoes its startup.
TEST(WinsockStartup, NoSocketBeforeStartupOrAfterCleanup) {
    EXPECT_EQ(sockets::openUdpSocket(), sockets::kInvalidSocket);
    EXPECT_EQ(sockets::lastError(), WSANOTINITIALISED);

    ASSERT_EQ(sockets::startup(), 0);
    const sockets::SocketHandle handle = sockets::openUdpSocket();
    EXPECT_NE(handle, sockets::kInvalidSocket);
    sockets::closeSocket(handle);
    sockets::cleanup();

    EXPECT_EQ(sockets::openUdpSocket(), sockets::kInvalidSocket);
    EXPECT_EQ(sockets::lastError(), WSANOTINITIALISED);
}

TEST_F(WinsockTest, BindRefusesTheInvalidHandle) {
    // Binding the invalid handle reports WSAENOTSOCK through lastError rather than crashing.
    EXPECT_FALSE(sockets::bindAnyPort(sockets::kInvalidSocket));
    EXPECT_EQ(sockets::lastError(), WSAENOTSOCK);
    sockets::closeSocket(sockets::kInvalidSocket);  // closing nothing is harmless
}

TEST_F(WinsockTest, AddressesAndByteOrder) {
    // The parsed address is kept in network order, so its first byte in memory is 192.
    const std::uint32_t address = sockets::parseAddress("192.168.2.1");
    std::uint8_t bytes[4];
    std::memcpy(bytes, &address, 4);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[1], 168);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_STREQ(sockets::addressToText(address), "192.168.2.1");
    // The broadcast address cannot be told apart from a failure: it gives kAddressNone, just as a
    // host name does.
    EXPECT_EQ(sockets::parseAddress("255.255.255.255"), sockets::kAddressNone);
    EXPECT_EQ(sockets::parseAddress("core-switch"), sockets::kAddressNone);

    // 0x00A1 is stored high byte first, giving the bytes 00 A1.
    const std::uint16_t port = sockets::hostToNetwork16(0x00A1);
    std::uint8_t portBytes[2];
    std::memcpy(portBytes, &port, 2);
    EXPECT_EQ(portBytes[0], 0x00);
    EXPECT_EQ(portBytes[1], 0xA1);
    EXPECT_EQ(sockets::hostToNetwork32(0x7F000001u), htonl(0x7F000001u));
}

TEST_F(WinsockTest, ResolvesOnlyNamesThatExist) {
    std::uint32_t address = 0;
    // resolveName answers 0 on success and gives the address in network order. A name under
    // .invalid gives a nonzero code.
    ASSERT_EQ(sockets::resolveName("localhost", address), 0);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));

    EXPECT_NE(sockets::resolveName("no-such-host.invalid", address), 0);
}

struct DatagramCase {
    std::size_t size;
    // The byte count received, or -1 for a refused datagram.
    long expected;  // what receiveDatagram answers
};

// A 4096-byte buffer, as the transport has: up to its size a datagram comes
// whole; longer ones are refused with Winsock's WSAEMSGSIZE rather than cut.
TEST_F(WinsockTest, ReceivesDatagramsWholeOrNotAtAll) {
    // 4096 fits the buffer exactly, while 4097 is one byte over and gives -1. The empty datagram
    // gives 0, which is distinct from the -1 of an error.
    const DatagramCase cases[] = {{0, 0}, {1, 1}, {4095, 4095}, {4096, 4096}, {4097, -1}, {9000, -1}};
    Peer peer;
    ASSERT_NE(peer.port(), 0);
    const sockets::SocketHandle handle = sockets::openUdpSocket();
    ASSERT_NE(handle, sockets::kInvalidSocket);
    ASSERT_TRUE(sockets::bindAnyPort(handle));
    const PeerAddress to = boundAddress(handle);

    for (const DatagramCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<std::uint8_t> sent(c.size);
        // The pattern i*7+1 wraps modulo 256, so a byte out of place shows up in the comparison.
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + 1);
        ASSERT_TRUE(peer.sendTo(to, sent));
        // The wait must report the datagram first, so that receiveDatagram does not block.
        ASSERT_EQ(sockets::waitReadable(handle, 5), 1);

        std::vector<std::uint8_t> buffer(4096, 0);
        const long received = sockets::receiveDatagram(handle, buffer.data(), buffer.size());
        EXPECT_EQ(received, c.expected);
        // On a refusal the buffer holds nothing to compare, only the error code.
        if (received < 0) {
            EXPECT_EQ(sockets::lastError(), WSAEMSGSIZE);
        } else {
            EXPECT_TRUE(std::equal(sent.begin(), sent.end(), buffer.begin()));
        }
        // Nothing of the datagram is left behind: the next read gets the
        // next datagram.
        ASSERT_TRUE(peer.sendTo(to, {0xAB}));
        ASSERT_EQ(sockets::waitReadable(handle, 5), 1);
        // Getting exactly the one byte 0xAB shows that the datagram that was too long was dropped,
        // not left queued.
        EXPECT_EQ(sockets::receiveDatagram(handle, buffer.data(), buffer.size()), 1);
        EXPECT_EQ(buffer[0], 0xAB);
    }
    sockets::closeSocket(handle);
}

TEST_F(WinsockTest, WaitEndsWithTheTimeLimitOrTheDatagram) {
    Peer peer;
    ASSERT_NE(peer.port(), 0);
    const sockets::SocketHandle handle = sockets::openUdpSocket();
    ASSERT_NE(handle, sockets::kInvalidSocket);
    ASSERT_TRUE(sockets::bindAnyPort(handle));

    const Clock::time_point start = Clock::now();
    // With nothing sent, a one-second wait ends with 0.
    EXPECT_EQ(sockets::waitReadable(handle, 1), 0);
    EXPECT_GE(millisecondsSince(start), 900);

    // A datagram already waiting ends every wait at once, whatever its
    // limit, none (0) included.
    ASSERT_TRUE(peer.sendTo(boundAddress(handle), {0x30, 0x00}));
    // 0x7FFFFFFF is the largest limit that fits a signed 32-bit value. Every limit, including 0,
    // returns 1 at once when data is waiting.
    for (const std::uint32_t limit : {0u, 5u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(sockets::waitReadable(handle, limit), 1);
    }
    sockets::closeSocket(handle);
}

// The longest limits wait for a datagram that comes later, as a limit of
// some 68 years should, instead of ending at once or failing.
TEST_F(WinsockTest, LimitsBeyondALongStillWait) {
    Peer peer;
    ASSERT_NE(peer.port(), 0);
    // These limits do not fit a signed 32-bit value. Each limit gets a fresh socket, so no
    // datagram from the previous round is already waiting.
    for (const std::uint32_t limit : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(limit);
        const sockets::SocketHandle handle = sockets::openUdpSocket();
        ASSERT_NE(handle, sockets::kInvalidSocket);
        ASSERT_TRUE(sockets::bindAnyPort(handle));
        const PeerAddress to = boundAddress(handle);
        // The thread sends after 300 ms. The wait must then return 1 after at least 250 ms, which
        // shows it neither ended early nor failed. The join comes before the socket is closed.
        std::thread later([&peer, to] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            peer.sendTo(to, {0x30, 0x00});
        });
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(sockets::waitReadable(handle, limit), 1);
        EXPECT_GE(millisecondsSince(start), 250);
        later.join();
        sockets::closeSocket(handle);
    }
}

std::unique_ptr<SnmpMessage> getRequest() { return test::makeToolRequest("harbour", 123, "1.3.6.1.2.1.1.1.0"); }

TEST_F(WinsockTest, TransportKeepsWinsocksCodeForATooLongReply) {
    Peer peer;
    ASSERT_NE(peer.port(), 0);
    // The peer learns the transport's address from the source of the request it receives. It then
    // answers with 4097 bytes, one more than the transport's 4096-byte buffer.
    UdpTransport transport(peer.port(), "127.0.0.1");
    ASSERT_TRUE(transport.isReady());
    const std::unique_ptr<SnmpMessage> request = getRequest();
    ASSERT_EQ(transport.send(*request), static_cast<std::int32_t>(request->encodedSize()));
    PeerAddress from;
    std::vector<std::uint8_t> sent;
    ASSERT_TRUE(peer.receive(sent, from, 5));

    ASSERT_TRUE(peer.sendTo(from, std::vector<std::uint8_t>(4097, 0x30)));
    EXPECT_EQ(transport.receive(), nullptr);
    // A refused reply gives no message and a received length of 0, and it keeps Winsock's own
    // code.
    EXPECT_EQ(transport.getReceivedLength(), 0);
    EXPECT_EQ(transport.getLastError(), WSAEMSGSIZE);
}

TEST_F(WinsockTest, TransportGivesUpAfterItsTimeout) {
    Peer peer;
    ASSERT_NE(peer.port(), 0);
    UdpTransport transport(peer.port(), "127.0.0.1");
    ASSERT_TRUE(transport.isReady());
    // With a one-second timeout and no reply, receive gives up after about a second. A last error
    // of 0 tells this timeout apart from a socket failure.
    transport.setTimeout(1);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(transport.receive(), nullptr);
    EXPECT_GE(millisecondsSince(start), 900);
    EXPECT_EQ(transport.getLastError(), 0);
}

TEST_F(WinsockTest, TransportForAHostThatDoesNotResolveIsNeverReady) {
    UdpTransport transport(161, "no-such-host.invalid");
    EXPECT_FALSE(transport.isReady());
    EXPECT_NE(transport.getLastError(), 0);
    const std::unique_ptr<SnmpMessage> request = getRequest();
    // When the host does not resolve, send writes nothing and receive returns at once instead of
    // waiting.
    EXPECT_EQ(transport.send(*request), 0);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(transport.receive(), nullptr);
    EXPECT_LT(millisecondsSince(start), 2500);
}

}  // namespace
}  // namespace quillow
