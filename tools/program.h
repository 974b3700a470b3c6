// SPDX-License-Identifier: MIT
// What quillow-get, quillow-walk and quillow-set do alike around their
// requests: reading the command line, --help and --version, the form of the
// output, and running the client engine until every request has completed.
#pragma once

#include <cstddef>
#include <functional>

#include "../client/engine.h"
#include "options.h"
#include "output.h"
#include "progress.h"

namespace quillow {
namespace tools {

// Agents in flight at once with -f. A silent agent holds its place for its
// whole timeout and retries, so the window sets how many dead agents a list
// can hold before they, not the answering ones, set the time: with -t 1
// -r 1, 2,000 agents of which 40 stay silent take 2.0 s with a window of
// 64 to 4,096 alike, but with 1,000 silent they take 32 s at 64, 8 s at 256,
// 4 s at 512 and 2 s at 1,024. What bounds it is the burst of replies to a
// full window: with the receive buffer a default Linux system grants a
// socket (net.core.rmem_max, 208 KiB), 2,000 simulated agents that answer
// at once on loopback lost none of their replies at a window of 512, but
// 225 at 768 and 475 at 1,024, each of which costs a retry or, with -r 0, a
// timeout reported for an agent that answered. Measured in
// docs/BENCHMARKS.md.
constexpr std::size_t kAgentWindow = 512;

// Reads the command line. False when the program is done already: --help
// or --version printed, or a usage error told on standard error; `status`
// is then its exit status.
bool begin(Program program, int argc, const char* const* argv, Options& options, Output& output, int& status);

// The text lines' form as the options ask, with an agent before each line
// when `agentPrefix`; TimeTicks shown as days and time when asked, or by
// default when standard output is a terminal.
LineFormat lineFormat(const Options& options, bool agentPrefix);

// Runs the engine until it has nothing left: `feed` adds a request while the
// engine has room and says whether more may come, `take` handles each
// completed request (and may add more), and `step`, when given, runs after
// each wait to show what requests still in flight have read so far. What is
// printed is written before each wait, so that results show as they come; a
// write that fails ends the run at once, since nothing more can be shown.
// `progress`, when given, is drawn again after each wait.
void drive(client::Engine& engine, Output& output, const std::function<bool()>& feed,
           const std::function<void(client::Result&)>& take, const std::function<void()>& step = nullptr,
           Progress* progress = nullptr);

}  // namespace tools
}  // namespace quillow
