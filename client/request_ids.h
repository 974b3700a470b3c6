// SPDX-License-Identifier: MIT
// Request-ids: drawn at random, unique among the requests in flight and the
// last ones given out, and found again when a reply names one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillow {
namespace client {

// Request-ids are taken from this range, where every one is an INTEGER of
// four content bytes: a request's encoding then has the same length whatever
// its request-id, and a request like the one before it (the same GET to
// another agent) is that encoding with four bytes changed.
constexpr std::int32_t kFirstRequestId = 0x01000000;
constexpr std::int32_t kLastRequestId = 0x7FFFFFFF;

// How many of the last request-ids given out count as known, so that a late
// reply or a duplicate is told apart from a stranger's datagram, and no new
// request takes the id of one whose late reply may still come.
constexpr std::size_t kRememberedIds = 65536;

// A set of request-ids, each with its request's slot and the serial number
// it was given out under, in one array probed in turn (no allocation for an
// insert once there is room). 0 marks a free place: no request-id is 0.
class IdTable {
public:
    struct Entry {
        std::int32_t id = 0;
        std::uint32_t slot = 0;
        std::uint32_t serial = 0;
    };

    // Room for `count` ids without growing; false when it could not be made.
    bool reserve(std::size_t count) { return 2 * count <= entries_.size() || grow(count); }
    // Adds the entry (whose id is not in the table); the room is the caller's.
    void insert(const Entry& entry);
    // The id's entry, or null.
    Entry* find(std::int32_t id);
    const Entry* find(std::int32_t id) const { return const_cast<IdTable*>(this)->find(id); }
    void erase(std::int32_t id);
    std::size_t size() const { return size_; }

private:
    std::size_t home(std::int32_t id) const;
    bool grow(std::size_t count);
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
};

class RequestIds {
public:
    // `random` gives 32 random bits a call.
    explicit RequestIds(std::function<std::uint32_t()> random) : random_(std::move(random)) {}

    // A new request-id for the slot; throws std::bad_alloc when the record
    // of the last ids given out cannot grow.
    std::int32_t issue(std::uint32_t slot);
    // The slot a request-id in flight belongs to.
    bool find(std::int32_t id, std::uint32_t& slot) const {
        const IdTable::Entry* found = ids_.find(id);
        if (found == nullptr || found->slot == kRetired) return false;
        slot = found->slot;
        return true;
    }
    // The request-id is no longer in flight: it stays among the recent while
    // it is one of the last kRememberedIds given out.
    void retire(std::int32_t id);
    // Whether the id is one of the last given out.
    bool issuedRecently(std::int32_t id) const { return ids_.find(id) != nullptr; }

private:
    // The slot of an id given out whose request is no longer in flight.
    static constexpr std::uint32_t kRetired = 0xFFFFFFFFu;

    std::function<std::uint32_t()> random_;
    // Every id of the last kRememberedIds given out (and any older one still
    // in flight), with its request's slot while it is in flight.
    IdTable ids_;
    // The last ids given out, in the order given, each at its serial number
    // modulo kRememberedIds once the ring is full.
    std::vector<std::int32_t> order_;
    std::uint32_t serial_ = 0;
};

}  // namespace client
}  // namespace quillow
