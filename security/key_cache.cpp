// SPDX-License-Identifier: MIT
#include "key_cache.h"

#include <cstring>
#include <list>
#include <map>
#include <new>
#include <utility>

#include "keys.h"
#include "protocol_crypto.h"

namespace quillow {
namespace security {

namespace {

// What an entry is found by. `first` is the password of a master key and
// Ku of a localised one; `second` is empty for a master key and the engine
// ID of a localised one. The views point into the entry itself, or into
// the caller's bytes while a lookup runs.
struct EntryKey {
    bool master;
    AuthProtocol protocol;
    ByteView first;
    ByteView second;
};

// Byte strings of different lengths differ, whatever their bytes; equal
// lengths compare byte by byte.
int compareBytes(ByteView a, ByteView b) {
    if (a.size != b.size) return a.size < b.size ? -1 : 1;
    return a.size == 0 ? 0 : std::memcmp(a.data, b.data, a.size);
}

struct EntryKeyLess {
    bool operator()(const EntryKey& a, const EntryKey& b) const {
        if (a.master != b.master) return a.master;
        if (a.protocol != b.protocol) return a.protocol < b.protocol;
        const int first = compareBytes(a.first, b.first);
        if (first != 0) return first < 0;
        return compareBytes(a.second, b.second) < 0;
    }
};

struct Entry {
    bool master = false;
    AuthProtocol protocol = AuthProtocol::None;
    SecretBytes first;
    SecretBytes second;
    SecretBytes key;

    EntryKey lookupKey() const { return EntryKey{master, protocol, first.view(), second.view()}; }
};

// Joins a localised key and its second derivation into the cipher's key
// material: the AES192C and AES256C stretch, with the second derivation
// taken from the cache rather than made again.
Status joinKeys(ByteView first, const SecretBytes& second, std::size_t length, SecretBytes& key) {
    if (first.size + second.size() < length) return Status::WrongKeyLength;
    if (!key.allocate(length)) return Status::OutOfMemory;
    std::memcpy(key.data(), first.data, first.size);
    std::memcpy(key.data() + first.size, second.data(), length - first.size);
    return Status::Ok;
}

}  // namespace

// Most recently used first; the index finds an entry by its parts.
struct KeyCache::Store {
    std::list<Entry> entries;
    std::map<EntryKey, std::list<Entry>::iterator, EntryKeyLess> index;
};

KeyCache::KeyCache(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

KeyCache::~KeyCache() = default;

std::size_t KeyCache::size() const { return store_ ? store_->entries.size() : 0; }

void KeyCache::clear() {
    if (!store_) return;
    store_->index.clear();
    store_->entries.clear();
}

Status KeyCache::lookupOrDerive(bool master, AuthProtocol protocol, ByteView first, ByteView second, SecretBytes& key) {
    key.clear();
    if (!store_) store_.reset(new (std::nothrow) Store);
    if (!store_) return Status::OutOfMemory;
    Store& store = *store_;
    auto found = store.index.find(EntryKey{master, protocol, first, second});
    if (found != store.index.end()) {
        store.entries.splice(store.entries.begin(), store.entries, found->second);
        return key.assign(found->second->key.view()) ? Status::Ok : Status::OutOfMemory;
    }

    Entry made;
    made.master = master;
    made.protocol = protocol;
    Status status = master ? passwordToKey(protocol, first, made.key) : localiseKey(protocol, first, second, made.key);
    if (status != Status::Ok) return status;
    ++(master ? counters_.passwordToKey : counters_.localisations);
    if (!made.first.assign(first) || !made.second.assign(second) || !key.assign(made.key.view())) {
        key.clear();
        return Status::OutOfMemory;
    }
    try {
        if (store.entries.size() >= capacity_) {
            store.index.erase(store.entries.back().lookupKey());
            store.entries.pop_back();
            ++counters_.evictions;
        }
        store.entries.push_front(std::move(made));
        if (!store.index.emplace(store.entries.front().lookupKey(), store.entries.begin()).second) {
            store.entries.pop_front();
        }
    } catch (const std::bad_alloc&) {
        // The key was made and handed over; only keeping it failed, and
        // the next request derives it again.
        if (store.entries.size() > store.index.size()) store.entries.pop_front();
    }
    return Status::Ok;
}

Status KeyCache::masterKey(AuthProtocol protocol, ByteView password, SecretBytes& key) {
    if (protocol == AuthProtocol::None) return Status::NoProtocol;
    if (password.size < kMinPasswordLength) return Status::PasswordTooShort;
    return lookupOrDerive(true, protocol, password, ByteView(), key);
}

Status KeyCache::localisedKey(AuthProtocol protocol, ByteView password, ByteView engineId, SecretBytes& key) {
    SecretBytes master;
    const Status status = masterKey(protocol, password, master);
    if (status != Status::Ok) {
        key.clear();
        return status;
    }
    return lookupOrDerive(false, protocol, master.view(), engineId, key);
}

Status KeyCache::privacyKey(PrivProtocol privacy, AuthProtocol auth, ByteView password, ByteView engineId,
                            SecretBytes& key) {
    key.clear();
    if (privacy == PrivProtocol::None) return Status::NoProtocol;
    SecretBytes localised;
    Status status = localisedKey(auth, password, engineId, localised);
    if (status != Status::Ok) return status;
    const std::size_t length = privKeyLength(privacy);
    if (!stretchesByPasswordToKey(privacy) || localised.size() >= length) {
        return security::privacyKey(privacy, auth, localised.view(), engineId, key);
    }
    SecretBytes second;
    status = localisedKey(auth, localised.view(), engineId, second);
    if (status != Status::Ok) return status;
    return joinKeys(localised.view(), second, length, key);
}

}  // namespace security
}  // namespace quillow
