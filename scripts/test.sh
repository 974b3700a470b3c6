#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite: installs what it needs, builds, and runs every unit
# and end-to-end test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# On, whatever the folder's cache says: scripts/demo.sh configures build/
# for the tool alone.
bash scripts/build.sh build -DQUILLOW_TEST=ON -DQUILLOW_EXAMPLES=ON
ctest --test-dir build --output-on-failure --timeout 120 -j "$(nproc 2>/dev/null || echo 2)"
