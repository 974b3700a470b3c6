// SPDX-License-Identifier: MIT
// The client engine: many SNMP requests in flight at once, driven by one
// thread, with no threads or callbacks of its own.
//
//     quillow::client::Engine engine;            // a window of 256 in flight
//     quillow::client::Request request;
//     request.target = "192.0.2.7";             // host, host:port, [v6], [v6]:port, udp:..., udp6:...
//     request.oids = {"1.3.6.1.2.1.1.5.0"};
//     engine.add(request);
//     while (engine.perform(100) > 0 || engine.hasResult()) {
//         while (std::optional<quillow::client::Result> done = engine.next()) {
//             // done->status, done->bindings ...
//         }
//     }
//
// add() queues a request; perform() starts queued requests as the window
// (and an optional rate) allow, sends them, waits on its sockets for replies
// or the next deadline, and handles what arrived; next() hands over each
// completed request once, oldest first. Every request completes exactly
// once, with a Result that carries its status: bad input (a target that does
// not resolve, an identifier the library refuses, a timeout of 0, ...) is a
// result like any other, never an exception.
//
// Replies are matched strictly: a datagram is taken only when it comes from
// the address and port the request went to, is of the request's SNMP
// version, and carries the request-id of a request in flight to that
// target, each compared as it was encoded. Anything else is dropped and
// counted in statistics(), and is read no further than its header. Each
// request-id is drawn at random, unique among the requests in flight and the
// last 65,536 given out, so that one seen tells nothing of the others; a
// request that times out is sent again with the same request-id as often as
// its retries allow. A request ends by its deadline whatever arrives: one
// perform() reads a bounded number of datagrams and looks at the deadlines
// between them.
//
// A Get or GetNext of many objects goes out as several requests, one after
// another, each of as many objects as fit in 1,472 bytes (one Ethernet
// frame's UDP payload): agents answer a request they cannot answer whole
// with tooBig or not at all (net-snmp's snmpd stays silent once its reply
// would pass 65,507 bytes, which 600 objects of 100 bytes do). A request an
// agent answers with tooBig is split in two and sent again, down to one
// object. The result holds one binding for every object, in the order
// asked. A GetBulk and a Set always go out whole.
//
// A Get's reply must name, in each place, the object asked there; a binding
// that names another (or is no identifier) is the object's error
// (Exception::OtherObject), never an answer.
//
// A walk is one request to the engine: it sends GetNext (SNMPv1) or GetBulk
// (SNMPv2c, SNMPv3) requests one after another and completes once, with every
// binding of the subtree in order. An object that comes back as
// noSuchObject or noSuchInstance inside the subtree (which a conforming
// agent never sends to a GetNext) is kept with its exception and the walk
// goes on after it; endOfMibView ends it.
//
// SNMPv3 (Version::V3, Request::v3, which must be there): the user-based
// security model, with
// authentication (MD5, SHA-1, SHA-224 to SHA-512) and privacy (DES, AES,
// AES192, AES256, AES192C, AES256C; see security/protocols.h). The first
// request to meet an agent (by address and port) sends one discovery probe
// and learns the agent's engine ID, boots and time from its Report; any
// other request to the same agent meanwhile waits for it, so discovery
// costs one round trip per agent and no more. The agent's time is then
// advanced by the engine's own monotonic clock, and moved only by
// authenticated messages. Keys are derived once per pass phrase and
// localised once per engine ID. A reply is matched by its msgID and sender,
// and authenticated and decrypted before anything in it is believed: one
// whose MAC is wrong, that does not decrypt, or that comes at a lower level
// than its request is dropped and counted. Reports: an unknown engine ID,
// or a time outside the window (authenticated), sends the request once
// more with what the Report told; an unknown user name, an unsupported
// security level, a wrong digest and a decryption error each end the
// request with a status of its own, without a retry (an agent sends these
// unauthenticated, since it could not authenticate the request). An agent
// that decrypts with another privacy key than the request's reads nothing
// it can answer, and may stay silent: net-snmp's snmpd does, and the
// request then times out.
//
// Host names are resolved with the system's resolver when a request starts,
// which blocks the thread for as long as the lookup takes; numeric addresses
// cost nothing. Memory: the engine keeps, for each request in flight, its
// encoded datagram and a little state; a queued request is the Request given
// to add() and nothing more. A caller with more targets than it wants in
// memory at once (a million, say) adds them as room() allows, and the engine
// then holds only the window.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "request.h"
#include "result.h"

