// SPDX-License-Identifier: MIT
// quillow-walk: every object of a subtree of one agent, read with GETNEXT
// (SNMPv1) or GETBULK (SNMPv2c) requests one after another by the client
// engine.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fetch.h"
#include "outcome.h"
#include "program.h"

namespace {

using quillow::tools::Program;

}  // namespace

int main(int argc, char** argv) {
    quillow::tools::Options options;
    quillow::tools::Output output(quillow::tools::programName(Program::Walk));
    int status = 0;
    if (!quillow::tools::begin(Program::Walk, argc, argv, options, output, status)) return status;

    quillow::client::EngineOptions engineOptions;
    engineOptions.window = 1;
    quillow::client::Engine engine(engineOptions);
    quillow::tools::Tally tally;
    const quillow::tools::LineFormat format(options.json, false);
    quillow::tools::Fetcher fetcher(engine, options, format, output.buffer(), tally);
    const std::string& root = options.oids.front();

    quillow::client::RequestHandle walkHandle = 0;
    // Objects printed while the walk ran: a long walk shows as it goes.
    std::size_t streamed = 0;
    std::vector<quillow::client::Binding> read;

    const auto feed = [&]() -> bool {
        quillow::client::Request walk =
            quillow::tools::requestFor(options, options.agent, quillow::client::Operation::Walk);
        walk.oids.push_back(root);
        walkHandle = engine.add(std::move(walk));
        if (walkHandle == 0) {
            format.error(output.buffer(), options.agent, root, "outOfMemory");
            tally.noAnswer();
        }
        return false;
    };
    const auto print = [&](const std::vector<quillow::client::Binding>& bindings) {
        std::string& out = output.buffer();
        for (const quillow::client::Binding& binding : bindings) {
            // An agent may answer a step with an exception for an object
            // inside the subtree; the walk goes on after it, and the object
            // is told as an error, as quillow-get tells it.
            if (binding.exception != quillow::client::Exception::None) {
                format.error(out, options.agent, binding.oid, quillow::client::exceptionName(binding.exception));
                tally.objectError();
                continue;
            }
            format.value(out, options.agent, binding.oid, binding.typeName, binding.text);
        }
        streamed += bindings.size();
    };
    const auto progress = [&]() {
        read.clear();
        if (engine.takeBindings(walkHandle, read) > 0) print(read);
    };
    const auto take = [&](quillow::client::Result& result) {
        if (fetcher.handle(result)) return;
        std::string& out = output.buffer();
        print(result.bindings);
        switch (result.status) {
            case quillow::client::Status::Ok:
                // A walk of a leaf finds nothing under it; what an operator
                // who walks a leaf wants is the leaf itself, so an empty
                // subtree is followed by a GET of its root, whose line says
                // what is there: a value, or the agent's error or exception
                // (which then counts as an object that gave no value).
                if (streamed == 0) fetcher.add(options.agent);
                break;
            case quillow::client::Status::AgentError:
                // The objects read before the error stand; the line after
                // them names the error on the subtree's root.
                format.error(out, options.agent, root, quillow::client::errorStatusName(result.errorStatus).c_str());
                tally.objectError();
                break;
            case quillow::client::Status::AgentLoop:
                // The agent named an object that does not follow the one
                // before: walking on could go round for ever.
                format.error(out, options.agent, root, "agentLoop");
                tally.objectError();
                break;
            default:
                format.error(out, options.agent, root, quillow::tools::noAnswerReason(result.status));
                tally.noAnswer();
                break;
        }
    };
    quillow::tools::drive(engine, output, feed, take, progress);
    return output.finish(tally.status());
}
