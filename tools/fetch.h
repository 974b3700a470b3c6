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
#include "progress.h"

namespace quillow {
namespace tools {

class Fetcher {
public:
    // `oids` are the objects asked of every agent; `progress` may be null.
    Fetcher(client::Engine& engine, const std::vector<std::string>& oids, const LineFormat& format, std::string& out,
            Tally& tally, Progress* progress)
        : engine_(engine), oids_(oids), format_(format), out_(out), tally_(tally), progress_(progress) {}

    // Queues a GET of every object from the agent, with the settings of
    // `base` (version, community or SNMPv3 user, timeout, retries).
    void add(const std::string& agent, const client::Request& base);
    // Prints every object of an agent that cannot be asked, with `reason`
    // as its error ("badSettings"), and counts it as a usage error.
    void refuse(const std::string& agent, const char* reason);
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
        client::Request base;
        std::vector<Object> objects;
        // The objects the request in flight asks for, by index.
        std::vector<std::size_t> asked;
        bool answered = false;
    };

    // Asks for the objects in `asked`; false when the request could not
    // even be queued (they are then settled as not sent).
    bool send(std::uint64_t id, Agent& agent);
    void answer(Agent& agent, client::Result& result);
    // False when the objects left are being asked again.
    bool agentError(std::uint64_t id, Agent& agent, const client::Result& result);
    void settle(Object& object, std::string reason);
    void print(const Agent& agent);

    client::Engine& engine_;
    const std::vector<std::string>& oids_;
    const LineFormat& format_;
    std::string& out_;
    Tally& tally_;
    Progress* progress_;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, Agent> agents_;
};

}  // namespace tools
}  // namespace quillow
