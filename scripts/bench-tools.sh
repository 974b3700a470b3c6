#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quillow-get and quillow-walk timed as whole processes beside net-snmp's
# tools, on the same local agents, the contenders alternated round by round
# so that a change of load on the machine falls on all alike:
#   scripts/bench-tools.sh [--quick] [RUNS]
# 1. One object: quillow-get against snmpget -m '' (both SNMPv2c, sysDescr.0)
#    from a throwaway snmpd (scripts/with-agent.sh), RUNS rounds, with
#    /bin/true among them for what starting any process costs.
# 2. A walk of the agent's whole tree (1.3): quillow-walk against
#    snmpbulkwalk -m '' with the same max-repetitions, and against the floor
#    that the agent sets (build-bench/quillow-walk-floor: the same GETBULK
#    requests from a plain socket loop); quillow-walk and the floor at
#    several max-repetitions, RUNS/3 rounds (at least 3). All three are timed
#    as whole processes, alike.
# 3. 2,000 simulated agents listed in a file (quillow_agents: 2 ms delay, one
#    in fifty silent), -t 1 -r 1: quillow-get -f against xargs -P N over
#    snmpget for several N, RUNS/10 rounds (at least 2); then the peak memory
#    of quillow-get -f for 2,000, 100,000 and 300,000 agents.
# RUNS defaults to 30; --quick runs each part briefly (3 rounds, fewer sizes)
# to show that everything runs. Every run's output is checked (the value,
# the number of objects, each agent's answer or timeout); nothing here
# judges a speed. Medians are printed, and the ratios the goals speak of:
# the median of each round's ratio, for the contenders of a round run side
# by side under the same load, which on a shared machine moves between
# rounds far more than within one.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
next_to_agent=0
if [ "${1:-}" = --next-to-agent ]; then next_to_agent=1; shift; fi
quick=false
if [ "${1:-}" = --quick ]; then quick=true; shift; fi
runs=${1:-30}
$quick && runs=3
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 3 ]; then
    echo "usage: scripts/bench-tools.sh [--quick] [RUNS], RUNS at least 3" >&2
    exit 2
fi
dir=build-bench

if [ "$next_to_agent" = 0 ]; then
    bash scripts/setup.sh bench
    bash scripts/build.sh "$dir" -DQUILLOW_BENCH=ON -DQUILLOW_TEST=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
    echo "machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) cores"
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    status=0
    options=()
    $quick && options+=(--quick)
    bash scripts/with-agent.sh -- bash "$0" --next-to-agent "${options[@]}" "$runs" || status=$?
    echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
    exit "$status"
fi

# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh
work=$(mktemp -d)
check_dir=$work
trap 'stop_agents; rm -rf "$work"' EXIT
export SNMP_PERSISTENT_DIR="$work/net-snmp" MIBS='' MIBDIRS=/nonexistent
community=harbour

fail() { echo "bench-tools: $*" >&2; exit 1; }

# timed COMMAND...: runs it with its output in $work/out and its wall time in
# microseconds in $elapsed; a failure stops the script. The clock is bash's
# own, so nothing else is started inside the timed span.
elapsed=0
timed() {
    local start end status=0
    start=$EPOCHREALTIME
    "$@" >"$work/out" 2>"$work/err" || status=$?
    end=$EPOCHREALTIME
    elapsed=$((10#${end/./} - 10#${start/./}))
    last_status=$status
}
# timed_ok COMMAND...: timed, and it must exit 0.
timed_ok() {
    timed "$@"
    [ "$last_status" = 0 ] || { cat "$work/out" "$work/err" >&2; fail "'$*' failed with status $last_status"; }
}

# median VALUES...: the middle value (the lower of the two middle ones).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# ratios "A..." "B...": each round's A / B, one a line.
ratios() {
    local -a xs ys
    read -ra xs <<<"$1"
    read -ra ys <<<"$2"
    for i in "${!xs[@]}"; do awk -v x="${xs[$i]}" -v y="${ys[$i]}" 'BEGIN { printf "%.4f\n", x / y }'; done
}
median_ratio() {
    local r
    r=$(ratios "$1" "$2")
    # shellcheck disable=SC2086 # one ratio a word
    median $r
}
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# ---- 1. one object ------------------------------------------------------------

oid=1.3.6.1.2.1.1.1.0
get=("$dir/quillow-get" -c "$community" 127.0.0.1 "$oid")
snmpget=(snmpget -v2c -c "$community" -m '' 127.0.0.1 "$oid")
timed_ok "${get[@]}"
expected=$(<"$work/out")
descr=${expected#"$oid = String: "}
[ "$descr" != "$expected" ] || fail "quillow-get printed '$expected'"
check_get() {
    case "$1" in
        quillow-get) [ "$(<"$work/out")" = "$expected" ] ;;
        snmpget) [ "$(<"$work/out")" = "iso.3.6.1.2.1.1.1.0 = STRING: \"$descr\"" ] ;;
    esac || fail "$1 printed: $(<"$work/out")"
}
for _ in 1 2 3; do
    timed_ok "${get[@]}"
    timed_ok "${snmpget[@]}"
done
get_times=() snmpget_times=() true_times=()
for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then order=(quillow-get snmpget true); else order=(true snmpget quillow-get); fi
    for tool in "${order[@]}"; do
        case "$tool" in
            quillow-get) timed_ok "${get[@]}"; check_get quillow-get; get_times+=("$elapsed") ;;
            snmpget) timed_ok "${snmpget[@]}"; check_get snmpget; snmpget_times+=("$elapsed") ;;
            true) timed_ok /bin/true; true_times+=("$elapsed") ;;
        esac
    done
