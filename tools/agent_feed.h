// SPDX-License-Identifier: MIT
// The agents of a run, one after another, each with the settings it is
// asked with: the one agent of the command line, or every agent of -f FILE,
// whose lines may give settings of their own over the command line's.
#pragma once

#include <memory>
#include <string>

#include "../client/request.h"
#include "agent_file.h"
#include "options.h"

namespace quillow {
namespace tools {

struct AgentEntry {
    std::string agent;
    // The settings to ask it with (the target and the objects are the
    // caller's to fill in).
    client::Request base;
    // Not empty when the line's settings cannot be used: standard error has
    // said why, and the agent is not to be asked.
    const char* refused = nullptr;
};

class AgentFeed {
public:
    // `base` holds the command line's settings, checked already.
    AgentFeed(Program program, const Options& options, const client::Request& base);

    // Opens -f FILE; false when it cannot be read, which standard error
    // then says.
    bool open();
    // The next agent; false when there is none left, or when the file could
    // not be read on or was refused (failed() then tells, and standard error
    // has said why).
    bool next(AgentEntry& entry);
    bool failed() const { return failed_; }

private:
    bool nextLine(AgentEntry& entry);
    void say(const std::string& text) const;

    Program program_;
    const Options& options_;
    const client::Request& base_;
    std::unique_ptr<AgentFile> file_;
    std::string shownFile_;
    bool given_ = false;
    bool failed_ = false;
    // Whether anyone but its owner may read the file: a line that gives a
    // secret then stops the run.
    bool shared_ = false;
};

}  // namespace tools
}  // namespace quillow
