// SPDX-License-Identifier: MIT
// The security step of an SNMPv3 notification: the user-based security
// model (RFC 3414, 3.2) on the receiving side. A message is looked at in
// this order, and the first fault refuses it:
//
//   engine   an empty engine ID with noAuthNoPriv and the reportable flag
//            is a discovery probe; otherwise the engine ID must be the
//            receiver's own (informs, whose authoritative engine the
//            receiver is) or, for a message that asks for no reply (a
//            trap, sent under its sender's engine ID), one configured
//   user     a user of that name who serves that engine
//   level    exactly the user's level
//   digest   the MAC, with the user's key localised for that engine,
//            compared in constant time
//   time     within 150 s of the receiver's clock for its own engine. For
//            a sender's engine, whose time a receiver only learns from the
//            sender's own authentic traps (it cannot ask: a trap is never
//            answered), the first trap from a sender at an address sets
//            its clock, and later ones must not fall back: fewer boots, or
//            a time more than 150 s behind the clock as advanced since
//            (RFC 3414's rule for the engine that is not authoritative).
//            Refusing a sender whose time is not known would refuse every
//            first trap. A sender is its engine ID at its address, because
//            devices are shipped sharing one engine ID, each with its own
//            clock; the cost is that a recorded trap played back from an
//            address never seen before is taken once.
//   privacy  the ScopedPDU decrypted with the user's key for that engine;
//            plaintext that does not read as a ScopedPDU was made with
//            another key
//
// Nothing in a message but the engine ID, the user name and the flags is
// believed before its MAC is verified. A refusal that the sender waits for
// (the reportable flag, and a PDU that is not a trap as far as it can be
// read) is answered with the Report of its usmStats counter: without
// authentication, but for a message outside the time window, which the
// user's key authenticates so that the sender may believe the receiver's
// boots and time it carries.
//
// Keys are derived once per pass phrase and localised once per engine ID
// (security::KeyCache), and keyed once per user and engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../message/message.h"
#include "../message/report.h"
#include "../message/v3.h"
#include "../security/key_cache.h"
#include "../security/usm.h"
#include "../sockets/sockets.h"
#include "access.h"
#include "engine_state.h"

namespace quillow {
namespace trapd {

// The width of the time window, in seconds.
constexpr std::uint32_t kTimeWindowSeconds = 150;

enum class UsmVerdict : std::uint8_t {
    Ok,
    Discovery,
    UnknownEngine,
    UnknownUser,
    UnsupportedLevel,
    WrongDigest,
    NotInTimeWindow,
    DecryptionError,
    // msgData that is not a ScopedPDU, in the clear.
    Undecodable,
    // A key that could not be made for want of memory.
    NoMemory,
};

// A user's authentication and privacy, keyed for one engine.
struct UserKeys {
    security::Authenticator auth;
    security::Privacy priv;
};

// What the security step found: who sent the message, at which level, and
// its ScopedPDU (pointing into the datagram, or into the step's buffer of
// decrypted bytes until the next message).
struct UsmMessage {
    const User* user = nullptr;
    UserKeys* keys = nullptr;
    SecurityLevel level = SecurityLevel::NoAuthNoPriv;
    // Sent under the receiver's own engine ID.
    bool ownEngine = false;
    ScopedPduView scoped;
};

class Usm {
public:
    // The users are the access's, which must outlive this and not change.
    // Until setEngine, the engine is one for this run alone.
    explicit Usm(const Access& access);
    ~Usm();
    Usm(const Usm&) = delete;
    Usm& operator=(const Usm&) = delete;

    // The receiver's engine from now on. Every user's keys are made here,
    // for it and for the senders' engines configured, so that no datagram
    // waits for a key; the first status that is not Ok is returned.
    security::Status setEngine(const LocalEngine& engine);
    const LocalEngine& engine() const { return engine_; }

    // The security step over a datagram that decodeV3Message has read into
    // `view`. Throws std::bad_alloc when memory runs out.
    UsmVerdict open(const std::uint8_t* bytes, std::size_t size, const V3MessageView& view,
                    const sockets::Endpoint& from, std::int64_t monotonicMs, UsmMessage& out);

    // The Report that answers a refused message, into `out`: false when
    // none is to be sent.
    bool report(const V3MessageView& view, UsmVerdict verdict, const UsmMessage& opened, std::int64_t monotonicMs,
                std::vector<std::uint8_t>& out);

    // The Response to an inform that open() accepted: `response` holds its
    // PDU (a Response with the inform's request-id and bindings), sent
    // under the same user, level and context, authenticated and encrypted
    // as the inform was, with the receiver's engine ID, boots and time.
    bool respond(const V3MessageView& view, const UsmMessage& opened, const SnmpMessage& response,
                 std::int64_t monotonicMs, std::vector<std::uint8_t>& out);

    // What the keys cost: the derivations run, and the users keyed for an
    // engine. And the senders' clocks remembered.
    security::KeyCache::Counters keyDerivations() const { return cache_.counters(); }
    std::size_t keyedUsers() const { return keys_.size(); }
    std::size_t senderClocks() const { return clocks_.size(); }

private:
    // Keys are found by the user's place in the access and the engine ID's
    // bytes; a lookup compares the datagram's bytes without a copy.
    struct KeyId {
        std::size_t user;
        std::string engineId;
    };
    struct KeyView {
        std::size_t user;
        ByteSpan engineId;
    };
    struct KeyIdLess {
        using is_transparent = void;
        bool operator()(const KeyId& a, const KeyId& b) const;
        bool operator()(const KeyId& a, const KeyView& b) const;
        bool operator()(const KeyView& a, const KeyId& b) const;
    };
    // A sender's engine as this receiver knows it: the boots and time of its
    // latest authentic trap, and when that came.
    struct SenderClock {
        std::uint32_t boots = 0;
        std::uint32_t latestTime = 0;
        std::int64_t learnedMs = 0;
    };

    UserKeys* keysFor(const User& user, const ByteSpan& engineId, security::Status& status);
    security::Status derive(const User& user, const ByteSpan& engineId, UserKeys& keys);
    bool inTimeForSender(const V3MessageView& view, const sockets::Endpoint& from, std::int64_t monotonicMs);
    std::uint32_t counted(UsmVerdict verdict);

    const Access& access_;
    LocalEngine engine_;
    security::KeyCache cache_;
    std::map<KeyId, std::unique_ptr<UserKeys>, KeyIdLess> keys_;
    std::unordered_map<std::string, SenderClock> clocks_;
    std::vector<std::uint8_t> plain_;
    std::vector<std::uint8_t> scratch_;
    // The usmStats counters, whose values the Reports carry (Counter32).
    std::uint32_t stats_[7] = {};
};

}  // namespace trapd
}  // namespace quillow
