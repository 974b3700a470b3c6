// SPDX-License-Identifier: MIT
// The client engine: many SNMP requests in flight at once, driven by one
// thread, with no threads or callbacks of its own.
//
//     quillow::client::Engine engine;            // a window of 256 in flight
//     quillow::client::Request request;
//     request.target = "192.0.2.7";             // host, host:port, [v6], [v6]:port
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
// target. Anything else is dropped and counted in statistics(). Each request
// gets a request-id of its own, from a random start, unique among the
// requests in flight; a request that times out is sent again with the same
// request-id as often as its retries allow.
//
// A walk is one request to the engine: it sends GetNext (SNMPv1) or GetBulk
// (SNMPv2c) requests one after another and completes once, with every
// binding of the subtree in order.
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

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillow {
namespace client {

enum class Version : std::uint8_t { V1, V2c };

enum class Operation : std::uint8_t {
    Get,      // the objects named
    GetNext,  // the object after each one named
    GetBulk,  // SNMPv2c only: nonRepeaters, then maxRepetitions rows
    Set,      // the values given
    Walk,     // every object under the one identifier named
};

// The types of value a Set carries.
enum class ValueType : std::uint8_t {
    Integer,
    OctetString,
    ObjectIdentifier,
    IpAddress,
    Counter,
    Gauge,
    TimeTicks,
    Counter64
};

// One object to set: its identifier, its type, and its value as text: a
// decimal number (Integer: -2147483648 to 2147483647; Counter, Gauge,
// TimeTicks: 0 to 4294967295; Counter64: 0 to 18446744073709551615), the
// string's bytes, a dotted identifier, or a dotted IPv4 address.
struct SetValue {
    std::string oid;
    ValueType type = ValueType::OctetString;
    std::string value;
};

struct Request {
    // "host", "host:port", "[v6address]" or "[v6address]:port"; port 161
    // unless given.
    std::string target;
    Version version = Version::V2c;
    std::string community = "public";
    Operation operation = Operation::Get;
    // The identifiers, dotted: the objects of a Get, GetNext or GetBulk, the
    // root of a Walk (exactly one).
    std::vector<std::string> oids;
    // The objects of a Set.
    std::vector<SetValue> values;
    // GetBulk's, and each GetBulk step of an SNMPv2c walk (max-repetitions).
    std::int32_t nonRepeaters = 0;
    std::int32_t maxRepetitions = 10;
    // How long one attempt waits for its reply, and how many times a
    // request is sent again when none comes.
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 1;
    // The caller's own mark, handed back in the result.
    std::uint64_t userData = 0;
};

enum class Status : std::uint8_t {
    Ok,                // answered with error-status 0 (bindings may still be exceptions)
    AgentError,        // answered with a non-zero error-status: see errorStatus, errorIndex
    Timeout,           // no reply came after every retry
    Unresolved,        // the target's host did not resolve
    InvalidTarget,     // the target text is none of the forms above
    InvalidOid,        // an identifier text the library refuses, or none given
    InvalidValue,      // a Set value that does not fit its type
    InvalidRequest,    // GetBulk on SNMPv1, a walk with other than one root, ...
    InvalidTimeout,    // a timeout of 0
    InvalidWindow,     // the engine was made with a window of 0
    CommunityTooLong,  // a community over 255 bytes
    AgentLoop,         // a walk met an identifier that does not increase
    SendFailed,        // the platform refused the datagram, or no socket could be made
    OutOfMemory,       // a part of the request or of its result could not be allocated
};
// The status's name: "ok", "agentError", "timeout", "unresolved", ...
QUILLOW_API const char* statusName(Status status);

// The name of an SNMP error-status: "noError", "tooBig", "noSuchName",
// "badValue", "readOnly", "genErr", ..., "inconsistentName"; "error-N" for
// a number without a name.
QUILLOW_API std::string errorStatusName(std::int32_t errorStatus);

// The SNMPv2 exceptions that stand in a binding's value place.
enum class Exception : std::uint8_t { None, NoSuchObject, NoSuchInstance, EndOfMibView };
// "noSuchObject", "noSuchInstance", "endOfMibView"; "" for None.
QUILLOW_API const char* exceptionName(Exception exception);

struct Binding {
    std::string oid;
    // The library's type name ("Integer", "String", "OID", "IpAddress",
    // "Counter", "Gauge", "TimeTick", "Counter64", "Opaque"), with
    // "HexString" for a string whose text is its bytes in hexadecimal (see
    // displayTypeName).
    const char* typeName = "";
    // The value's text, exactly as the quillow tool prints it.
    std::string text;
    // The tag the value arrived with.
    std::uint8_t tag = 0;
    Exception exception = Exception::None;
};

using RequestHandle = std::uint64_t;

struct Result {
    RequestHandle handle = 0;
    std::uint64_t userData = 0;
    std::string target;
    Operation operation = Operation::Get;
    Status status = Status::Ok;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    // In the order the agent gave them; for a walk, every object in order
    // (also the ones read before a timeout or a loop ended it), less those
    // taken with Engine::takeBindings while it ran.
    std::vector<Binding> bindings;
};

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
    // decoder, without a version, or longer than 65535 bytes;
    // carrying another PDU than a Response.
    std::uint64_t droppedOtherSender = 0;
    std::uint64_t droppedOtherVersion = 0;
    std::uint64_t droppedUnknownRequestId = 0;
    std::uint64_t droppedLate = 0;
    std::uint64_t droppedUndecodable = 0;
    std::uint64_t droppedNotResponse = 0;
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
