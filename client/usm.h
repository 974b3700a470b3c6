// SPDX-License-Identifier: MIT
// What the engine knows of SNMPv3 agents: each agent's engine ID, boots and
// time (learned once by discovery, then advanced by the engine's own
// monotonic clock), and the keyed authentication and privacy of each user
// and engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../security/key_cache.h"
#include "../security/usm.h"
#include "../sockets/sockets.h"
#include "flight.h"
#include "socket_set.h"

namespace quillow {
namespace client {

// One agent, found by its address and port: two agents never share what
// is learned, even when they carry the same engine ID (some devices ship
// with one engine ID for all).
struct Peer {
    std::string engineId;
    std::uint32_t boots = 0;
    // The agent's time as last learned, and when that was by our clock.
    std::uint32_t time = 0;
    Clock::time_point timeAt;
    // The greatest time the agent has told with these boots, which a later
    // message must pass for the clock to move.
    std::uint32_t latestTime = 0;
    // A discovery probe is out; the flights in `waiting` go on once it is
    // answered.
    bool discovering = false;
    std::vector<PendingSend> waiting;
    Clock::time_point usedAt;
};

// The agent's time now: the time learned, advanced by our own clock, so
// that a long run never falls out of the agent's 150-second window.
std::uint32_t estimatedTime(const Peer& peer, Clock::time_point now);

// Moves the agent's boots and time forward from a message that carried
// them, as the user-based security model lets a non-authoritative engine:
// only to more boots, or to a later time with the same boots. The caller
// passes only what authenticated messages said (or what discovery said,
// before anything is known).
void learnTime(Peer& peer, std::uint32_t boots, std::uint32_t time, Clock::time_point now);

class PeerTable {
public:
    // The agent's entry, made if need be. Throws std::bad_alloc.
    Peer& at(const sockets::Endpoint& agent, Clock::time_point now);
    // The agent's entry, or null; allocates nothing.
    Peer* find(const sockets::Endpoint& agent) {
        const auto found = peers_.find(agent);
        return found == peers_.end() ? nullptr : &found->second;
    }
    // Forgets agents not used for a while once there are more than a
    // bound, keeping those whose discovery is out.
    void trim(std::size_t keep);
    std::size_t size() const { return peers_.size(); }

private:
    struct Hash {
        std::size_t operator()(const sockets::Endpoint& e) const;
    };
    std::unordered_map<sockets::Endpoint, Peer, Hash> peers_;
};

// A user's keyed authentication and privacy for one engine.
struct UsmKeys {
    security::Authenticator auth;
    security::Privacy priv;
};

// Keys found by every part that makes them, compared whole: the engine ID,
// the protocols, and each secret (and whether it is a pass phrase or a key
// given localised); never by a string two different keys could share.
class Keyring {
public:
    // The keys for the request's settings and the engine, derived (once per
    // pass phrase, localised once per engine) and keyed if need be; null
    // when the settings make no key (a short pass phrase, a key of the
    // wrong length). Throws std::bad_alloc.
    std::shared_ptr<UsmKeys> keysFor(const V3Settings& settings, const std::string& engineId);
    const security::KeyCache& cache() const { return cache_; }

private:
    struct Id {
        std::string engineId;
        security::AuthProtocol auth = security::AuthProtocol::None;
        security::PrivProtocol priv = security::PrivProtocol::None;
        bool authIsKey = false;
        bool privIsKey = false;
        std::string authSecret;
        std::string privSecret;
        bool operator==(const Id& other) const;
    };
    struct Hash {
        std::size_t operator()(const Id& id) const;
    };
    bool derive(const Id& id, UsmKeys& keys);
    static Id idOf(const V3Settings& settings, const std::string& engineId);
    static bool matches(const Id& id, const V3Settings& settings, const std::string& engineId);

    security::KeyCache cache_;
    std::unordered_map<Id, std::shared_ptr<UsmKeys>, Hash> keys_;
    // The keys last handed out: a run of requests of one user to one agent
    // (or many of one user, in turn) finds them without a lookup.
    Id lastId_;
    std::shared_ptr<UsmKeys> last_;
};

}  // namespace client
}  // namespace quillow
