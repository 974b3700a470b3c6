// SPDX-License-Identifier: MIT
// UdpTransport over real UDP sockets on 127.0.0.1, against a peer socket of
// the test's own on a port of the system's choosing.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "message/message.h"
#include "sockets/sockets.h"
#include "support/bytes.h"
#include "support/messages.h"
#include "support/peer.h"
#include "support/wire.h"
#include "transport/udp_transport.h"
#include "values/oid.h"

namespace quillow {
namespace {

using test::Bytes;
using test::hex;
using test::toHex;

#ifdef _WIN32
constexpr int kTooLongError = WSAEMSGSIZE;
#else
constexpr int kTooLongError = EMSGSIZE;
#endif

using test::Peer;
using test::PeerAddress;
namespace w = wire;

// A response with request-id 123 binding sysDescr.0 to a string of `count`
// 'x' bytes.
Bytes responseWithText(std::size_t count) {
    // Version 0, community "harbour", tag 0xA2 and error status and index 0. Once every length
    // needs the two-byte long form, the framing is 4+3+9+4+3+3+3+4+4+10+4 = 51 bytes around the
    // text, so a 4045-byte text gives a 4096-byte datagram.
    return w::message(0, "harbour", 0xA2, w::basicHeader(123, 0, 0),
                      {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), w::octets(std::string(count, 'x')))});
}

// Takes the left operand by value and appends to that copy, so a datagram can be extended with
// trailing bytes in one expression.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A response of exactly `size` bytes (from 300 up), its string as long as
// that allows.
Bytes responseOfSize(std::size_t size) {
    // The EXPECT_EQ checks the 51-byte framing arithmetic for the requested size; for example,
    // 4095 gives a text of 4044 'x' bytes.
    const Bytes bytes = responseWithText(size - 51);
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

// version 0, community "harbour", GetResponse, request-id 123, sysUpTime.0 =
// TimeTicks 100.
const char* const kShortResponse =
    "30 28 02 01 00 04 07 68 61 72 62 6F 75 72 A2 1A 02 01 7B 02 01 00 02 01 00"
    " 30 0F 30 0D 06 08 2B 06 01 02 01 01 03 00 43 01 64";

// version 0, community "harbour", GetRequest, request-id 123, sysDescr.0 =
// NULL: what the tool sends.
const char* const kRequest =
    "30 27 02 01 00 04 07 68 61 72 62 6F 75 72 A0 19 02 01 7B 02 01 00 02 01 00"
    " 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00";

// Encodes to the same 41 bytes as kRequest: an outer length of 0x27 (39) plus the two header
// bytes.
std::unique_ptr<SnmpMessage> makeRequest() { return test::makeToolRequest("harbour", 123, "1.3.6.1.2.1.1.1.0"); }

// Uses the steady clock so that wall-clock adjustments during a test cannot distort the timing
// bounds.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Brackets every test with sockets::startup and sockets::cleanup. The ASSERT stops the test when
// startup fails.
class SocketsStarted : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sockets::startup(), 0); }
    void TearDown() override { sockets::cleanup(); }
};

using UdpTransportSetup = SocketsStarted;

TEST_F(UdpTransportSetup, TakesADottedAddressAsItIs) {
    UdpTransport transport(161, "192.168.2.1");
    EXPECT_TRUE(transport.isReady());
    EXPECT_EQ(transport.getLastError(), 0);
    // Copying the raw address into bytes shows its order in memory: C0 A8 02 01 is network order
    // for 192.168.2.1.
    const std::uint32_t address = transport.getRemoteAddress();
    Bytes bytes(4);
    std::memcpy(bytes.data(), &address, 4);
    EXPECT_EQ(toHex(bytes), "C0 A8 02 01");
    EXPECT_STREQ(transport.getHostName(), "192.168.2.1");
    EXPECT_EQ(transport.getPort(), 161);
    // The defaults before any setter or receive: a 5-second timeout, a 4096-byte buffer and no
    // received length.
    EXPECT_EQ(transport.getTimeout(), 5u);
    EXPECT_EQ(transport.getBufferSize(), 4096u);
    EXPECT_EQ(transport.getReceivedLength(), 0);
}

TEST_F(UdpTransportSetup, TakesTheAllOnesAddressThroughNameResolution) {
    // The address parser cannot tell this text from a failure; resolving it
    // gives the address all the same.
    UdpTransport transport(161, "255.255.255.255");
    EXPECT_TRUE(transport.isReady());
    // All-ones reads the same in either byte order, so this check says nothing about byte order.
    EXPECT_EQ(transport.getRemoteAddress(), 0xFFFFFFFFu);
}

