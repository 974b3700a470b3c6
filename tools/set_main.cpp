// SPDX-License-Identifier: MIT
// quillow-set: sets SNMP objects of one agent with one SET through the
// client engine, and prints what the agent answered.
#include <string>
#include <utility>

#include "fetch.h"
#include "outcome.h"
#include "program.h"
#include "settings.h"

namespace tools = quillow::tools;
namespace client = quillow::client;

namespace {

// The agent's answer: its bindings, in the forms of quillow-get. An answer
// that leaves an object out says nothing of it: "missing".
void printAnswer(const tools::LineFormat& format, std::string& out, const tools::Options& options,
                 const client::Result& result, tools::Tally& tally) {
    for (std::size_t k = 0; k < options.values.size(); ++k) {
        if (k >= result.bindings.size()) {
            format.error(out, options.agent, options.values[k].oid, "missing");
            tally.objectError();
            continue;
        }
        const client::Binding& binding = result.bindings[k];
        if (binding.exception != client::Exception::None) {
            format.error(out, options.agent, binding.oid, client::exceptionName(binding.exception));
            tally.objectError();
        } else {
            format.value(out, options.agent, binding.oid, binding.typeName, binding.text);
        }
    }
}

// A SET is done whole or not at all, so an error-status leaves every
// object as it was: the object its error-index names gets the error, the
// others "notSet". An index that names no object (0 for tooBig or genErr)
// gives the error to every object.
void printRefusal(const tools::LineFormat& format, std::string& out, const tools::Options& options,
                  const client::Result& result) {
    const std::string name = client::errorStatusName(result.errorStatus);
    const auto index = result.errorIndex;
    const bool named = index >= 1 && static_cast<std::size_t>(index) <= options.values.size();
    for (std::size_t k = 0; k < options.values.size(); ++k) {
        const bool atFault = !named || k + 1 == static_cast<std::size_t>(index);
        format.error(out, options.agent, options.values[k].oid, atFault ? name.c_str() : "notSet");
    }
}

}  // namespace

int main(int argc, char** argv) {
    tools::Options options;
    tools::Output output(tools::programName(tools::Program::Set));
    int status = 0;
    if (!tools::begin(tools::Program::Set, argc, argv, options, output, status)) return status;

    client::Request request;
    std::string why;
    tools::requestSettings(options.settings, request, why);
    request.target = options.agent;
    request.operation = client::Operation::Set;
    request.values = options.values;

    client::EngineOptions engineOptions;
    engineOptions.window = 1;
    client::Engine engine(engineOptions);
    tools::Tally tally;
    const tools::LineFormat format = tools::lineFormat(options, false);
    std::string& out = output.buffer();

    const auto feed = [&]() -> bool {
        if (engine.add(std::move(request)) == 0) {
            for (const client::SetValue& value : options.values)
                format.error(out, options.agent, value.oid, "outOfMemory");
            tally.noAnswer();
        }
        return false;
    };
    const auto take = [&](client::Result& result) {
        switch (result.status) {
            case client::Status::Ok: printAnswer(format, out, options, result, tally); break;
            case client::Status::AgentError:
                printRefusal(format, out, options, result);
                tally.objectError();
                break;
            default:
                for (const client::SetValue& value : options.values) {
                    format.error(out, options.agent, value.oid, tools::endingWord(result.status));
                }
                tools::tallyEnding(tally, result.status);
                break;
        }
    };
    tools::drive(engine, output, feed, take);
    return output.finish(tally.status());
}
