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

bool IdTable::reserve(std::size_t count) {
    // At most half full, so that a search ends after a few places.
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
        if (e.id != 0) insert(e.id, e.value);
    }
    return true;
}

void IdTable::insert(std::int32_t id, std::uint32_t value) {
    std::size_t at = home(id);
    while (entries_[at].id != 0) at = (at + 1) & (entries_.size() - 1);
    entries_[at] = Entry{id, value};
    ++size_;
}

bool IdTable::find(std::int32_t id, std::uint32_t& value) const {
    if (entries_.empty() || id == 0) return false;
    for (std::size_t at = home(id);; at = (at + 1) & (entries_.size() - 1)) {
        if (entries_[at].id == 0) return false;
        if (entries_[at].id == id) {
            value = entries_[at].value;
            return true;
        }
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
    if (order_.size() < kRememberedIds) {
        if (order_.size() == order_.capacity()) {
            order_.reserve(order_.capacity() < 64 ? 64 : std::min(2 * order_.capacity(), kRememberedIds));
        }
        if (!recent_.reserve(order_.size() + 1)) throw std::bad_alloc();
    }
    std::int32_t id = 0;
    std::uint32_t unused = 0;
    do {
        id = static_cast<std::int32_t>(random_() & 0x7FFFFFFFu);
    } while (id < kFirstRequestId || inFlight_.find(id, unused) || recent_.find(id, unused));
    if (order_.size() < kRememberedIds) {
        order_.push_back(id);
    } else {
        recent_.erase(order_[oldest_]);
        order_[oldest_] = id;
        oldest_ = (oldest_ + 1) % kRememberedIds;
    }
    recent_.insert(id, 0);
    inFlight_.insert(id, slot);
    return id;
}

}  // namespace client
}  // namespace quillow
