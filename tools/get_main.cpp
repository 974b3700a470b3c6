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

// Agents in flight at once with -f. Every silent agent holds its place for
// its whole timeout and retries, so a window well above the share of
// silent agents keeps the answering ones moving: 2,000 agents, one in fifty
// silent, complete in the time a silent one takes to time out with this
// window (TODO-MEASURE). Replies to a full window arrive in one burst, and 1,024 short
// replies fit the engine's receive buffer many times over.
constexpr std::size_t kAgentWindow = 1024;

}  // namespace

int main(int argc, char** argv) {
    quillow::tools::Options options;
    quillow::tools::Output output(quillow::tools::programName(Program::Get));
    int status = 0;
    if (!quillow::tools::begin(Program::Get, argc, argv, options, output, status)) return status;

    std::unique_ptr<AgentFile> file;
    if (options.fromFile) {
        file.reset(new AgentFile(options.agentFile));
        if (!file->isOpen()) {
            std::fprintf(stderr, "quillow-get: cannot read %s: %s\n", options.agentFile.c_str(),
                         std::strerror(file->error()));
            return quillow::tools::kExitUsage;
        }
    }

    quillow::client::EngineOptions engineOptions;
    engineOptions.window = options.fromFile ? kAgentWindow : 1;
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
                std::fprintf(stderr, "quillow-get: cannot read %s after line %zu: %s\n", options.agentFile.c_str(),
                             file->lineNumber(), std::strerror(file->error()));
                inputFailed = true;
            }
            return false;
        }
        if (cut) {
            // Its text is not shown whole, so standard error says which
            // line it was.
            std::fprintf(stderr, "quillow-get: %s:%zu: a line longer than %zu bytes is no agent\n",
                         options.agentFile.c_str(), file->lineNumber(), AgentFile::kMaxLine);
            agent += "...";
        }
        fetcher.add(agent);
        return true;
    };
    const auto take = [&](quillow::client::Result& result) { fetcher.handle(result); };
    quillow::tools::drive(engine, output, feed, take);
    return output.finish(inputFailed ? quillow::tools::kExitUsage : tally.status());
}