// Host texts that give no address: the transport is not ready, sends
// nothing, and never waits, even with a long timeout.
TEST_F(UdpTransportSetup, HostTextsThatGiveNoAddressNeverSendOrWait) {
    // A 64-character label is one over the DNS limit of 63 octets, and .invalid is a reserved
    // name, so neither text can resolve.
    const std::string overlongLabel = std::string(64, 'q') + ".invalid";
    const char* const hosts[] = {"", overlongLabel.c_str()};
    for (const char* host : hosts) {
        SCOPED_TRACE(std::string("host '") + host + "'");
        UdpTransport transport(161, host);
        EXPECT_FALSE(transport.isReady());
        EXPECT_NE(transport.getLastError(), 0);
        const std::unique_ptr<SnmpMessage> request = makeRequest();
        EXPECT_EQ(transport.send(*request), 0);
        // With a 60-second timeout, the 20-second bound below shows that receive returns without
        // waiting at all.
        transport.setTimeout(60);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(transport.receive(), nullptr);
        EXPECT_LT(secondsSince(start), 20.0);
    }
    // An empty host text gives a null host name, not an empty string.
    UdpTransport empty(161, "");
    EXPECT_EQ(empty.getHostName(), nullptr);
}

TEST_F(UdpTransportSetup, ANullHostTextCountsAsEmpty) {
    UdpTransport transport(161, nullptr);
    EXPECT_FALSE(transport.isReady());
    EXPECT_EQ(transport.getHostName(), nullptr);
}

// A transport aimed at the peer, which has taken the transport's request so
// that it knows where to answer.
class UdpTransportExchange : public SocketsStarted {
protected:
    // The peer is made first so that its port is known. The request is sent and taken here so that
    // the peer learns the transport's own system-chosen address to answer.
    void SetUp() override {
        SocketsStarted::SetUp();
        peer_.reset(new Peer());
        ASSERT_NE(peer_->port(), 0);
        transport_.reset(new UdpTransport(peer_->port(), "127.0.0.1"));
        ASSERT_TRUE(transport_->isReady());
        request_ = makeRequest();
        // 41 is the size of kRequest.
        ASSERT_EQ(transport_->send(*request_), 41);
        ASSERT_TRUE(peer_->receive(sent_, transportAddress_, 10)) << "the request did not arrive";
    }
    void TearDown() override {
        // The transport and the peer close their sockets before sockets::cleanup runs in the base
        // TearDown.
        transport_.reset();
        peer_.reset();
        SocketsStarted::TearDown();
    }

    void answer(const Bytes& datagram) { ASSERT_TRUE(peer_->sendTo(transportAddress_, datagram)); }

    std::unique_ptr<Peer> peer_;
    std::unique_ptr<UdpTransport> transport_;
    std::unique_ptr<SnmpMessage> request_;
    Bytes sent_;
    PeerAddress transportAddress_;
};

TEST_F(UdpTransportExchange, SendsExactlyTheEncodedBytesAsOneDatagram) {
    EXPECT_EQ(toHex(sent_), toHex(hex(kRequest)));
    EXPECT_EQ(toHex(sent_), toHex(test::encodeExactly(*request_)));
    EXPECT_EQ(transportAddress_.address, 0x7F000001u);
}

TEST_F(UdpTransportExchange, ReceivesAndDecodesTheReply) {
    answer(hex(kShortResponse));
    const std::unique_ptr<SnmpMessage> reply = transport_->receive();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->getRequestId(), 123);
    EXPECT_EQ(reply->getErrorStatus(), 0);
    EXPECT_STREQ(reply->getOidText(1), "1.3.6.1.2.1.1.3.0");
    EXPECT_STREQ(reply->getValueText(1), "100");
    // 42 is kShortResponse's outer length of 0x28 plus its two header bytes. Index 1 is the first
    // binding.
    EXPECT_EQ(transport_->getReceivedLength(), 42);
}

// A datagram that fills the buffer is taken whole, trailing bytes after the
// message included; one byte more and it is no reply at all, even when the
// part that fits is a whole message.
TEST_F(UdpTransportExchange, TakesDatagramsUpToTheBufferSizeWhole) {
    struct Case {
        const char* name;
        Bytes datagram;
        std::size_t textLength;
    };
    // The second case fills the buffer with a whole 4095-byte message and one trailing zero. The
    // decoder takes the message and ignores the extra byte.
    const Case cases[] = {
        {"a 4096-byte message", responseOfSize(4096), 4045},
        {"a 4095-byte message and one byte more", responseOfSize(4095) + Bytes{0x00}, 4044},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.datagram);
        const std::unique_ptr<SnmpMessage> reply = transport_->receive();
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(std::string(reply->getValueText(1)), std::string(c.textLength, 'x'));
        ASSERT_EQ(transport_->getReceivedLength(), 4096);
        EXPECT_EQ(Bytes(transport_->getBuffer(), transport_->getBuffer() + 4096), c.datagram);
    }
}

