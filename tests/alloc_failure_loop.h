// SPDX-License-Identifier: MIT
// The allocation-failure loop, stated once: a test names an operation and
// what to check after it, and the harness runs the operation once for every
// allocation it makes, failing that allocation (only that one, and in a
// second round that one and every one after it) until a run meets no
// failure. After every run nothing may have escaped as bad_alloc, no
// throwing operator new may have been used, and no block may be left live.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <string>

#include "alloc_injector.h"

namespace quillow {
namespace test {

// No operation may go on for ever; this many steps are far beyond any here.
constexpr std::size_t kMaxFailureSteps = 10000;

// What one run under the injector saw.
struct Sighting {
    bool met = false;    // the failure was reached
    bool threw = false;  // bad_alloc escaped from the code under test
    std::size_t throwingCalls = 0;
    long leaked = 0;  // blocks still live once the result is gone
};

// The loop itself, for any way of running a step (in this process, or a whole
// program with the injector preloaded): `step(n, persistent, label)` runs the
// operation with the n-th allocation failing, checks what it left behind and
// tells what the injector saw. Returns how many runs met a failure.
// Code built on the standard containers (the client engine) allocates with
// the throwing operator new and catches bad_alloc itself; for it only an
// escaping bad_alloc is a fault.
enum class ThrowingNew { Fault, Allowed };

inline std::size_t forEachFailureStep(const std::string& name,
                                      const std::function<Sighting(std::size_t, bool, const std::string&)>& step,
                                      ThrowingNew throwingNew = ThrowingNew::Fault) {
    std::size_t failures = 0;
    for (const bool persistent : {false, true}) {
        for (std::size_t n = 1;; ++n) {
            if (n >= kMaxFailureSteps) {
                ADD_FAILURE() << name << ": the operation never ran through";
                break;
            }
            const std::string label =
                name + ", allocation " + std::to_string(n) + (persistent ? " and every one after it" : " only");
            const Sighting seen = step(n, persistent, label);
            EXPECT_FALSE(seen.threw) << label << ": bad_alloc escaped";
            if (throwingNew == ThrowingNew::Fault) {
                EXPECT_EQ(seen.throwingCalls, 0u) << label << ": a throwing operator new was used";
            }
            EXPECT_EQ(seen.leaked, 0) << label << ": blocks leaked";
            if (!seen.met) break;
            ++failures;
        }
    }
    return failures;
}

// The loop over an operation of this process: `run()` makes a Result with
// the injector armed (only its own allocations count), `check(label, result,
// met)` judges it, and the result is then destroyed before the leak count.
template <typename Result>
std::size_t forEachAllocationFailure(const std::string& name, const std::function<Result()>& run,
                                     const std::function<void(const std::string&, Result&, bool)>& check,
                                     ThrowingNew throwingNew = ThrowingNew::Fault) {
    return forEachFailureStep(
        name,
        [&](std::size_t n, bool persistent, const std::string& label) {
            Sighting seen;
            const long liveBefore = injector.live;
            {
                Result result{};
                arm(n, persistent);
                try {
                    result = run();
                } catch (const std::bad_alloc&) {
                    seen.threw = true;
                }
                disarm();
                seen.met = injector.metFailure;
                seen.throwingCalls = injector.throwingCalls;
                check(label, result, seen.met);
            }
            seen.leaked = injector.live - liveBefore;
            return seen;
        },
        throwingNew);
}

}  // namespace test
}  // namespace quillow
