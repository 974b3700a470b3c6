// SPDX-License-Identifier: MIT
#include "request_ids.h"

#include <algorithm>
#include <new>

namespace quillow {
namespace client {

// Fibonacci hashing spreads ids over the table; the ids are random already,
// but the ids looked up come from the network, and this costs a multiply.
std::size_t IdTable::home(std::int32_t id) const {
    const std::uint64_t mixed = static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32) & (entries_.size() - 1);
}

// At most half full, so that a search ends after a few places.
bool IdTable::grow(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    if (capacity <= entries_.size()) return true;
    std::vector<Entry> old;
    try {
        old.swap(entries_);
        entries_.resize(capacity);
    } catch (const std::bad_alloc&) {
        entries_.swap(old);
        return false;
    }
    size_ = 0;
    for (const Entry& e : old) {
        if (e.id != 0) insert(e);
    }
    return true;
}

void IdTable::insert(const Entry& entry) {
    std::size_t at = home(entry.id);
    while (entries_[at].id != 0) at = (at + 1) & (entries_.size() - 1);
    entries_[at] = entry;
    ++size_;
}

IdTable::Entry* IdTable::find(std::int32_t id) {
    if (entries_.empty() || id == 0) return nullptr;
    for (std::size_t at = home(id);; at = (at + 1) & (entries_.size() - 1)) {
        if (entries_[at].id == 0) return nullptr;
        if (entries_[at].id == id) return &entries_[at];
    }
}

// Deletes by moving later entries of the same run back, so that no marker
// of a deleted place is left for searches to pass over.
void IdTable::erase(std::int32_t id) {
    if (entries_.empty() || id == 0) return;
    const std::size_t mask = entries_.size() - 1;
    std::size_t at = home(id);
    while (entries_[at].id != id) {
        if (entries_[at].id == 0) return;
        at = (at + 1) & mask;
    }
    std::size_t hole = at;
    for (std::size_t next = (hole + 1) & mask; entries_[next].id != 0; next = (next + 1) & mask) {
        const std::size_t want = home(entries_[next].id);
        // The entry may fill the hole when its home is not between the
        // hole and where it stands (cyclically).
        const bool between = hole <= next ? (want > hole && want <= next) : (want > hole || want <= next);
        if (!between) {
            entries_[hole] = entries_[next];
            hole = next;
        }
    }
    entries_[hole] = Entry();
    --size_;
}

std::int32_t RequestIds::issue(std::uint32_t slot) {
    // Room first, so that nothing below fails half done.
    if (order_.size() < kRememberedIds && order_.size() == order_.capacity()) {
        order_.reserve(order_.capacity() < 64 ? 64 : std::min(2 * order_.capacity(), kRememberedIds));
    }
    if (!ids_.reserve(ids_.size() + 1)) throw std::bad_alloc();
    std::int32_t id = 0;
    do {
        id = static_cast<std::int32_t>(random_() & 0x7FFFFFFFu);
    } while (id < kFirstRequestId || ids_.find(id) != nullptr);
    if (order_.size() < kRememberedIds) {
        order_.push_back(id);
    } else {
        // The oldest id leaves the ring. It is forgotten at once unless its
        // request is still in flight (a request that waits long while many
        // others come and go); retire() forgets it then.
        std::int32_t& oldest = order_[serial_ % kRememberedIds];
        const IdTable::Entry* found = ids_.find(oldest);
        if (found != nullptr && found->slot == kRetired) ids_.erase(oldest);
        oldest = id;
    }
    ids_.insert(IdTable::Entry{id, slot, serial_++});
    return id;
}

void RequestIds::retire(std::int32_t id) {
    IdTable::Entry* found = ids_.find(id);
    if (found == nullptr) return;
    // Serials count round; the difference tells how many were given out
    // since, whatever the wrap.
    if (static_cast<std::uint32_t>(serial_ - found->serial) > kRememberedIds) {
        ids_.erase(id);
    } else {
        found->slot = kRetired;
    }
}

}  // namespace client
}  // namespace quillow
