// SPDX-License-Identifier: MIT
#include "flight.h"

#include <new>

namespace quillow {
namespace client {

// Takes one slot and gives it straight back, so active_ returns to zero and the slot waits on
// free_, whose room take reserved.
RequestTable::RequestTable() {
    std::uint32_t first = 0;
    if (take(first) == nullptr) throw std::bad_alloc();
    --active_;
    free_.push_back(first);
}

// Free slots are reused, the last freed first; a new slot is made only when free_ is empty.
Flight* RequestTable::take(std::uint32_t& index) {
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        try {
            // Room in done_ and free_ for the new slot comes first, so finish and handOver never
            // allocate; a failure here leaves slots_ unchanged.
            done_.reserve(slots_.size() + 1);
            free_.reserve(slots_.size() + 1);
            std::unique_ptr<Flight> slot(new Flight());
            slots_.push_back(std::move(slot));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        index = static_cast<std::uint32_t>(slots_.size() - 1);
    }
    ++active_;
    return slots_[index].get();
}

void RequestTable::finish(std::uint32_t index) {
    setState(*slots_[index], FlightState::Done);
    --active_;
    // Results already handed over make way first, so this never allocates.
    if (done_.size() == done_.capacity() && doneHead_ > 0) {
        done_.erase(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(doneHead_));
        doneHead_ = 0;
    }
    done_.push_back(index);
}

std::optional<Result> RequestTable::handOver() {
    if (doneHead_ == done_.size()) return std::nullopt;
    const std::uint32_t index = done_[doneHead_++];
    // Everything handed over: done_ empties and the next finish starts at index zero.
    if (doneHead_ == done_.size()) {
        done_.clear();
        doneHead_ = 0;
    }
    Flight& flight = *slots_[index];
    std::optional<Result> result(std::move(flight.result));
    flight.result = Result();
    setState(flight, FlightState::Free);
    // free_ has room for every slot: it was reserved as the slot was made.
    free_.push_back(index);
    return result;
}

}  // namespace client
}  // namespace quillow