TEST_F(UdpTransportExchange, ADatagramLongerThanTheBufferIsNoReply) {
    const Bytes first = hex(kShortResponse);
    answer(first);
    ASSERT_NE(transport_->receive(), nullptr);

    // The datagram is 4097 bytes, one more than the buffer, so the read fails with the
    // message-size error and the received length is reset to 0.
    answer(responseOfSize(4096) + Bytes{0x00});
    EXPECT_EQ(transport_->receive(), nullptr);
    EXPECT_EQ(transport_->getReceivedLength(), 0);
    EXPECT_EQ(transport_->getLastError(), kTooLongError);
    // A failed read leaves the buffer as the last datagram left it.
    Bytes expected = first;
    // Past the 42 bytes of the first reply the buffer still holds zeros.
    expected.resize(4096, 0x00);
    EXPECT_EQ(Bytes(transport_->getBuffer(), transport_->getBuffer() + 4096), expected);
}

TEST_F(UdpTransportExchange, AnEmptyDatagramIsNoReplyAndTheNextOneIsRead) {
    answer(Bytes{});
    EXPECT_EQ(transport_->receive(), nullptr);
    EXPECT_EQ(transport_->getReceivedLength(), 0);
    answer(hex(kShortResponse));
    EXPECT_NE(transport_->receive(), nullptr);
}

TEST_F(UdpTransportExchange, ADatagramTheDecoderRefusesIsNoReplyButKeepsItsLength) {
    const Bytes whole = hex(kShortResponse);
    Bytes longerThanArrived = whole;
    // Byte 1 is the outer length. Changing it from 0x28 to 43 claims one byte more than arrived,
    // while the second case keeps the length and drops the final byte. Either way the decoder
    // refuses the datagram, but the bytes and their count stay readable.
    longerThanArrived[1] = static_cast<std::uint8_t>(whole.size() + 1);
    const Bytes lastByteMissing(whole.begin(), whole.end() - 1);
    for (const Bytes& refused : {longerThanArrived, lastByteMissing}) {
        SCOPED_TRACE(toHex(refused));
        answer(refused);
        EXPECT_EQ(transport_->receive(), nullptr);
        EXPECT_EQ(transport_->getReceivedLength(), static_cast<std::int32_t>(refused.size()));
        EXPECT_EQ(Bytes(transport_->getBuffer(), transport_->getBuffer() + refused.size()), refused);
    }
}

TEST_F(UdpTransportExchange, TakesAReplyFromAnotherPort) {
    Peer stranger;
    // Each Peer binds its own system-chosen port, so this reply comes from a source other than the
    // one the request went to.
    ASSERT_NE(stranger.port(), peer_->port());
    ASSERT_TRUE(stranger.sendTo(transportAddress_, hex(kShortResponse)));
    const std::unique_ptr<SnmpMessage> reply = transport_->receive();
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply->getValueText(1), "100");
}

TEST_F(UdpTransportExchange, ASecondReceiveWaitsAgainAndTheFirstReplyStaysValid) {
    answer(hex(kShortResponse));
    // With one second to wait, the second receive must time out. The 0.9 bound leaves room for
    // timer granularity, and the first reply stays readable after the buffer is reset.
    transport_->setTimeout(1);
    const std::unique_ptr<SnmpMessage> first = transport_->receive();
    ASSERT_NE(first, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport_->receive(), nullptr);
    EXPECT_GE(secondsSince(start), 0.9);
    EXPECT_EQ(transport_->getReceivedLength(), 0);
    EXPECT_STREQ(first->getCommunity(), "harbour");
    EXPECT_STREQ(first->getValueText(1), "100");
}

TEST_F(UdpTransportExchange, TimeoutZeroWaitsUntilADatagramArrives) {
    transport_->setTimeout(0);
    // The thread answers after 2 seconds. With timeout 0 the receive must block until then, hence
    // the 1.5-second lower bound.
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        answer(hex(kShortResponse));
    });
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<SnmpMessage> reply = transport_->receive();
    const double waited = secondsSince(start);
    // The join comes before the ASSERT, so an early return cannot destroy a joinable thread, which
    // would call std::terminate.
    late.join();
    ASSERT_NE(reply, nullptr);
    EXPECT_GE(waited, 1.5);
}

TEST_F(UdpTransportExchange, SendReturnsZeroWhenThePlatformRefusesTheDatagram) {
    // A message far beyond what one UDP datagram can carry.
    std::unique_ptr<SnmpMessage> huge(new SnmpMessage(kTagGetRequest, 0));
    // A 70000-byte community alone exceeds the largest payload an IPv4 UDP datagram can carry
    // (65507 bytes), so the platform's send fails. send then reports 0 bytes and records the
    // error.
    huge->setCommunity(std::string(70000, 'c').c_str());
    EXPECT_EQ(transport_->send(*huge), 0);
    EXPECT_NE(transport_->getLastError(), 0);
}

}  // namespace
}  // namespace quillow
