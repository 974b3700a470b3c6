// SPDX-License-Identifier: MIT
// One request from the moment it starts until its result is handed over, and
// the table of them: the engine's window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "../sockets/sockets.h"
#include "result.h"

namespace quillow {
namespace client {

using Clock = std::chrono::steady_clock;

// Where a request stands. Every change goes through RequestTable::setState,
// which also gives the flight a new generation: a deadline or a place in a
// send list made in an earlier state then no longer counts, so nothing else
// needs to be undone.
//
//   Free ---start---> Sending ---sent---> Waiting ---reply/timeout, more to send---> Sending
//                        |                   |
//                        +----> Done <-------+  (completed: the result waits for next())
//   Done ---next()---> Free
enum class FlightState : std::uint8_t { Free, Sending, Waiting, Done };

struct Flight {
    FlightState state = FlightState::Free;
    std::uint32_t generation = 0;
    RequestHandle handle = 0;
    Request request;
    sockets::Endpoint to;
    std::vector<std::uint8_t> datagram;
    // The request-id of the datagram, while it is in flight.
    std::int32_t requestId = 0;
    bool idIssued = false;
    // Sends of the current datagram so far.
    std::uint32_t attempts = 0;
    // A Get or GetNext goes out in parts: the objects [partBegin, partEnd)
    // of the request's identifiers are the ones in flight.
    std::size_t partBegin = 0;
    std::size_t partEnd = 0;
    // A walk: the root's content, and the content of the last name read,
    // from which the next step goes on.
    std::vector<std::uint8_t> root;
    std::vector<std::uint8_t> last;
    Result result;
};

// A moment by which a flight must have had its reply.
struct Deadline {
    Clock::time_point at;
    std::uint32_t slot;
    std::uint32_t generation;
    bool operator>(const Deadline& other) const { return at > other.at; }
};

class RequestTable {
public:
    // One slot from the start, so that a queued request can always start
    // once a slot is free, however short memory runs later. Throws
    // std::bad_alloc when even that cannot be made.
    RequestTable();

    // A free slot, made if need be; null when memory runs out, in which
    // case the request stays queued until a slot frees. `made` tells that
    // the slot is new (the caller then reserves what each slot needs).
    Flight* take(std::uint32_t& index, bool& made);
    Flight& at(std::uint32_t index) { return *slots_[index]; }
    const Flight& at(std::uint32_t index) const { return *slots_[index]; }
    std::size_t slotCount() const { return slots_.size(); }

    // The one place a flight's state changes.
    void setState(Flight& flight, FlightState state) {
        flight.state = state;
        ++flight.generation;
    }
    bool isCurrent(std::uint32_t index, std::uint32_t generation) const {
        return index < slots_.size() && slots_[index]->generation == generation;
    }

    // Gives back a slot that was taken and never used.
    void release(std::uint32_t index) {
        setState(*slots_[index], FlightState::Free);
        --active_;
        free_.push_back(index);
    }
    // Marks the flight done and queues its result for next(); allocates
    // nothing (room for every slot was reserved as the slots were made).
    void finish(std::uint32_t index);
    // The oldest finished flight's result, its slot freed; empty when none.
    std::optional<Result> handOver();
    std::size_t finished() const { return done_.size() - doneHead_; }
    // Slots taken and not finished.
    std::size_t active() const { return active_; }

private:
    std::vector<std::unique_ptr<Flight>> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> done_;
    std::size_t doneHead_ = 0;
    std::size_t active_ = 0;
};

}  // namespace client
}  // namespace quillow
