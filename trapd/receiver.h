// SPDX-License-Identifier: MIT
// The receive path of the notification receiver: its sockets, read in
// batches into a large receive buffer, and what happens to each datagram, in
// this order:
//
//   decode      the message, refused whole when it cannot be read whole;
//               the version is read first, so that an SNMPv3 message takes
//               a decoder of its own
//   secure      who the message speaks for (a Principal): for SNMPv1 and
//               SNMPv2c the community it carries; for SNMPv3 the user, once
//               the user-based security model has authenticated the message
//               and decrypted its ScopedPDU (usm.h), with this receiver the
//               authoritative engine of the informs it answers (its engine
//               ID and boots in a state file, engine_state.h); a discovery
//               probe and a refused message whose sender waits are answered
//               with a Report
//   authorise   that name against the configured access (an SNMPv3 user is
//               authorised by being configured at the level it came at)
//   acknowledge an inform, at once, with its Response
//   de-duplicate an inform already reported (same sender address and port,
//               request-id, and community, or user and context engine ID,
//               within the window)
//   describe    the notification as plain data, handed to the caller
//
// and every datagram is counted (see counters.h). Nothing here waits on
// what the caller does with a notification: that is the caller's to keep
// from blocking (the program puts it in a bounded queue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../sockets/sockets.h"
#include "access.h"
#include "counters.h"
#include "engine_state.h"
#include "notification.h"
#include "usm.h"

namespace quillow {
namespace trapd {

// The port notifications are sent to.
constexpr std::uint16_t kNotificationPort = 162;

struct ReceiverOptions {
    // Datagrams read in one call.
    std::size_t batchSize = 64;
    // Room for each: the largest UDP payload, so that none is ever cut.
    std::size_t datagramSize = 65535;
    // Asked of the system for each socket: at 50,000 small notifications a
    // second it holds well over a second of them while the reader is held
    // up. The system may grant less (Linux caps it at net.core.rmem_max).
    std::size_t receiveBufferBytes = 8u * 1024u * 1024u;
    // How long an inform is remembered, to report its retransmissions once.
    // Senders retry within seconds (1 to 5 s between tries, a handful of
    // tries), so 60 s outlasts every retry of a sender's one inform; a
    // sender that reuses a request-id within it for another inform to the
    // same receiver would have it taken for a retry.
    std::uint32_t duplicateWindowMs = 60000;
    // The most informs remembered at once; the oldest make room.
    std::size_t duplicateCapacity = 65536;
    // A source whose notifications are refused is logged at most once per
    // this interval.
    std::uint32_t refusalLogIntervalMs = 60000;
};

// Where an acknowledgement goes: normally the socket the inform came in on.
class Replier {
public:
    virtual ~Replier() = default;
    virtual bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& to) = 0;
};

// The times a datagram was read at: the calendar's, which is reported, and
// a monotonic one, which the windows are measured by.
struct Stamp {
    std::int64_t unixMs = 0;
    std::int64_t monotonicMs = 0;
};
Stamp now();

enum class Verdict : std::uint8_t {
    Accepted,
    NotAuthorised,
    Undecodable,
    Unsupported,
    Duplicate,
    NoMemory,
    // SNMPv3: a discovery probe answered, and the refusals of the
    // user-based security model (counters.h).
    Discovery,
    UnknownEngine,
    UnknownUser,
    UnsupportedLevel,
    WrongDigest,
    NotInTimeWindow,
    DecryptionError,
};

// The informs reported already, by sender, request-id and who sent them.
class DuplicateFilter {
public:
    DuplicateFilter(std::uint32_t windowMs, std::size_t capacity) : windowMs_(windowMs), capacity_(capacity) {}
    bool seen(const std::string& key, std::int64_t nowMs);
    // May throw std::bad_alloc.
    void remember(const std::string& key, std::int64_t nowMs);
    std::size_t size() const { return expiry_.size(); }

private:
    void expire(std::int64_t nowMs);
    std::uint32_t windowMs_;
    std::size_t capacity_;
    std::unordered_map<std::string, std::int64_t> expiry_;
    // In the order remembered, which is the order of expiry.
    std::deque<std::pair<std::int64_t, std::string>> order_;
};

// The key of an inform in the DuplicateFilter: the sender's address and
// port, the request-id, the security model, the community or user, and for
// SNMPv3 the context engine ID (the engine of the sender).
std::string informKey(const sockets::Endpoint& sender, std::int32_t requestId, SecurityModel model, const char* name,
                      std::size_t nameSize, const std::uint8_t* engineId = nullptr, std::size_t engineIdSize = 0);

// The address as numeric text; "?" for one that has none.
std::string endpointText(const sockets::Endpoint& endpoint);

class Receiver {
public:
    using Sink = std::function<void(Notification&)>;
    using Log = std::function<void(const std::string&)>;

