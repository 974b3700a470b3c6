// SPDX-License-Identifier: MIT
#include "trapd_writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "trapd_format.h"

namespace quillow {
namespace tools {

namespace {

// How long the writer waits for a notification before it looks at its
// reopen flag again: a rotated file is let go of this soon even when
// nothing arrives.
constexpr std::chrono::milliseconds kIdleWait{200};

}  // namespace

Writer::Writer(std::string path, bool json, trapd::BoundedQueue<trapd::Notification>& queue, trapd::Counters& counters,
               Handlers* handlers)
    : path_(std::move(path)), json_(json), queue_(queue), counters_(counters), handlers_(handlers) {}

Writer::~Writer() {
    join();
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

bool Writer::open(std::string& error) {
    if (path_.empty()) {
        file_ = stdout;
        return true;
    }
    file_ = std::fopen(path_.c_str(), "a");
    if (file_ == nullptr) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Writer::start() { thread_ = std::thread(&Writer::loop, this); }

void Writer::join() {
    if (thread_.joinable()) thread_.join();
}

void Writer::reopenNow() {
    reopen_.store(false);
    if (path_.empty()) return;
    // The new file is opened before the old one is let go, so that a file
    // that cannot be opened leaves the lines going where they went.
    std::FILE* fresh = std::fopen(path_.c_str(), "a");
    if (fresh == nullptr) {
        std::fprintf(stderr, "quillow-trapd: cannot reopen %s, still writing to the file open before: %s\n",
                     path_.c_str(), std::strerror(errno));
        return;
    }
    std::fclose(file_);
    file_ = fresh;
}

void Writer::write(const std::string& text, std::uint64_t lines) {
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), file_);
    const bool ok = written == text.size() && std::fflush(file_) == 0;
    if (ok) {
        counters_.written.fetch_add(lines, std::memory_order_relaxed);
        failing_ = false;
        return;
    }
    counters_.writeFailed.fetch_add(lines, std::memory_order_relaxed);
    std::clearerr(file_);
    // Said once per spell of failures, not once per batch.
    if (!failing_) {
        std::fprintf(stderr, "quillow-trapd: cannot write the output: %s\n", std::strerror(errno));
        failing_ = true;
    }
}

void Writer::loop() {
    std::vector<trapd::Notification> batch;
    std::string text;
    std::string json;
    for (;;) {
        batch.clear();
        const auto taken = queue_.takeAll(batch, kIdleWait);
        if (reopen_.load()) reopenNow();
        if (taken == trapd::BoundedQueue<trapd::Notification>::Taken::Closed) return;
        if (batch.empty()) continue;
        text.clear();
        for (const trapd::Notification& n : batch) {
            if (json_) {
                appendJsonLine(text, n);
            } else {
                appendTextLine(text, n);
            }
            if (handlers_ != nullptr) {
                json.clear();
                appendJsonLine(json, n);
                if (!handlers_->offer(json)) trapd::count(counters_.handlerLimit);
            }
        }
        write(text, batch.size());
    }
}

}  // namespace tools
}  // namespace quillow
