// SPDX-License-Identifier: MIT
// The bounded queue between the receiver and whatever consumes its
// notifications on another thread. Putting never waits: when the queue is
// full the item is refused, and the caller counts it, so that a slow
// consumer can cost notifications but never the reading of datagrams.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace quillow {
namespace trapd {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    // False when the queue is full or closed; the item is then left alone.
    bool tryPut(T& item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_ || items_.size() >= capacity_) return false;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return true;
    }

    enum class Taken { Items, Nothing, Closed };

    // Moves every waiting item into `out`, waiting at most `wait` for one
    // while there is none and the queue is open, so that the consumer looks
    // at its own flags now and then. Closed once the queue is closed and
    // empty.
    Taken takeAll(std::vector<T>& out, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_for(lock, wait, [this] { return closed_ || !items_.empty(); });
        if (items_.empty()) return closed_ ? Taken::Closed : Taken::Nothing;
        for (T& item : items_) out.push_back(std::move(item));
        items_.clear();
        return Taken::Items;
    }

    // No more puts; the consumer takes what is left and then sees the end.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace trapd
}  // namespace quillow
