// SPDX-License-Identifier: MIT
// The allocation-failure injector for a whole program, loaded ahead of the
// C++ run-time with LD_PRELOAD: it fails the allocation that the environment
// names, and at exit writes what it saw to a file, so that a test can run a
// real program (send_trap, say) once for every allocation it makes.
//
//   QUILLOW_FAIL_AT=N          fail the N-th allocation (0: none)
//   QUILLOW_FAIL_PERSISTENT=1  and every one after it
//   QUILLOW_FAIL_REPORT=FILE   where to write "seen S met M throwing T live L"
#include <cstdio>
#include <cstdlib>

#include "alloc_injector_operators.h"

namespace {

const char* reportPath = nullptr;

void writeReport() {
    std::FILE* report = std::fopen(reportPath, "w");
    if (report == nullptr) return;
    const quillow::test::Injector& i = quillow::test::injector;
    std::fprintf(report, "seen %zu met %d throwing %zu live %ld\n", i.seen, i.metFailure ? 1 : 0, i.throwingCalls,
                 i.live);
    std::fclose(report);
}

// Armed before main runs; the report is written after main has returned and
// the program's own exit handlers have run, so every block still live then
// was leaked.
__attribute__((constructor)) void armFromEnvironment() {
    reportPath = std::getenv("QUILLOW_FAIL_REPORT");
    if (reportPath == nullptr) return;
    const char* at = std::getenv("QUILLOW_FAIL_AT");
    const char* persistent = std::getenv("QUILLOW_FAIL_PERSISTENT");
    quillow::test::arm(at != nullptr ? std::strtoul(at, nullptr, 10) : 0,
                       persistent != nullptr && persistent[0] == '1');
    std::atexit(writeReport);
}

}  // namespace
