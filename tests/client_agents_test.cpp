// SPDX-License-Identifier: MIT
// The client engine polling 2,000 agents at once, some of them silent: one
// simulated agent at each of 2,000 loopback addresses behind one socket.
// Every request must complete exactly once, with the agent's own answer or,
// for a silent agent, as a timeout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/engine.h"
#include "support/agents.h"

namespace quillow {
namespace client {
namespace {

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

TEST(ClientEngineAtScale, PollsTwoThousandAgentsAndChecksEveryResult) {
    test::AgentsOptions options;
    options.count = 2000;
    options.delayMs = 2;
    options.silentEvery = 50;
    test::SimulatedAgents agents(options);
    ASSERT_TRUE(agents.ok()) << agents.error();
    agents.start();

    EngineOptions engineOptions;
    engineOptions.window = 500;
    Engine engine(engineOptions);
    for (std::size_t i = 0; i < options.count; ++i) {
        Request r;
        r.target = dotted(options.firstAddress + static_cast<std::uint32_t>(i)) + ":" + std::to_string(agents.port());
        r.oids = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"};
        r.timeoutMs = 500;
        r.retries = 1;
        r.userData = i;
        engine.add(r);
    }

    std::vector<int> seen(options.count, 0);
    std::size_t answered = 0;
    std::size_t timedOut = 0;
    while (engine.perform(50) > 0 || engine.hasResult()) {
        while (std::optional<Result> r = engine.next()) {
            ASSERT_LT(r->userData, options.count);
            const std::size_t i = static_cast<std::size_t>(r->userData);
            ++seen[i];
            const std::uint32_t address = options.firstAddress + static_cast<std::uint32_t>(i);
            if (agents.isSilent(i)) {
                EXPECT_EQ(r->status, Status::Timeout) << r->target;
                ++timedOut;
                continue;
            }
            ASSERT_EQ(r->status, Status::Ok) << r->target << ": " << statusName(r->status);
            ASSERT_EQ(r->bindings.size(), 2u) << r->target;
            EXPECT_EQ(r->bindings[0].oid, "1.3.6.1.2.1.1.5.0");
            EXPECT_EQ(r->bindings[1].oid, "1.3.6.1.2.1.1.6.0");
            EXPECT_EQ(r->bindings[0].text, test::agentText(address)) << r->target;
            EXPECT_EQ(r->bindings[1].text, test::agentText(address)) << r->target;
            ++answered;
        }
    }
    agents.stop();
    for (std::size_t i = 0; i < options.count; ++i) EXPECT_EQ(seen[i], 1) << "agent " << i;
    EXPECT_EQ(timedOut, options.count / options.silentEvery);
    EXPECT_EQ(answered, options.count - timedOut);
    const Statistics& s = engine.statistics();
    EXPECT_EQ(s.requestsCompleted, options.count);
    EXPECT_EQ(s.repliesMatched, answered);
    // A silent agent is asked twice (one retry); the others may be asked
    // again too when a reply was slow, but never more than twice.
    EXPECT_GE(s.datagramsSent, options.count + timedOut);
    EXPECT_LE(s.datagramsSent, 2 * options.count);
}

}  // namespace
}  // namespace client
}  // namespace quillow
