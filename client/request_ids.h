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

// A set of request-ids, each with a number beside it, in one array probed
// in turn (no allocation for an insert once there is room). 0 marks a free
// place: no request-id is 0.
class IdTable {
public:
    // Room for `count` ids without growing; false when it could not be made.
    bool reserve(std::size_t count);
    // Adds the id (which is not in the table); the room is the caller's.
    void insert(std::int32_t id, std::uint32_t value);
    bool find(std::int32_t id, std::uint32_t& value) const;
    void erase(std::int32_t id);
    std::size_t size() const { return size_; }

private:
    std::size_t home(std::int32_t id) const;
    struct Entry {
        std::int32_t id = 0;
        std::uint32_t value = 0;
    };
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
};

class RequestIds {
public:
    // `random` gives 32 random bits a call.
    explicit RequestIds(std::function<std::uint32_t()> random) : random_(std::move(random)) {}

    // Room for this many requests in flight; false when it could not be
    // made (then no more may be issued than before).
    bool reserveInFlight(std::size_t count) { return inFlight_.reserve(count); }
    // A new request-id for the slot; throws std::bad_alloc when the record
    // of the last ids given out cannot grow.
    std::int32_t issue(std::uint32_t slot);
    // The slot a request-id in flight belongs to.
    bool find(std::int32_t id, std::uint32_t& slot) const { return inFlight_.find(id, slot); }
    // The request-id is no longer in flight (it stays among the recent).
    void retire(std::int32_t id) { inFlight_.erase(id); }
    // Whether the id is one of the last given out.
    bool issuedRecently(std::int32_t id) const {
        std::uint32_t unused = 0;
        return recent_.find(id, unused);
    }

private:
    std::function<std::uint32_t()> random_;
    IdTable inFlight_;
    IdTable recent_;
    // The last ids given out, oldest at `oldest_` once it is full.
    std::vector<std::int32_t> order_;
    std::size_t oldest_ = 0;
};

}  // namespace client
}  // namespace quillow