done
g=$(median "${get_times[@]}") s=$(median "${snmpget_times[@]}") t=$(median "${true_times[@]}")
echo "one object, $runs rounds (median wall times): quillow-get $(ms "$g") ms, snmpget -m '' $(ms "$s") ms," \
    "/bin/true $(ms "$t") ms"
echo "  quillow-get/snmpget $(median_ratio "${get_times[*]}" "${snmpget_times[*]}") (goal: at most 0.333);" \
    "above /bin/true's: $(ratio $((g - t)) $((s - t)))"

# ---- 2. a walk of the whole tree --------------------------------------------

root=1.3
default=$(sed -n 's/^constexpr std::int32_t kDefaultMaxRepetitions = \([0-9]*\);/\1/p' tools/options.h)
[ -n "$default" ] || fail "no default max-repetitions in tools/options.h"
sizes=(10 25 50 100)
$quick && sizes=("$default")
[[ " ${sizes[*]} " == *" $default "* ]] || sizes+=("$default")
walk_rounds=$((runs / 3))
[ "$walk_rounds" -ge 3 ] || walk_rounds=3
# objects_of FILE: the objects a walk printed (quillow-walk: one a line;
# snmpbulkwalk -On: the lines that start with an identifier).
objects_of() { grep -c '^\.\?[0-9]' "$1" || true; }
declare -A walk_times=() floor_times=() walk_objects=()
bulk_times=() walk_at_default=()
check_objects() {
    # The tree moves a little between two walks (the agent lists the
    # machine's processes), but never by much.
    [ "$1" -gt 1000 ] || fail "$2 read only $1 objects"
}
walk_quillow() {
    timed_ok "$dir/quillow-walk" -c "$community" --max-repetitions "$1" 127.0.0.1 "$root"
    count=$(objects_of "$work/out")
    check_objects "$count" "quillow-walk"
    walk_times[$1]="${walk_times[$1]:-} $elapsed"
    walk_objects[$1]="${walk_objects[$1]:-} $count"
    if [ "$1" = "$default" ]; then walk_at_default+=("$elapsed"); fi
}
walk_floor() {
    timed_ok "$dir/quillow-walk-floor" 161 "$community" "$root" "$1"
    count=$(sed -n 's/^objects=\([0-9]*\) .*/\1/p' "$work/out")
    check_objects "${count:-0}" "the floor"
    floor_times[$1]="${floor_times[$1]:-} $elapsed"
}
walk_bulk() {
    timed_ok snmpbulkwalk -v2c -c "$community" -m '' -On -Cr"$1" 127.0.0.1 ".$root"
    count=$(objects_of "$work/out")
    check_objects "$count" "snmpbulkwalk"
    bulk_times+=("$elapsed")
}
for ((i = 0; i < walk_rounds; i++)); do
    for n in "${sizes[@]}"; do
        contenders=(walk_quillow walk_floor)
        if [ "$n" = "$default" ]; then contenders+=(walk_bulk); fi
        if ((i % 2 == 1)); then contenders=("${contenders[@]:1}" "${contenders[0]}"); fi
        for contender in "${contenders[@]}"; do "$contender" "$n"; done
    done
