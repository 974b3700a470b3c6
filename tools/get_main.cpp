// SPDX-License-Identifier: MIT
// quillow-get: fetches SNMP objects from one agent, or from every agent a
// file lists, with one GET per agent through the client engine.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "agent_file.h"
#include "fetch.h"
#include "outcome.h"
#include "program.h"

namespace {

using quillow::tools::AgentFile;
using quillow::tools::Program;

// Agents in flight at once with -f. A silent agent holds its place for its
// whole timeout and retries, so the window sets how many dead agents a list
// can hold before they, not the answering ones, set the time: with -t 1
// -r 1, 2,000 agents of which 40 stay silent take 2.0 s with a window of
// 64 to 4,096 alike, but with 1,000 silent they take 32 s at 64, 8 s at 256,
// 4 s at 512 and 2 s at 1,024. What bounds it is the burst of replies to a
// full window: with the receive buffer a default Linux system grants a
// socket (net.core.rmem_max, 208 KiB), 2,000 simulated agents that answer
// at once on loopback lost none of their replies at a window of 512, but
// 225 at 768 and 475 at 1,024, each of which costs a retry or, with -r 0, a
// timeout reported for an agent that answered. Measured in
// docs/BENCHMARKS.md.
constexpr std::size_t kAgentWindow = 512;

}  // namespace

int main(int argc, char** argv) {
    quillow::tools::Options options;
    quillow::tools::Output output(quillow::tools::programName(Program::Get));
    int status = 0;
    if (!quillow::tools::begin(Program::Get, argc, argv, options, output, status)) return status;

    std::unique_ptr<AgentFile> file;
    // A file name with a line break in it must not break a message in two.
    const std::string shownFile = quillow::tools::escapedControls(options.agentFile);
    if (options.fromFile) {
        file.reset(new AgentFile(options.agentFile));
        if (!file->isOpen()) {
            std::fprintf(stderr, "quillow-get: cannot read %s: %s\n", shownFile.c_str(), std::strerror(file->error()));
            return quillow::tools::kExitUsage;
        }
    }

    quillow::client::EngineOptions engineOptions;
    engineOptions.window = options.fromFile ? kAgentWindow : 1;
    engineOptions.maxRequestsPerSecond = options.requestsPerSecond;
    quillow::client::Engine engine(engineOptions);
    quillow::tools::Tally tally;
    // With -f every line names its agent, however many the file lists, so
    // that a script reads every run alike.
    const quillow::tools::LineFormat format(options.json, options.fromFile);
    quillow::tools::Fetcher fetcher(engine, options, format, output.buffer(), tally);

    bool inputFailed = false;
    std::string agent;
    const auto feed = [&]() -> bool {
        if (file == nullptr) {
            fetcher.add(options.agent);
            return false;
        }
        bool cut = false;
        if (!file->next(agent, cut)) {
            if (file->error() != 0) {
                std::fprintf(stderr, "quillow-get: cannot read %s after line %s: %s\n", shownFile.c_str(),
                             std::to_string(file->lineNumber()).c_str(), std::strerror(file->error()));
                inputFailed = true;
            }
            return false;
        }
        if (cut) {
            // Its text is not shown whole, so standard error says which
            // line it was.
            std::fprintf(stderr, "quillow-get: %s:%s: a line longer than %s bytes is no agent\n", shownFile.c_str(),
                         std::to_string(file->lineNumber()).c_str(), std::to_string(AgentFile::kMaxLine).c_str());
            agent += "...";
        }
        fetcher.add(agent);
        return true;
    };
    const auto take = [&](quillow::client::Result& result) { fetcher.handle(result); };
    quillow::tools::drive(engine, output, feed, take);
    return output.finish(inputFailed ? quillow::tools::kExitUsage : tally.status());
}
