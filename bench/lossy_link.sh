#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How the tools' timeout and retries fare over a slow, lossy link, beside
# net-snmp's snmpget and snmpbulkwalk with their own defaults: a
# throwaway agent (scripts/with-agent.sh) behind the lossy relay
# (tests/lossy_relay.cpp), which delays each datagram and drops a share of
# them each way, inside the private namespaces of scripts/in-namespace.sh.
#   bash bench/lossy_link.sh [BUILD_DIR]          (default: build)
# Each configuration is run RUNS times at once (default 20; the relay gives
# each run its own way through, drawing its losses apart) for each link in
# LINKS (default below: "DELAY_MS LOSS_PERCENT" pairs, one way each). A run
# is complete when it ends with status 0 and prints every object the same
# command prints without the relay. Prints one markdown row per link and
# configuration: completed runs, and the median and longest time of all runs.
# The build needs the tests (QUILLOW_TEST): the relay is built with them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(realpath "${1:-$root/build}")
for program in quillow-get quillow-walk tests/quillow_lossy_relay; do
    [ -x "$build/$program" ] || { echo "lossy_link.sh: no $build/$program; build with the tests first" >&2; exit 2; }
done
command -v snmpget >/dev/null || { echo "lossy_link.sh: needs net-snmp's tools: bash scripts/setup.sh" >&2; exit 2; }

if [ "${QUILLOW_LOSSY_LINK_INSIDE:-}" != 1 ]; then
    export QUILLOW_LOSSY_LINK_INSIDE=1
    exec bash "$root/scripts/with-agent.sh" -- bash "$0" "$build"
fi

runs=${RUNS:-20}
links=${LINKS:-"0 0;150 10;300 10;300 20;1200 0;1200 10;0 100"}
community=harbour
relay_port=1161
get_oid=1.3.6.1.2.1.1.1.0
# The ip group: about 200 objects, 8 GETBULK requests of 25 (20 of
# snmpbulkwalk's 10), so that a walk has many steps to lose.
walk_root=1.3.6.1.2.1.4
work=$(mktemp -d)
relay_pid=
stop_relay() {
    if [ -n "$relay_pid" ]; then
        kill "$relay_pid" 2>/dev/null || true
        wait "$relay_pid" 2>/dev/null || true
        relay_pid=
    fi
}
trap 'stop_relay; rm -rf "$work"' EXIT

G="$build/quillow-get"
W="$build/quillow-walk"
# The configurations: a label, then the command without its agent and
# object (the runner appends them: quillow's tools take udp:HOST:PORT,
# net-snmp's HOST:PORT).
configurations=(
    "get|quillow-get -t 1 -r 1|$G -c $community"
    "get|quillow-get -t 1 -r 3|$G -c $community -t 1 -r 3"
    "get|quillow-get -t 1 -r 5|$G -c $community -t 1 -r 5"
    "get|quillow-get -t 2 -r 2|$G -c $community -t 2 -r 2"
    "get|snmpget (its defaults: -t 1 -r 5)|snmpget -v2c -c $community -m '' -On"
    "walk|quillow-walk -t 1 -r 1|$W -c $community"
    "walk|quillow-walk -t 1 -r 3|$W -c $community -t 1 -r 3"
    "walk|quillow-walk -t 1 -r 5|$W -c $community -t 1 -r 5"
    "walk|snmpbulkwalk (its defaults: -t 1 -r 5)|snmpbulkwalk -v2c -c $community -m '' -On"
)

# command_of CONFIGURATION HOST:PORT: sets the array cmd to the whole
# command line.
command_of() {
    local kind label command agent=$2
    IFS='|' read -r kind label command <<<"$1"
    read -ra cmd <<<"$command"
    # -m '' as read from the string is the two quote characters: make it empty.
    local i
    for i in "${!cmd[@]}"; do [ "${cmd[i]}" != "''" ] || cmd[i]=''; done
    case "${cmd[0]}" in
        snmp*) cmd+=("$agent") ;;
        *) cmd+=("udp:$agent") ;;
    esac
    if [ "$kind" = get ]; then cmd+=("$get_oid"); else cmd+=("$walk_root"); fi
}

# The objects each configuration prints over loopback without the relay.
declare -A expected=()
for configuration in "${configurations[@]}"; do
    command_of "$configuration" "127.0.0.1:161"
    expected[$configuration]=$("${cmd[@]}" | wc -l)
done

# trial OUT CONFIGURATION: one run through the relay; OUT gets
# "complete|incomplete SECONDS".
trial() {
    local out=$1 configuration=$2 started ended status lines
    command_of "$configuration" "127.0.0.1:$relay_port"
    started=$EPOCHREALTIME
    status=0
    lines=$("${cmd[@]}" 2>/dev/null </dev/null | wc -l) || status=$?
    ended=$EPOCHREALTIME
    if [ "$status" = 0 ] && [ "$lines" = "${expected[$configuration]}" ]; then status=complete; else status=incomplete; fi
    awk -v s="$started" -v e="$ended" -v r="$status" 'BEGIN { printf "%s %.2f\n", r, e - s }' >"$out"
}

printf '| one-way delay | loss each way | configuration | completed | median s | longest s |\n'
printf '|---|---|---|---|---|---|\n'
IFS=';' read -ra link_list <<<"$links"
for link in "${link_list[@]}"; do
    read -r delay loss <<<"$link"
    "$build/tests/quillow_lossy_relay" --listen "$relay_port" --to 127.0.0.1:161 --delay "$delay" --loss "$loss" \
        >"$work/relay.out" 2>"$work/relay.err" &
    relay_pid=$!
    for _ in $(seq 50); do grep -q listening "$work/relay.out" 2>/dev/null && break; sleep 0.1; done
    for configuration in "${configurations[@]}"; do
        IFS='|' read -r _ label _ <<<"$configuration"
        rm -f "$work"/trial.*
        for n in $(seq "$runs"); do trial "$work/trial.$n" "$configuration" & done
        mapfile -t trials < <(jobs -p | grep -vx "$relay_pid")
        wait "${trials[@]}"
        complete=$(cat "$work"/trial.* | grep -c '^complete' || true)
        read -r median longest < <(cut -d' ' -f2 "$work"/trial.* | sort -n |
            awk '{ t[NR] = $1 } END { printf "%.1f %.1f\n", t[int((NR + 1) / 2)], t[NR] }')
        printf '| %s ms | %s%% | %s | %s of %s | %s | %s |\n' "$delay" "$loss" "$label" "$complete" "$runs" "$median" \
            "$longest"
    done
    stop_relay
done
