// SPDX-License-Identifier: MIT
#include "progress.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quillow {
namespace tools {

namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kRedrawEvery(200);

}  // namespace

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

Progress::Progress(bool shown) : shown_(shown), start_(std::chrono::steady_clock::now()), drawnAt_(start_) {}

std::string Progress::text(std::chrono::steady_clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
    return "agents: " + std::to_string(done_) + " done, " + std::to_string(answered_) + " answered, " +
           std::to_string(silent_) + " silent, " + std::to_string(static_cast<unsigned long long>(rate + 0.5)) + "/s";
}

void Progress::draw(std::chrono::steady_clock::time_point now) {
    const std::string line = text(now);
    // Blanks over whatever a longer line before left standing: a carriage
    // return alone does not clear, and the escapes that do are not every
    // console's.
    const std::size_t pad = drawnLength_ > line.size() ? drawnLength_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(stderr);
    drawnLength_ = line.size();
    drawnAt_ = now;
}

void Progress::show() {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawnLength_ != 0 && now - drawnAt_ < kRedrawEvery) return;
    draw(now);
}

void Progress::hide() {
    if (!shown_ || drawnLength_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnLength_), "");
    std::fflush(stderr);
    drawnLength_ = 0;
}

void Progress::finish() {
    if (!shown_) return;
    draw(std::chrono::steady_clock::now());
    std::fputc('\n', stderr);
    std::fflush(stderr);
    drawnLength_ = 0;
}

}  // namespace tools
}  // namespace quillow