namespace quillow {
namespace client {

struct EngineOptions {
    // Requests in flight at most (for a walk, one step at a time).
    std::size_t window = 256;
    // New requests started per second at most; 0 sets no limit.
    double maxRequestsPerSecond = 0;
};

// What the engine did and what it dropped.
struct Statistics {
    std::uint64_t requestsAdded = 0;
    std::uint64_t requestsCompleted = 0;
    std::uint64_t datagramsSent = 0;  // retries and walk steps included
    std::uint64_t retries = 0;
    std::uint64_t timeouts = 0;  // requests completed as Timeout
    std::uint64_t datagramsReceived = 0;
    std::uint64_t repliesMatched = 0;
    // Datagrams dropped: from another address or port than the request's
    // target; of another SNMP version than the request's; with a request-id
    // of no request in flight; with the request-id of a request already
    // answered or timed out (a late reply, a duplicate); refused by the
    // decoder or malformed (a binding without an identifier for its name,
    // say), or longer than 65535 bytes; carrying another PDU than a
    // Response.
    std::uint64_t droppedOtherSender = 0;
    std::uint64_t droppedOtherVersion = 0;
    std::uint64_t droppedUnknownRequestId = 0;
    std::uint64_t droppedLate = 0;
    std::uint64_t droppedUndecodable = 0;
    std::uint64_t droppedNotResponse = 0;
    // SNMPv3: datagrams whose MAC is wrong, that do not decrypt, that come
    // at a lower security level than their request, or Reports that may not
    // act unauthenticated; and discovery probes sent.
    std::uint64_t droppedUnauthenticated = 0;
    std::uint64_t discoveries = 0;
};

class QUILLOW_API Engine {
public:
    explicit Engine(const EngineOptions& options = EngineOptions());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Queues the request and gives its handle (1, 2, 3, ...). Nothing is
    // checked or sent yet: a request that cannot be made completes as a
    // result with the reason. 0 only when not even the queue had room for
    // it (out of memory); no result follows then.
    RequestHandle add(Request request) noexcept;

    // How many more requests can be added before queued ones wait for the
    // window: window - (queued + in flight), or 0.
    std::size_t room() const noexcept;

    // Starts queued requests as the window and the rate allow, sends, then
    // waits at most waitMs milliseconds (a negative value: until something
    // happens) for replies or the next deadline, but not at all while a
    // completed result waits, and handles what arrived and what timed out.
    // Returns the number of requests not yet completed (queued or in
    // flight).
    std::size_t perform(int waitMs) noexcept;

    // The next completed request's result, oldest first; empty when none.
    std::optional<Result> next() noexcept;

    // Moves the bindings that the walk with this handle has read and not yet
    // handed over to the end of `into`, in order, so that a caller can show
    // a long walk as it goes; the walk's result then holds only the bindings
    // read after. Returns how many were moved: 0 also for a handle that is
    // not a walk started and not yet handed over by next(), and when `into`
    // could not grow (the bindings then stay with the walk). It looks
    // through the requests in flight, so it costs in proportion to the
    // window.
    std::size_t takeBindings(RequestHandle handle, std::vector<Binding>& into) noexcept;
    bool hasResult() const noexcept;

    // Requests queued or in flight.
    std::size_t running() const noexcept;
    const Statistics& statistics() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace client
}  // namespace quillow
