// SPDX-License-Identifier: MIT
// quillow-walk: every object of a subtree of one agent, or of every agent a
// file lists, read with GETNEXT (SNMPv1) or GETBULK (SNMPv2c, SNMPv3)
// requests by the client engine.
#include <string>

#include "agent_feed.h"
#include "fetch.h"
#include "outcome.h"
#include "program.h"
#include "settings.h"
#include "walk.h"

namespace tools = quillow::tools;

int main(int argc, char** argv) {
    tools::Options options;
    tools::Output output(tools::programName(tools::Program::Walk));
    int status = 0;
    if (!tools::begin(tools::Program::Walk, argc, argv, options, output, status)) return status;

    quillow::client::Request base;
    std::string why;
    tools::requestSettings(options.settings, base, why);
    tools::AgentFeed agents(tools::Program::Walk, options, base);
    if (!agents.open()) return tools::kExitUsage;

    quillow::client::EngineOptions engineOptions;
    engineOptions.window = options.fromFile ? tools::kAgentWindow : 1;
    engineOptions.maxRequestsPerSecond = options.requestsPerSecond;
    quillow::client::Engine engine(engineOptions);
    tools::Tally tally;
    tools::Progress progress(options.fromFile && tools::isTerminal(stderr));
    output.clearsProgress(&progress);
    const tools::LineFormat format = tools::lineFormat(options, options.fromFile);
    tools::Fetcher leaf(engine, options.oids, format, output.buffer(), tally, &progress);
    // One agent's walk is shown step by step, however long; the walks of
    // many are each shown whole once complete, so that their lines do not
    // mix.
    tools::Walker walker(engine, options.oids.front(), format, output.buffer(), tally, leaf, &progress,
                         !options.fromFile);

    tools::AgentEntry entry;
    const auto feed = [&]() -> bool {
        if (!agents.next(entry)) return false;
        if (entry.refused != nullptr) {
            walker.refuse(entry.agent, entry.refused);
        } else {
            walker.add(entry.agent, entry.base);
        }
        return true;
    };
    const auto take = [&](quillow::client::Result& result) {
        if (!walker.handle(result)) leaf.handle(result);
    };
    tools::drive(
        engine, output, feed, take, [&]() { walker.showSteps(); }, &progress);
    status = output.finish(agents.failed() ? tools::kExitUsage : tally.status());
    progress.finish();
    return status;
}
