// SPDX-License-Identifier: MIT
// How far a run over many agents has gone, shown on standard error while a
// person watches it there (a terminal), and never in a pipe or a file, where
// it would be noise in a log: one line, drawn again in place a few times a
// second, and left with its last figures when the run ends.
//
//   agents: 1200 done, 1180 answered, 20 silent, 850/s
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace quillow {
namespace tools {

// Whether the stream goes to a terminal (isatty; _isatty on Windows).
bool isTerminal(std::FILE* stream);

class Progress {
public:
    // Shows nothing unless `shown`.
    explicit Progress(bool shown);
    bool isShown() const { return shown_; }

    // One more agent done: it answered (with values, errors or a refusal),
    // stayed silent through every retry, or was never asked (a name that
    // did not resolve, settings that could not be used).
    void answered() { ++answered_, ++done_; }
    void silent() { ++silent_, ++done_; }
    void failed() { ++done_; }

    // Draws the line again, unless it was drawn a moment ago.
    void show();
    // Clears it, so that standard output, which may go to the same terminal,
    // is written on a clean line; show() draws it again.
    void hide();
    // Draws the last figures and ends the line.
    void finish();

    // The line's text, as it is drawn.
    std::string text(std::chrono::steady_clock::time_point now) const;

private:
    void draw(std::chrono::steady_clock::time_point now);

    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawnAt_;
    std::size_t drawnLength_ = 0;
    std::size_t done_ = 0;
    std::size_t answered_ = 0;
    std::size_t silent_ = 0;
};

}  // namespace tools
}  // namespace quillow
