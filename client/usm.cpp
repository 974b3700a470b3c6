// SPDX-License-Identifier: MIT
#include "usm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>

#include "../security/keys.h"

namespace quillow {
namespace client {

std::uint32_t estimatedTime(const Peer& peer, Clock::time_point now) {
    // A negative span (now before timeAt) adds nothing. For example, time 1000 learned 30 seconds
    // ago gives 1030.
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(now - peer.timeAt).count();
    const std::int64_t time = static_cast<std::int64_t>(peer.time) + std::max<std::int64_t>(passed, 0);
    // The sum is capped at 0x7FFFFFFF so that the later cast to a signed 32-bit field stays
    // non-negative.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(time, 0x7FFFFFFF));
}

void learnTime(Peer& peer, std::uint32_t boots, std::uint32_t time, Clock::time_point now) {
    // A message with fewer boots, or the same boots and no later time, leaves the peer as it was.
    // For example, with boots 3 and latestTime 500, (3, 400) is ignored and (4, 10) is taken.
    if (boots > peer.boots || (boots == peer.boots && time > peer.latestTime)) {
        peer.boots = boots;
        peer.time = time;
        peer.latestTime = time;
        peer.timeAt = now;
    }
}

std::size_t PeerTable::Hash::operator()(const sockets::Endpoint& e) const {
    // Mixes the port, every address byte and the scope, so endpoints that compare equal always
    // hash alike.
    std::uint64_t h = static_cast<std::uint64_t>(e.port) * 0x9E3779B97F4A7C15ull;
    for (const std::uint8_t byte : e.address) h = (h ^ byte) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 29) ^ e.scope);
}

Peer& PeerTable::at(const sockets::Endpoint& agent, Clock::time_point now) {
    // operator[] makes a default Peer for an agent not yet known; usedAt is stamped on every call,
    // which is what trim sorts by.
    Peer& peer = peers_[agent];
    peer.usedAt = now;
    return peer;
}

