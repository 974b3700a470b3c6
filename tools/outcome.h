// SPDX-License-Identifier: MIT
// What the objects of a run of quillow-get, quillow-walk or quillow-set
// came to, as the one exit status of the run (tools/exit_status.h).
#pragma once

#include "../client/result.h"
#include "exit_status.h"

namespace quillow {
namespace tools {

// Gathered as results arrive.
class Tally {
public:
    void noAnswer() { noAnswer_ = true; }
    void objectError() { objectError_ = true; }
    // Settings that no agent could be asked with, found only once the run
    // had started (a line of -f FILE), or a file that could not be read to
    // its end.
    void usage() { usage_ = true; }
    // A usage error outweighs the rest, as the operator must mend it first;
    // an agent that gave no answer outweighs an object that came back as an
    // error: the first says nothing is known of that agent at all.
    int status() const {
        return usage_ ? kExitUsage : noAnswer_ ? kExitNoAnswer : objectError_ ? kExitObjectError : kExitOk;
    }

private:
    bool usage_ = false;
    bool noAnswer_ = false;
    bool objectError_ = false;
};

// A request that ended without a reply to read (any status but Ok and
// AgentError), as the agent's outcome.
enum class Ending {
    // An SNMPv3 agent refused the request's user, level or keys in a Report:
    // it answered (kExitObjectError).
    Refused,
    // Nothing came back, or nothing could be sent (kExitNoAnswer).
    NoAnswer,
    // The request's own settings could not be used (kExitUsage).
    BadSettings,
};
Ending endingOf(client::Status status);

// The error word of such a request: "timeout", "unresolved" (also for a
// target text of no form), or the engine's name for the status
// ("sendFailed", "wrongDigest", ...).
const char* endingWord(client::Status status);

// Counts the ending in the tally.
void tallyEnding(Tally& tally, client::Status status);

}  // namespace tools
}  // namespace quillow
