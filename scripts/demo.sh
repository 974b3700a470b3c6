#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the quillow tool and fetches the system description from a
# throwaway local agent, showing what the tool printed and its exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { printf '==> %s\n' "$*"; }

say "Checking the Debian packages the build and the agent need (compiler, CMake, Ninja, GoogleTest, snmpd, ...); missing ones are installed with apt-get, which on a fresh machine takes a few minutes of its own"
bash scripts/setup.sh
# The tool alone: the library and build/quillow are some 25 compile steps,
# about 15 s of one core's time, where the whole suite is ten times that.
# Tests, examples and benchmarks are left out of the configure;
# scripts/test.sh turns them on again in the same folder.
say "Building build/quillow alone, the library and the tool, with CMake and Ninja: about 25 steps, each shown as it finishes; under a minute on two idle cores, longer on a busy machine"
started=$(date +%s)
bash scripts/build.sh --progress --target quillow build -DQUILLOW_TEST=OFF -DQUILLOW_EXAMPLES=OFF -DQUILLOW_BENCH=OFF
say "Built build/quillow in $(( $(date +%s) - started )) s"
say "Starting a throwaway SNMP agent (net-snmp's snmpd) on 127.0.0.1:161, in a private network namespace, and fetching its system description"
echo
echo "\$ build/quillow 127.0.0.1 harbour 1.3.6.1.2.1.1.1.0"
status=0
bash scripts/with-agent.sh -- bash -c '
  status=0
  build/quillow 127.0.0.1 harbour 1.3.6.1.2.1.1.1.0 || status=$?
  echo
  echo "(exit status $status)"
  exit $status' || status=$?
echo
say "The agent is stopped and its namespace gone; nothing was left running"
exit "$status"
