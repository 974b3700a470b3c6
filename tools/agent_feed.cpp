// SPDX-License-Identifier: MIT
#include "agent_feed.h"

#include <cstdio>
#include <cstring>

#include "settings.h"

namespace quillow {
namespace tools {

AgentFeed::AgentFeed(Program program, const Options& options, const client::Request& base)
    : program_(program),
      options_(options),
      base_(base),
      // A file name with a line break in it must not break a message in two.
      shownFile_(escapedControls(options.agentFile)) {}

void AgentFeed::say(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", programName(program_), text.c_str());
}

bool AgentFeed::open() {
    if (!options_.fromFile) return true;
    file_.reset(new AgentFile(options_.agentFile));
    if (!file_->isOpen()) {
        say("cannot read " + shownFile_ + ": " + std::strerror(file_->error()));
        return false;
    }
    shared_ = file_->othersMayRead();
    return true;
}

bool AgentFeed::next(AgentEntry& entry) {
    entry.refused = nullptr;
    if (!options_.fromFile) {
        if (given_) return false;
        given_ = true;
        entry.agent = options_.agent;
        entry.base = base_;
        return true;
    }
    return !failed_ && nextLine(entry);
}

bool AgentFeed::nextLine(AgentEntry& entry) {
    std::string line;
    bool cut = false;
    if (!file_->next(line, cut)) {
        if (file_->error() != 0) {
            say("cannot read " + shownFile_ + " after line " + std::to_string(file_->lineNumber()) + ": " +
                std::strerror(file_->error()));
            failed_ = true;
        }
        return false;
    }
    const std::string where = shownFile_ + ":" + std::to_string(file_->lineNumber()) + ": ";
    if (cut) {
        // Its text is not shown whole, so standard error says which line it
        // was, and its beginning stands for it on the output.
        say(where + "a line longer than " + std::to_string(AgentFile::kMaxLine) + " bytes is no agent");
        entry.agent = line + "...";
        entry.base = base_;
        return true;
    }
    Settings settings = options_.settings;
    bool secret = false;
    std::string why;
    const bool usable = parseAgentLine(program_, line, entry.agent, settings, secret, why);
    if (usable && secret && shared_) {
        // The secrets of a line are as open as the file: the run stops
        // before any of them is used, as ssh stops at a key that others can
        // read.
        say(where + unprotectedFileText(options_.agentFile == "-" ? "standard input" : shownFile_));
        failed_ = true;
        return false;
    }
    entry.base = base_;
    if (usable && line.find_first_of(" \t") == std::string::npos) return true;
    if (usable && requestSettings(settings, entry.base, why)) return true;
    say(where + why);
    if (entry.agent.empty()) entry.agent = line;
    entry.refused = "badSettings";
    return true;
}

}  // namespace tools
}  // namespace quillow
