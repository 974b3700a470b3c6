// SPDX-License-Identifier: MIT
#include "program.h"

#include <quillow/version.h>

#include <cstdio>

#include "outcome.h"

namespace quillow {
namespace tools {

bool begin(Program program, int argc, const char* const* argv, Options& options, Output& output, int& status) {
    std::string error;
    const bool usable = parseCommandLine(program, argc, argv, options, error);
    if (options.help) {
        output.buffer() += usageText(program);
        status = output.finish(kExitOk);
        return false;
    }
    if (options.showVersion) {
        output.buffer() += std::string(programName(program)) + " (Quillow) " QUILLOW_VERSION_STRING "\n";
        status = output.finish(kExitOk);
        return false;
    }
    if (!usable) {
        std::fprintf(stderr, "%s: %s\n", programName(program), error.c_str());
        status = kExitUsage;
        return false;
    }
    return true;
}

LineFormat lineFormat(const Options& options, bool agentPrefix) {
    const bool durations =
        options.ticks == TicksForm::Duration || (options.ticks == TicksForm::Auto && isTerminal(stdout));
    return LineFormat(options.json, agentPrefix, options.form, durations);
}

void drive(client::Engine& engine, Output& output, const std::function<bool()>& feed,
           const std::function<void(client::Result&)>& take, const std::function<void()>& step, Progress* progress) {
    bool feeding = true;
    for (;;) {
        // Results first: each one handed over makes room for one more
        // request, and a full window fed before them would wait for a
        // deadline with nothing new in flight.
        while (std::optional<client::Result> result = engine.next()) take(*result);
        // An engine with nothing running always takes one more: one that
        // could not be made has no room at all, and each request added to
        // it then completes at once as not sent.
        while (feeding && (engine.room() > 0 || engine.running() == 0)) feeding = feed();
        if (!output.flushIfLarge()) return;
        if (engine.running() == 0 && !engine.hasResult()) {
            if (!feeding) return;
            continue;
        }
        if (!output.flush()) return;
        // A progress line is drawn again while silent agents hold the run
        // up, so that its rate keeps telling the truth.
        engine.perform(progress != nullptr && progress->isShown() ? 250 : -1);
        if (step) step();
        if (progress != nullptr) progress->show();
    }
}

}  // namespace tools
}  // namespace quillow
