// SPDX-License-Identifier: MIT
// One request from the moment it starts until its result is handed over, and
// the table of them: the engine's window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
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
//                     |   ^                  |
//                     |   +---- Parked <-----+-- (SNMPv3: waits while another flight
//                     |          |           |    discovers the same agent)
//                     +----> Done <----------+  (completed: the result waits for next())
//   Done ---next()---> Free
enum class FlightState : std::uint8_t { Free, Sending, Waiting, Parked, Done };

struct UsmKeys;

struct Flight {
    FlightState state = FlightState::Free;
    std::uint32_t generation = 0;
    RequestHandle handle = 0;
    Request request;
    sockets::Endpoint to;
    std::vector<std::uint8_t> datagram;
    // Where the datagram's binding list content starts, for a GetRequest
    // whose reply's names are compared with those asked; 0 when unknown.
    std::size_t namesAt = 0;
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
    // SNMPv3: whether the datagram in flight is the discovery probe; whether
    // the request went out once more after a Report told of another engine
    // ID or time (it goes out so once); the user's keys for the agent.
    bool probing = false;
    bool resentAfterReport = false;
    std::shared_ptr<UsmKeys> keys;
    Result result;
};

// A moment by which a flight must have had its reply.
struct Deadline {
    Clock::time_point at;
    std::uint32_t slot;
    std::uint32_t generation;
    bool operator>(const Deadline& other) const { return at > other.at; }
};

// The deadlines in flight, earliest first. Requests with the same timeout
// (nearly always the case) come due in the order they were sent, so such a
// deadline joins the end of a queue at no cost; one that would come before
// the queue's last goes to a heap beside it.
class Deadlines {
public:
    bool empty() const { return queue_.empty() && heap_.empty(); }
    const Deadline& top() const {
        if (heap_.empty()) return queue_.front();
        if (queue_.empty()) return heap_.top();
        return heap_.top().at < queue_.front().at ? heap_.top() : queue_.front();
    }
    void pop() {
        if (!heap_.empty() && (queue_.empty() || heap_.top().at < queue_.front().at)) {
            heap_.pop();
        } else {
            queue_.pop_front();
        }
    }
    // Throws std::bad_alloc when there is no room for it.
    void push(const Deadline& d) {
        if (queue_.empty() || !(d.at < queue_.back().at)) {
            queue_.push_back(d);
        } else {
            heap_.push(d);
        }
    }

private:
    std::deque<Deadline> queue_;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<Deadline>> heap_;
};

class RequestTable {
public:
    // One slot from the start, so that a queued request can always start
    // once a slot is free, however short memory runs later. Throws
    // std::bad_alloc when even that cannot be made.
    RequestTable();

    // A free slot, made if need be; null when memory runs out, in which
    // case the request stays queued until a slot frees.
    Flight* take(std::uint32_t& index);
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