    Receiver(const Access& access, Counters& counters, const ReceiverOptions& options = ReceiverOptions());
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Lines for standard error (a refused source, at most once per source
    // and interval); none without it.
    void setLog(Log log) { log_ = std::move(log); }

    // The receiver's SNMPv3 engine from now on, and every user's keys made
    // for it and for the senders' engines configured. Until it is called
    // the engine is one of this run's own, and keys are made when first
    // needed. False with the reason when a key cannot be made.
    bool setEngine(const LocalEngine& engine, std::string& error);
    const LocalEngine& engine() const;

    // Binds a socket to the endpoint. False with the platform's error code.
    bool listen(const sockets::Endpoint& local, int& error);
    std::size_t socketCount() const { return sockets_.size(); }
    sockets::SocketHandle socket(std::size_t i) const { return sockets_[i]; }
    // The port the socket was bound to (the system's choice for port 0).
    std::uint16_t boundPort(std::size_t i) const;
    // False when the batch's room could not be allocated.
    bool ready() const { return batch_.capacity() > 0; }

    // Waits at most timeoutMs (negative: without limit) for datagrams, then
    // reads and handles every one that waits, giving each accepted
    // notification to `sink`. Returns how many datagrams were read, or -1
    // when the wait failed.
    long poll(int timeoutMs, const Sink& sink);

    // One datagram, as poll handles it: `out` is filled when it is accepted.
    // Never throws.
    Verdict handle(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from, const Stamp& stamp,
                   Replier& replier, Notification& out);

    const Counters& counters() const { return counters_; }

private:
    Verdict handleMessage(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from,
                          const Stamp& stamp, Replier& replier, Notification& out);
    // An SNMPv3 message, from its decoding on (receiver_v3.cpp).
    Verdict handleV3(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from, const Stamp& stamp,
                     Replier& replier, Notification& out);
    bool acknowledgeV3(const V3MessageView& view, const UsmMessage& opened, SnmpMessage& inform,
                       std::int64_t monotonicMs, const sockets::Endpoint& from, Replier& replier);
    static Principal secure(const SnmpMessage& message, bool v1);
    // Logs a refusal, at most once per source and interval; `view` is the
    // SNMPv3 message's, whose user and engine the line names.
    void refused(const sockets::Endpoint& from, const Stamp& stamp, Verdict verdict,
                 const V3MessageView* view = nullptr);
    void logRefusal(const sockets::Endpoint& from, const Stamp& stamp, Verdict verdict, const V3MessageView* view);

    const Access& access_;
    Counters& counters_;
    ReceiverOptions options_;
    Log log_;
    std::vector<sockets::SocketHandle> sockets_;
    sockets::ReceiveBatch batch_;
    DuplicateFilter duplicates_;
    std::unordered_map<std::string, std::int64_t> lastRefusalLog_;
    std::vector<std::uint8_t> reply_;
    Notification scratch_;
    std::unique_ptr<Usm> usm_;
};

}  // namespace trapd
}  // namespace quillow
