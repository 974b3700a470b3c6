#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Quillow and fetches the system description from a throwaway local
# agent, showing what the tool printed and its exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { printf '==> %s\n' "$*"; }

say "Checking the Debian packages the build and the agent need (compiler, CMake, Ninja, GoogleTest, snmpd, ...); missing ones are installed with apt-get"
bash scripts/setup.sh
say "Building the tool and its tests in build/ with CMake and Ninja (the first build takes a minute or two)"
started=$(date +%s)
bash scripts/build.sh build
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