done
echo "walk of $root, $walk_rounds rounds (median wall times):"
for n in "${sizes[@]}"; do
    # shellcheck disable=SC2086 # the lists are words on purpose
    w=$(median ${walk_times[$n]}) f=$(median ${floor_times[$n]}) c=$(median ${walk_objects[$n]})
    echo "  max-repetitions $n: $c objects, quillow-walk $(ms "$w") ms, floor $(ms "$f") ms:" \
        "quillow-walk/floor $(median_ratio "${walk_times[$n]}" "${floor_times[$n]}") (goal: at most 1.1)"
    if [ "$n" = "$default" ]; then
        bulk=$(median "${bulk_times[@]}")
        echo "  max-repetitions $n: snmpbulkwalk -m '' -Cr$n $(ms "$bulk") ms:" \
            "quillow-walk/snmpbulkwalk $(median_ratio "${walk_at_default[*]}" "${bulk_times[*]}")"
    fi
done

# ---- 3. 2,000 agents from a file ----------------------------------------------

# agent_file COUNT FILE: one agent a line, 127.1.0.1 onwards.
agent_file() {
    awk -v n="$1" -v port="$port" 'BEGIN {
        for (i = 0; i < n; i++) {
            a = 127 * 16777216 + 1 * 65536 + 1 + i
            printf "%d.%d.%d.%d:%d\n", int(a / 16777216), int(a / 65536) % 256, int(a / 256) % 256, a % 256, port
        }
    }' >"$2"
}
count=2000
silent=$((count / 50))
start_agents "$dir/tests/support/quillow_agents" --count "$count" --delay-ms 2 --silent-every 50 ||
    fail "the simulated agents did not start"
agent_file "$count" "$work/agents"
quillow_file() { "$dir/quillow-get" -t 1 -r 1 -f "$work/agents" 1.3.6.1.2.1.1.5.0; }
# xargs_snmpget P: the fastest way net-snmp's tools offer, P at once.
xargs_snmpget() {
    xargs -P "$1" -I '{}' snmpget -v2c -c public -m '' -Oqv -t 1 -r 1 '{}' 1.3.6.1.2.1.1.5.0 <"$work/agents"
}
# Each agent answers its own text; a silent one gives quillow-get's timeout
# line, and snmpget nothing on standard output.
check_poll() {
    local answered timeouts
    answered=$(grep -c ' = String: agent-127\.1\.' "$work/out" || true)
    timeouts=$(grep -c ' = error: timeout$' "$work/out" || true)
    if [ "$1" = quillow-get ]; then
        [ "$answered" = $((count - silent)) ] && [ "$timeouts" = "$silent" ] && [ "$last_status" = 2 ]
    else
        # -Oqv prints the bare value, a string in quotes.
        [ "$(grep -c '^"agent-127\.1\.' "$work/out" || true)" = $((count - silent)) ]
    fi || fail "$1 did not get every agent's answer: $(wc -l <"$work/out") lines, status $last_status"
}
parallel=(32 128 512)
$quick && parallel=(128)
poll_rounds=$((runs / 10))
[ "$poll_rounds" -ge 2 ] || poll_rounds=2
declare -A poll_times=()
for ((i = 0; i < poll_rounds; i++)); do
    for p in quillow "${parallel[@]}"; do
        if [ "$p" = quillow ]; then
            timed quillow_file
            check_poll quillow-get
        else
            timed xargs_snmpget "$p"
            check_poll snmpget
        fi
        poll_times[$p]="${poll_times[$p]:-} $elapsed"
    done
done
# shellcheck disable=SC2086 # the lists are words on purpose
q=$(median ${poll_times[quillow]})
best=
for p in "${parallel[@]}"; do
    # shellcheck disable=SC2086
    t=$(median ${poll_times[$p]})
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    echo "$count agents ($silent silent), -t 1 -r 1, $poll_rounds rounds: xargs -P $p snmpget $(ms "$t") ms"
done
echo "$count agents: quillow-get -f $(ms "$q") ms; quillow-get/fastest xargs $(ratio "$q" "$best")" \
    "(floor: a silent agent's 2 s)"

# The memory of -f stays that of its window, however long the file.
sizes=(2000 100000 300000)
$quick && sizes=(2000 20000)
for n in "${sizes[@]}"; do
    if [ "$n" != "$count" ]; then
        stop_agents
        start_agents "$dir/tests/support/quillow_agents" --count "$n" --delay-ms 2 --silent-every 50 ||
            fail "the simulated agents did not start"
        agent_file "$n" "$work/agents"
    fi
    /usr/bin/time -q -f '%M' -o "$work/rss" "$dir/quillow-get" -t 1 -r 0 -f "$work/agents" 1.3.6.1.2.1.1.5.0 \
        >"$work/out" 2>/dev/null || true
    [ "$(wc -l <"$work/out")" = "$n" ] || fail "quillow-get -f printed $(wc -l <"$work/out") lines for $n agents"
    echo "quillow-get -f, $n agents: peak resident memory $(<"$work/rss") KiB"
done
