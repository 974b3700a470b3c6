// SPDX-License-Identifier: MIT
// quillow-get: fetches SNMP objects from one agent, or from every agent a
// file lists, with one GET per agent through the client engine.
#include <string>

#include "agent_feed.h"
#include "fetch.h"
#include "outcome.h"
#include "program.h"
#include "settings.h"

namespace tools = quillow::tools;

int main(int argc, char** argv) {
    tools::Options options;
    tools::Output output(tools::programName(tools::Program::Get));
    int status = 0;
    if (!tools::begin(tools::Program::Get, argc, argv, options, output, status)) return status;

    // Checked already by the command line's reading.
    quillow::client::Request base;
    std::string why;
    tools::requestSettings(options.settings, base, why);
    tools::AgentFeed agents(tools::Program::Get, options, base);
    if (!agents.open()) return tools::kExitUsage;

    quillow::client::EngineOptions engineOptions;
    engineOptions.window = options.fromFile ? tools::kAgentWindow : 1;
    engineOptions.maxRequestsPerSecond = options.requestsPerSecond;
    quillow::client::Engine engine(engineOptions);
    tools::Tally tally;
    tools::Progress progress(options.fromFile && tools::isTerminal(stderr));
    output.clearsProgress(&progress);
    // With -f every line names its agent, however many the file lists, so
    // that a script reads every run alike.
    const tools::LineFormat format = tools::lineFormat(options, options.fromFile);
    tools::Fetcher fetcher(engine, options.oids, format, output.buffer(), tally, &progress);

    tools::AgentEntry entry;
    const auto feed = [&]() -> bool {
        if (!agents.next(entry)) return false;
        if (entry.refused != nullptr) {
            fetcher.refuse(entry.agent, entry.refused);
        } else {
            fetcher.add(entry.agent, entry.base);
        }
        return true;
    };
    const auto take = [&](quillow::client::Result& result) { fetcher.handle(result); };
    tools::drive(engine, output, feed, take, nullptr, &progress);
    status = output.finish(agents.failed() ? tools::kExitUsage : tally.status());
    progress.finish();
    return status;
}
