// SPDX-License-Identifier: MIT
// Standard output of the quillow tool: everything the tool prints is held
// until the end, and a value that cannot be written is a failure of its own.
#pragma once

namespace quillow {
namespace cli {

// Holds standard output in a buffer that takes the largest text the tool can
// print, so that nothing is written before finishOutput. Called first.
void holdOutput();

// Writes out what was printed. When that fails (a full disk, a closed
// standard output), says so in one line on standard error and gives
// kExitOutputFailed; otherwise gives the status unchanged.
int finishOutput(int status);

}  // namespace cli
}  // namespace quillow