void PeerTable::trim(std::size_t keep) {
    if (peers_.size() <= keep) return;
    // The oldest half of the limit goes: a trim then happens once in a while,
    // not at every new agent.
    std::vector<Clock::time_point> ages;
    ages.reserve(peers_.size());
    for (const auto& p : peers_) ages.push_back(p.second.usedAt);
    // With 150 peers and keep 100, middle is index 100 of the newest-first order, so the 50 oldest
    // fall at or past it and go, leaving 100.
    const auto middle = ages.begin() + static_cast<std::ptrdiff_t>(peers_.size() - keep / 2);
    std::nth_element(ages.begin(), middle, ages.end(), std::greater<Clock::time_point>());
    const Clock::time_point cut = *middle;
    for (auto it = peers_.begin(); it != peers_.end();) {
        // Entries tied with the cut go too. A peer whose discovery is out stays however old it is,
        // because its waiting flights resume from it, so a trim may leave more than planned.
        if (!it->second.discovering && it->second.usedAt <= cut) {
            it = peers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Keyring::Id::operator==(const Id& o) const {
    // Every part is compared, secrets included, so two Ids are equal only when they would yield
    // the same keys.
    return engineId == o.engineId && auth == o.auth && priv == o.priv && authIsKey == o.authIsKey &&
           privIsKey == o.privIsKey && authSecret == o.authSecret && privSecret == o.privSecret;
}

std::size_t Keyring::Hash::operator()(const Id& id) const {
    const std::hash<std::string> text;
    std::size_t h = text(id.engineId);
    // The two secrets and a number packing both protocols and both flags are folded into the
    // engine ID's hash one after another.
    for (const std::size_t part : {text(id.authSecret), text(id.privSecret),
                                   static_cast<std::size_t>(id.auth) * 31 + static_cast<std::size_t>(id.priv) * 7 +
                                       (id.authIsKey ? 2u : 0u) + (id.privIsKey ? 1u : 0u)}) {
        h = (h ^ part) * 0x100000001B3ull + (h >> 17);
    }
    return h;
}

// Keys the authenticator and the cipher from the secrets: a pass phrase
// through the cache to Ku (derived once), then localised for the engine
// here (the keyed objects of each engine are what is kept, so a localised
// key need not be); a key given whole as it is.
bool Keyring::derive(const Id& id, UsmKeys& keys) {
    const security::ByteView engine(id.engineId);
    // Running out of memory becomes std::bad_alloc, as keysFor promises; any other failure turns
    // into false.
    const auto check = [](security::Status status) {
        if (status == security::Status::OutOfMemory) throw std::bad_alloc();
        return status == security::Status::Ok;
    };
    // The master key comes from the cache, which derives it once per pass phrase, and is then
    // localised with this engine's ID.
    const auto localised = [&](const std::string& password, security::SecretBytes& key) {
        security::SecretBytes master;
        return check(cache_.masterKey(id.auth, password, master)) &&
               check(security::localiseKey(id.auth, master.view(), engine, key));
    };
    if (id.auth != security::AuthProtocol::None) {
        security::SecretBytes key;
        // A key given whole is copied as it is; a failed copy is counted as running out of memory.
        const bool made = id.authIsKey
                              ? check(key.assign(security::ByteView(id.authSecret)) ? security::Status::Ok
                                                                                    : security::Status::OutOfMemory)
                              : localised(id.authSecret, key);
        if (!made || !check(keys.auth.setKey(id.auth, key.view()))) return false;
    }
    if (id.priv != security::PrivProtocol::None) {
        security::SecretBytes material;
        security::SecretBytes key;
        if (id.privIsKey) {
            if (!check(material.assign(security::ByteView(id.privSecret)) ? security::Status::Ok
                                                                          : security::Status::OutOfMemory)) {
                return false;
            }
        } else if (!localised(id.privSecret, material)) {
            return false;
        }
        // The privacy key is worked out from the material with the engine ID and the auth
        // protocol, not taken as it is.
        if (!check(security::privacyKey(id.priv, id.auth, material.view(), engine, key)) ||
            !check(keys.priv.setKey(id.priv, key.view()))) {
            return false;
        }
    }
    return true;
}

Keyring::Id Keyring::idOf(const V3Settings& s, const std::string& engineId) {
    // The level decides which secrets count. Those of a level not in use become empty strings, so
    // settings that differ only in unused secrets share one Id.
    const bool auth = s.level != SecurityLevel::NoAuthNoPriv;
    const bool priv = s.level == SecurityLevel::AuthPriv;
    return Id{engineId,
              auth ? s.authProtocol : security::AuthProtocol::None,
              priv ? s.privProtocol : security::PrivProtocol::None,
              auth && !s.authKey.empty(),
              priv && !s.privKey.empty(),
              !auth               ? std::string()
              : s.authKey.empty() ? s.authPassword
                                  : s.authKey,
              !priv               ? std::string()
              : s.privKey.empty() ? s.privPassword
                                  : s.privKey};
}

// Whether the settings make the keys of `id`, compared part by part without
// making an Id of them.
bool Keyring::matches(const Id& id, const V3Settings& s, const std::string& engineId) {
    const bool auth = s.level != SecurityLevel::NoAuthNoPriv;
    const bool priv = s.level == SecurityLevel::AuthPriv;
    if (id.engineId != engineId || id.auth != (auth ? s.authProtocol : security::AuthProtocol::None) ||
        id.priv != (priv ? s.privProtocol : security::PrivProtocol::None) ||
        id.authIsKey != (auth && !s.authKey.empty()) || id.privIsKey != (priv && !s.privKey.empty())) {
        return false;
    }
    // A static empty string lets the references below bind to it without a temporary.
    static const std::string none;
    const std::string& authSecret = !auth ? none : s.authKey.empty() ? s.authPassword : s.authKey;
    const std::string& privSecret = !priv ? none : s.privKey.empty() ? s.privPassword : s.privKey;
    return id.authSecret == authSecret && id.privSecret == privSecret;
}

std::shared_ptr<UsmKeys> Keyring::keysFor(const V3Settings& s, const std::string& engineId) {
    // A run of requests with the same user and engine is answered here without building an Id or
    // copying strings.
    if (last_ != nullptr && matches(lastId_, s, engineId)) return last_;
    Id id = idOf(s, engineId);
    std::shared_ptr<UsmKeys> keys;
    const auto found = keys_.find(id);
    if (found != keys_.end()) {
        keys = found->second;
    } else {
        keys = std::make_shared<UsmKeys>();
        // A failed derivation caches nothing and leaves last_ as it was, so the same settings are
        // tried again next time.
        if (!derive(id, *keys)) return nullptr;
        // Keyed objects for many engines are kept, but not without end:
        // those no request holds go once there are many.
        if (keys_.size() >= 4096) {
            for (auto it = keys_.begin(); it != keys_.end();) {
                // Only entries held by the map alone are dropped. Keys still held by a request, or
                // held as last_, stay.
                it = it->second.use_count() == 1 && it->second != last_ ? keys_.erase(it) : std::next(it);
            }
        }
        keys_.emplace(id, keys);
    }
    // last_ and lastId_ change only after the keys are found or cached, so the fast path never
    // returns keys missing from the map.
    lastId_ = std::move(id);
    last_ = keys;
    return keys;
}

}  // namespace client
}  // namespace quillow
