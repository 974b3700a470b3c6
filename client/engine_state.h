// SPDX-License-Identifier: MIT
// The engine's insides, shared by the files that make it up: starting and
// sending requests (engine_send.cpp), reading replies (engine_replies.cpp)
// and the caller's calls (engine.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "../message/reply_reader.h"
#include "../message/v3.h"
#include "encoder.h"
#include "engine.h"
#include "flight.h"
#include "request_ids.h"
#include "socket_set.h"
#include "target.h"
#include "usm.h"

namespace quillow {
namespace client {

// A reply may be as long as a UDP datagram can be; a GetBulk reply often
// passes the 4,096 bytes that the one-request transport takes.
constexpr std::size_t kDatagramRoom = 65536;
// Datagrams read in one call where the platform can.
constexpr std::size_t kBatch = 32;
// Batches read from one socket in one perform(): datagrams that keep coming
// (a flood of them, from a stranger) must not hold off the deadlines, which
// are looked at after each batch and once more before perform() returns.
constexpr std::size_t kBatchesPerPerform = 8;
// The receive buffer asked of the system for each socket: replies to a full
// window arrive in bursts.
constexpr std::size_t kReceiveBuffer = std::size_t{4} << 20;
// A Get or GetNext goes out in requests of at most this many bytes, the UDP
// payload of one Ethernet frame, so that no request is cut into fragments
// and no agent is asked for a reply larger than it will send (net-snmp's
// snmpd answers nothing at all once its reply would pass 65,507 bytes). A
// single object that needs more goes out alone.
constexpr std::size_t kPartBytes = 1472;

struct QUILLOW_INTERNAL Engine::State {
    explicit State(const EngineOptions& options);
    ~State();

    // Requests: checked (engine_check.cpp), started, built and sent
    // (engine_send.cpp); a Get or GetNext in parts (engine_parts.cpp).
    void startQueued(Clock::time_point now);
    Status check(Flight& flight);
    Status checkIdentifiers(Flight& flight);
    bool rateAllows(Clock::time_point now);
    int msUntilToken() const;
    Status checkV3(const V3Settings& settings) const;
    void sendNext(std::uint32_t index);
    RequestShape shapeOf(const Flight& flight) const;
    void sendV3(std::uint32_t index, Clock::time_point now);
    void queueSend(std::uint32_t index);
    void flushSends(Clock::time_point now);
    void markSent(std::uint32_t index, Clock::time_point now);
    void expire(Clock::time_point now);
    int msUntilDeadline(Clock::time_point now);
    std::size_t partEnd(const Flight& flight, std::size_t begin) const;

    // Replies (engine_replies.cpp).
    void receiveAll(Clock::time_point& now);
    void handleDatagram(const std::uint8_t* bytes, std::size_t size, bool cut, const sockets::Endpoint& from);
    // The request a reply's request-id (read, and so known to be one) names,
    // if it is in flight and went to the address the reply came from;
    // otherwise false, and the datagram is counted by why.
    bool replyTo(bool idRead, std::int32_t id, const sockets::Endpoint& from, std::uint32_t& index);
    bool readSpans(ReplyReader& reader, bool namesMustBeOids);
    void handleReply(std::uint32_t index, const ReplyHeader& header);
    void handleObjects(std::uint32_t index, const ReplyHeader& header);
    void handleWalk(std::uint32_t index, const ReplyHeader& header);
    bool readObjectsOfPart(Flight& flight);
    bool readAskedNames(Flight& flight);

    // SNMPv3 replies (engine_v3.cpp).
    void handleV3Datagram(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from);
    void handleDiscovery(std::uint32_t index, const V3MessageView& view, Peer& peer);
    void handleV3Reply(std::uint32_t index, const std::uint8_t* bytes, std::size_t size, const V3MessageView& view,
                       Peer& peer);
    void handleReport(std::uint32_t index, const V3MessageView& view, const ScopedPduView& scoped, bool authenticated,
                      Peer& peer);
    void endDiscovery(Peer& peer, Status failure);

    // Completes the request in the slot with the status; its result waits
    // for next(). Allocates nothing.
    void complete(std::uint32_t index, Status status);
    void retireId(Flight& flight);

    EngineOptions options;
    Statistics stats;
    bool socketsStarted = false;
    RequestHandle nextHandle = 1;
    std::deque<std::pair<RequestHandle, Request>> queue;
    RequestTable table;
    RequestIds ids;
    Deadlines deadlines;
    SocketSet sockets;
    std::unique_ptr<sockets::ReceiveBatch> batch;
    RequestEncoder encoder;
    // A reply's bindings; kept between replies so that reading one
    // allocates nothing for them.
    std::vector<BindingSpan> spans;
    std::vector<BindingSpan> askedSpans;
    // SNMPv3: the encoded names asked (their ends in askedEnds), and the
    // identifiers they were made from when they are a whole request's.
    std::vector<std::uint8_t> askedNames;
    std::vector<std::size_t> askedEnds;
    std::vector<std::string> askedNamesOf;
    bool askedNamesValid = false;
    double tokens = 1;
    Clock::time_point tokensAt = Clock::now();
    // SNMPv3: the agents met and the users' keys; room for a request's
    // ScopedPDU while it is encrypted, and for a reply's once decrypted,
    // apart, since a walk's next step is encrypted while the bindings of the
    // reply before it are still being read.
    PeerTable peers;
    Keyring keyring;
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> plain;
    std::vector<std::string> wholeV3Oids;
    // The last target text and where it led: a caller that sends one agent
    // request after request has it read and resolved once.
    std::string lastTarget;
    sockets::Endpoint lastEndpoint;
};

}  // namespace client
}  // namespace quillow
