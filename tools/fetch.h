// SPDX-License-Identifier: MIT
// The GETs of quillow-get (and of quillow-walk's look at a subtree's root):
// the same objects from each agent, through one client engine, each agent's
// lines printed together once all of its objects are known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "../client/engine.h"
#include "options.h"
#include "outcome.h"
#include "output.h"

namespace quillow {
namespace tools {

// A request of the command line's settings to the agent.
client::Request requestFor(const Options& options, const std::string& agent, client::Operation operation);

// The error word of a request that got no answer: "timeout", "unresolved",
// or the engine's name for the status ("sendFailed", ...).
const char* noAnswerReason(client::Status status);

class Fetcher {
public:
    Fetcher(client::Engine& engine, const Options& options, const LineFormat& format, std::string& out, Tally& tally)
        : engine_(engine), options_(options), format_(format), out_(out), tally_(tally) {}

    // Queues a GET of every object of the command line from the agent.
    void add(const std::string& agent);
    // Takes a completed request of this fetcher's (false: not one of its
    // own). When all the agent's objects are known, its lines are printed.
    bool handle(client::Result& result);
    // Agents whose lines are not printed yet.
    std::size_t pending() const { return agents_.size(); }

private:
    // What one object of one agent came to.
    struct Object {
        std::string oid;  // the agent's name for it once it answered
        const char* type = nullptr;
        std::string text;  // the value, or the error word
        bool isError = false;
    };
    struct Agent {
        std::string name;
        std::vector<Object> objects;
        // The objects the request in flight asks for, by index.
        std::vector<std::size_t> asked;
    };

    // Asks for the objects in `asked`; false when the request could not
    // even be queued (they are then settled as not sent).
    bool send(std::uint64_t id, Agent& agent);
    void settle(Object& object, std::string reason);
    void print(const Agent& agent);

    client::Engine& engine_;
    const Options& options_;
    const LineFormat& format_;
    std::string& out_;
    Tally& tally_;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, Agent> agents_;
};

}  // namespace tools
}  // namespace quillow
