#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The client engine timed as a whole against simulated agents on loopback,
# beside net-snmp's asynchronous API driven the same way and, for
# throughput, a plain socket loop sending the same datagram:
#   scripts/bench-client.sh [--quick] [RUNS]
# 1. Polling: one GET to each of 10,000 simulated agents (one agents process,
#    2 ms delay, 1% silent, 1 s timeout, no retry, 500 in flight). The floor
#    is the 1 s timeout that the last silent agent must wait out.
# 2. Throughput: GETs to one agent that answers at once, 256 in flight.
# Each run alternates the engines RUNS times (default 5; --quick: once, with
# fewer requests) and prints every run and the medians. Nothing here judges
# a speed: a run fails only when an answer is wrong (each one is checked).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
if [ "${1:-}" = --quick ]; then quick=true; shift; fi
runs=${1:-5}
$quick && runs=1
dir=build-bench

bash scripts/setup.sh bench
bash scripts/build.sh "$dir" -DQUILLOW_BENCH=ON -DQUILLOW_TEST=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh
work=$(mktemp -d)
check_dir=$work
agents=$dir/tests/support/quillow_agents
trap 'stop_agents; rm -rf "$work"' EXIT
# net-snmp's library keeps state of its own; here it stays in the scratch folder.
export SNMP_PERSISTENT_DIR="$work/net-snmp" MIBS='' MIBDIRS=/nonexistent

# median VALUES...: the middle value (the lower of the two middle ones).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run MODE ENGINE OPTIONS...: one run; prints its line, and its seconds and
# rate as "S R" on the last line of $work/last.
run() {
    local line
    line=$("$dir/quillow-client-bench" "$@")
    echo "  $line"
    sed -n 's/.*seconds=\([0-9.]*\).*rate=\([0-9]*\).*/\1 \2/p' <<<"$line" >"$work/last"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
count=10000
$quick && count=2000
echo "polling $count agents (2 ms delay, 1% silent, 1 s timeout, no retry, 500 in flight); floor 1.000 s"
start_agents "$agents" --count "$count" --delay-ms 2 --silent-every 100
declare -A seconds=()
for _ in $(seq "$runs"); do
    for engine in quillow net-snmp; do
        run poll "$engine" --first 127.1.0.1 --count "$count" --port "$port" --window 500 --timeout-ms 1000 --retries 0
        seconds[$engine]="${seconds[$engine]:-} $(cut -d' ' -f1 "$work/last")"
    done
done
stop_agents
# shellcheck disable=SC2086 # the lists are words on purpose
q=$(median ${seconds[quillow]}) n=$(median ${seconds[net-snmp]})
awk -v q="$q" -v n="$n" 'BEGIN { printf "median: quillow %.3f s (%.3f of the floor), net-snmp %.3f s (quillow/net-snmp %.2f)\n", q, q / 1.0, n, q / n }'

requests=200000
$quick && requests=20000
echo "throughput: $requests GETs to one agent answering at once, 256 in flight"
start_agents "$agents" --count 1
declare -A rates=()
for _ in $(seq "$runs"); do
    for engine in raw quillow net-snmp; do
        run throughput "$engine" --first 127.1.0.1 --port "$port" --in-flight 256 --requests "$requests"
        rates[$engine]="${rates[$engine]:-} $(cut -d' ' -f2 "$work/last")"
    done
done
stop_agents
# shellcheck disable=SC2086 # the lists are words on purpose
r=$(median ${rates[raw]}) q=$(median ${rates[quillow]}) n=$(median ${rates[net-snmp]})
awk -v r="$r" -v q="$q" -v n="$n" 'BEGIN { printf "median: quillow %d/s, net-snmp %d/s, raw loop %d/s: quillow/net-snmp %.2f, quillow/raw %.2f\n", q, n, r, q / n, q / r }'
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
