// SPDX-License-Identifier: MIT
// The walks of quillow-walk: one subtree of each agent through one client
// engine. The walk of a single agent is printed step by step as it goes;
// the walks of -f FILE each once complete, so that an agent's objects stand
// together, as quillow-get -f prints them.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "../client/engine.h"
#include "fetch.h"
#include "outcome.h"
#include "output.h"
#include "progress.h"

namespace quillow {
namespace tools {

class Walker {
public:
    // `leaf` fetches the root of a subtree that holds nothing, for an
    // operator who walks a leaf wants the leaf itself. `progress` may be
    // null.
    Walker(client::Engine& engine, const std::string& root, const LineFormat& format, std::string& out, Tally& tally,
           Fetcher& leaf, Progress* progress, bool stepByStep)
        : engine_(engine),
          root_(root),
          format_(format),
          out_(out),
          tally_(tally),
          leaf_(leaf),
          progress_(progress),
          stepByStep_(stepByStep) {}

    // Starts a walk of the agent with the settings of `base`.
    void add(const std::string& agent, const client::Request& base);
    // Prints the root's line with `reason` as its error, for an agent that
    // cannot be asked ("badSettings"), and counts it as a usage error.
    void refuse(const std::string& agent, const char* reason);
    // Takes a completed walk of this walker's (false: not one of its own).
    bool handle(client::Result& result);
    // Step by step: prints what the walks in flight have read so far.
    void showSteps();

private:
    struct Walk {
        std::string agent;
        client::Request base;
        // Objects printed while the walk ran.
        std::size_t shown = 0;
    };

    void print(Walk& walk, const std::vector<client::Binding>& bindings);
    void end(Walk& walk, const client::Result& result);

    client::Engine& engine_;
    const std::string& root_;
    const LineFormat& format_;
    std::string& out_;
    Tally& tally_;
    Fetcher& leaf_;
    Progress* progress_;
    bool stepByStep_;
    std::unordered_map<client::RequestHandle, Walk> walks_;
    std::vector<client::Binding> read_;
};

}  // namespace tools
}  // namespace quillow
