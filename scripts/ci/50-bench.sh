#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: benchmarks built and each run once briefly, the summary and plot made from their output, the client engine against simulated agents, quillow-get and quillow-walk beside net-snmp's tools, and the process timing run (no speed is judged)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/bench.sh codec --quick
bash scripts/bench.sh client --quick
bash scripts/bench.sh tools --quick
bash scripts/bench.sh process 30
