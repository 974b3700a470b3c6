// SPDX-License-Identifier: MIT
// What the objects of a run of quillow-get or quillow-walk came to, as the
// one exit status of the run (tools/exit_status.h).
#pragma once

#include "exit_status.h"

namespace quillow {
namespace tools {

// Gathered as results arrive.
class Tally {
public:
    void noAnswer() { noAnswer_ = true; }
    void objectError() { objectError_ = true; }
    // An agent that gave no answer outweighs an object that came back as an
    // error: the first says nothing is known of that agent at all.
    int status() const { return noAnswer_ ? kExitNoAnswer : objectError_ ? kExitObjectError : kExitOk; }

private:
    bool noAnswer_ = false;
    bool objectError_ = false;
};

}  // namespace tools
}  // namespace quillow
