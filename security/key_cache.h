// SPDX-License-Identifier: MIT
// Keys derived once and then kept. Password-to-key hashes a megabyte and
// costs milliseconds, so it runs once per (authentication protocol,
// password); localisation runs once per (authentication protocol, Ku,
// engine ID), however many requests and users need the key.
//
//     quillow::security::KeyCache cache;
//     SecretBytes authKey, privKey;
//     cache.localisedKey(AuthProtocol::Sha256, authPassword, engineId, authKey);
//     cache.privacyKey(PrivProtocol::Aes192C, AuthProtocol::Sha256, privPassword, engineId, privKey);
//
// Entries are found by each of their parts compared whole and apart (the
// protocol, every byte of the password or Ku, every byte of the engine
// ID), never by a string made of them, so two different users, protocols
// or engines never share a key. The cache holds at most `capacity` entries
// and drops the one used longest ago to make room; every key and password
// it drops, and all of them when it goes, is wiped. The passwords are
// kept: finding an entry needs them.
//
// One cache serves one thread: the client engine holds one, the trap
// receiver another.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocols.h"
#include "secret_bytes.h"
#include "status.h"

namespace quillow {
namespace security {

class QUILLOW_API KeyCache {
public:
    static constexpr std::size_t kDefaultCapacity = 1024;

    // At least one entry is always kept.
    explicit KeyCache(std::size_t capacity = kDefaultCapacity);
    ~KeyCache();
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;

    // Ku of the password (passwordToKey), into `key`.
    Status masterKey(AuthProtocol protocol, ByteView password, SecretBytes& key);
    // Kul: Ku of the password localised for the engine (localiseKey).
    Status localisedKey(AuthProtocol protocol, ByteView password, ByteView engineId, SecretBytes& key);
    // The cipher's key material (privacyKey) from the privacy password:
    // the localised key, stretched for AES192/256 as the protocol says. The
    // second derivation of AES192C and AES256C is cached like the first.
    Status privacyKey(PrivProtocol privacy, AuthProtocol auth, ByteView password, ByteView engineId, SecretBytes& key);

    // How often each derivation really ran, and how many entries were
    // dropped to make room.
    struct Counters {
        std::uint64_t passwordToKey = 0;
        std::uint64_t localisations = 0;
        std::uint64_t evictions = 0;
    };
    Counters counters() const { return counters_; }
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    // Wipes and drops every entry.
    void clear();

private:
    struct Store;
    QUILLOW_INTERNAL Status lookupOrDerive(bool master, AuthProtocol protocol, ByteView first, ByteView second,
                                           SecretBytes& key);

    std::size_t capacity_;
    Counters counters_;
    std::unique_ptr<Store> store_;
};

}  // namespace security
}  // namespace quillow
