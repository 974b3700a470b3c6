// SPDX-License-Identifier: MIT
// The writer of quillow-trapd: a thread of its own that takes notifications
// from the bounded queue, formats them and writes them to standard output
// or a file, and offers each to the --exec handlers. The receiver never
// waits on it: when it falls behind, the queue fills and the receiver drops
// and counts what does not fit.
//
// Lines are written whole, a batch at a time, and the file is reopened only
// between batches, so a reopen (SIGHUP, for log rotation) neither loses nor
// cuts a line: each line is wholly in the old file or wholly in the new one.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "../trapd/counters.h"
#include "../trapd/notification.h"
#include "../trapd/queue.h"
#include "trapd_handlers.h"

namespace quillow {
namespace tools {

class Writer {
public:
    // `path` empty: standard output. `handlers` may be null.
    Writer(std::string path, bool json, trapd::BoundedQueue<trapd::Notification>& queue, trapd::Counters& counters,
           Handlers* handlers);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Opens the output. False with the reason in `error`.
    bool open(std::string& error);
    void start();
    // Asks for the file to be reopened before the next write; safe to call
    // from a signal handler's flag check, not from the handler itself.
    void requestReopen() { reopen_.store(true); }
    // Waits for the thread, which ends once the queue is closed and empty.
    void join();

private:
    void loop();
    void write(const std::string& text, std::uint64_t lines);
    void reopenNow();

    std::string path_;
    bool json_;
    trapd::BoundedQueue<trapd::Notification>& queue_;
    trapd::Counters& counters_;
    Handlers* handlers_;
    std::FILE* file_ = nullptr;
    std::atomic<bool> reopen_{false};
    bool failing_ = false;
    std::thread thread_;
};

}  // namespace tools
}  // namespace quillow
