#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: the whole suite again under AddressSanitizer (with its leak checker) and UndefinedBehaviorSanitizer, but for the tests that build the example consumer
# The consumer tests check how the library builds and installs into another
# project, which the plain run of the suite covers; the code they run is the
# unit tests' own, and their builds took a fifth of this step.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh build-asan -DQUILLOW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 300 -j "$(nproc 2>/dev/null || echo 2)" -LE '^consumer$'
