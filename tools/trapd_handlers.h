// SPDX-License-Identifier: MIT
// quillow-trapd --exec: a command run for each notification, its JSON line
// on standard input, with a bounded number running at once. Offering one
// never waits: past the limit the notification is refused (the caller
// counts it), and each running command is fed and waited for by a thread
// of its own, so that a command that never reads its input or never ends
// holds up nothing but its own slot.
//
// POSIX only: Windows has no fork/exec model to run a shell command with a
// pipe as cheaply and the option is refused there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace quillow {
namespace tools {

class Handlers {
public:
    // `command` is run by /bin/sh -c; its standard output goes to standard
    // error, so that it never mixes into the notification lines.
    Handlers(std::string command, std::size_t limit) : command_(std::move(command)), limit_(limit) {}
    ~Handlers() { waitAll(); }
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    // Starts the command with `line` on its standard input. False when the
    // limit is reached or the command could not be started.
    bool offer(const std::string& line);
    // Waits until every command started has ended.
    void waitAll();

private:
    void run(int pid, int input, std::string line);

    std::string command_;
    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t running_ = 0;
};

}  // namespace tools
}  // namespace quillow
