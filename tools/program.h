// SPDX-License-Identifier: MIT
// What quillow-get and quillow-walk do alike around their requests: reading
// the command line, --help and --version, and running the client engine
// until every request has completed.
#pragma once

#include <functional>

#include "../client/engine.h"
#include "options.h"
#include "output.h"

namespace quillow {
namespace tools {

// Reads the command line. False when the program is done already: --help
// or --version printed, or a usage error told on standard error; `status`
// is then its exit status.
bool begin(Program program, int argc, const char* const* argv, Options& options, Output& output, int& status);

// Runs the engine until it has nothing left: `feed` adds a request while the
// engine has room and says whether more may come, `take` handles each
// completed request (and may add more), and `progress`, when given, runs
// after each wait to show what requests still in flight have read so far.
// What is printed is written before each wait, so that results show as they
// come; a write that fails ends the run at once, since nothing more can be
// shown.
void drive(client::Engine& engine, Output& output, const std::function<bool()>& feed,
           const std::function<void(client::Result&)>& take, const std::function<void()>& progress = nullptr);

}  // namespace tools
}  // namespace quillow
