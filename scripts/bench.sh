#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmarks, one subcommand each. Each installs and builds what it needs
# (in build-bench/, or build/ for process) and prints its figures with the
# machine's load beside them; what each measures, and the figures of a run,
# are in docs/BENCHMARKS.md. Nothing here judges a speed: a run fails only
# when what it measured did not do what it should, and every answer is
# checked.
#   scripts/bench.sh [codec] [--quick] [GOOGLE BENCHMARK FLAGS...]
#   scripts/bench.sh summary FILE.json
#   scripts/bench.sh plot FILE.json OUT.png
#   scripts/bench.sh instructions [--repeat COUNT] [BUILD_DIR] [OPERATION...]
#   scripts/bench.sh process [RUNS]
#   scripts/bench.sh client [--quick | --scale [--count COUNT] | --instructions] [RUNS]
#   scripts/bench.sh tools [--quick] [RUNS]
#   scripts/bench.sh NAME [ARGS...]
# The last runs scripts/bench-NAME.sh, a benchmark kept in a script of its
# own, which may source scripts/bench-helpers.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
# shellcheck source=scripts/bench-helpers.sh
source scripts/bench-helpers.sh

usage() {
    sed -n 's/^#   \(scripts\/bench\.sh .*\)/usage: \1/p' "$0" >&2
    exit 2
}

# beside_agent SUBCOMMAND ARGS...: runs the subcommand's timed part in a
# second pass of this script, next to a throwaway agent (scripts/with-agent.sh).
beside_agent() {
    local status=0
    bench_machine
    bench_load before
    bash scripts/with-agent.sh -- bash "$0" "$1" --next-to-agent "${@:2}" || status=$?
    bench_load after
    return "$status"
}

# ---- codec --------------------------------------------------------------------

# Quillow's codec, and net-snmp's library beside it when installed, in one
# binary; then the summary and the plot. Leaves build-bench/bench.json
# (Google Benchmark's JSON output) and build-bench/decode-vs-bindings.png.
# --quick runs every benchmark once, briefly, to show that all of them run
# and pass their checks; its times mean little.
codec() {
    local quick=false flags errors
    if [ "${1:-}" = --quick ]; then quick=true; shift; fi
    bench_build
    if $quick; then
        flags=(--benchmark_min_time=0.01)
    else
        # Five runs of each, shuffled among the others so that a change of
        # load on the machine does not fall on one benchmark alone; the
        # median counts.
        flags=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
            --benchmark_report_aggregates_only=true)
    fi
    bench_load before
    "$bench_dir/quillow-bench" "${flags[@]}" --benchmark_out="$bench_dir/bench.json" --benchmark_out_format=json "$@"
    bench_load after
    errors=$(jq -r '.benchmarks[] | select(.error_occurred == true) | "\(.name): \(.error_message)"' \
        "$bench_dir/bench.json")
    if [ -n "$errors" ]; then
        echo "benchmarks that failed their checks:" >&2
        echo "$errors" >&2
        exit 1
    fi
    summary "$bench_dir/bench.json"
    plot "$bench_dir/bench.json" "$bench_dir/decode-vs-bindings.png"
    echo "plot: $bench_dir/decode-vs-bindings.png"
}

# The figures the goals are judged by, from quillow-bench's JSON output.
# Times are CPU time per operation: the median of the repetitions when there
# were several, the single run otherwise.
summary() {
    [ $# -eq 1 ] || usage
    jq -r '
      def ns: if .time_unit == "us" then .cpu_time * 1000 elif .time_unit == "ms" then .cpu_time * 1e6
              elif .time_unit == "s" then .cpu_time * 1e9 else .cpu_time end;
      (.benchmarks | map(select(.run_type == "aggregate" and .aggregate_name == "median"))) as $medians
      | (if ($medians | length) > 0 then $medians else .benchmarks | map(select(.run_type == "iteration")) end)
      | map({key: .run_name, value: ns}) | from_entries as $t
      | def num: if . == null then "n/a" else (. * 10 | round / 10 | tostring) end;
        def ratio($a; $b): if $a == null or $b == null then "n/a" else ($a / $b * 100 | round / 100 | tostring) end;
        def row($what; $work): [$what, ($t["quillow/" + $work] | num), ($t["net-snmp/" + $work] | num),
                                 ratio($t["net-snmp/" + $work]; $t["quillow/" + $work])];
        def perBinding($side; $work; $n): $t[$side + "/" + $work + "/" + ($n | tostring)] as $v
                                          | if $v == null then null else $v / $n end;
        def perBindingRow($side; $work): [$side + " " + $work, (perBinding($side; $work; 10) | num),
                                          (perBinding($side; $work; 200) | num),
                                          ratio(perBinding($side; $work; 200); perBinding($side; $work; 10))];
      ( ["workload", "quillow ns", "net-snmp ns", "net-snmp/quillow"],
        row("encode 40-byte GetRequest (encode alone)"; "encode_request_40"),
        row("build and encode 40-byte GetRequest"; "build_and_encode_request_40"),
        row("decode 41-byte GetResponse"; "decode_response_41"),
        row("read 41-byte GetResponse (decode, every text)"; "read_response_41"),
        (1, 10, 50, 200 | row("decode \(.) mixed bindings"; "decode_bindings/\(.)"),
                          row("read \(.) mixed bindings"; "read_bindings/\(.)")),
        row("decode v2 trap of 5 bindings"; "decode_trap_v2_5"),
        row("read v2 trap of 5 bindings"; "read_trap_v2_5"),
        row("decode one 4000-byte octet string"; "decode_octet_string/4000") ),
      ( ["", "", "", ""] ),
      ( ["time per binding", "at 10 ns", "at 200 ns", "at 200 / at 10"] ),
      ( perBindingRow("quillow"; "decode_bindings"), perBindingRow("quillow"; "read_bindings"),
        perBindingRow("net-snmp"; "decode_bindings"), perBindingRow("net-snmp"; "read_bindings") )
      | @tsv' "$1" |
        awk -F '\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) }
                       if (NF > columns) columns = NF }
             END { for (r = 1; r <= NR; r++) { line = ""
                     for (i = 1; i <= columns; i++) line = line sprintf(i == 1 ? "%-*s" : "  %*s", width[i], cell[r, i])
                     print line } }'
}

# Decode time, and the time to read every value (decode and every value's
# text), against the number of bindings, for Quillow and for net-snmp's
# library when it was measured. The left panel shows the time per message,
# the right one the time per binding, where a cost that grows faster than
# the bindings shows as a line that rises towards the right instead of
# levelling off.
plot() {
    [ $# -eq 2 ] || usage
    local json=$1 png=$2 data machine
    data=$(mktemp)
    # One line per binding count: count, then Quillow's and net-snmp's CPU
    # time per message in microseconds for decoding, then the same for
    # reading ("NaN" where a side or a workload was not measured).
    jq -r '
      def us: (if .time_unit == "us" then .cpu_time elif .time_unit == "ms" then .cpu_time * 1000
               elif .time_unit == "s" then .cpu_time * 1e6 else .cpu_time / 1000 end);
      (.benchmarks | map(select(.run_type == "aggregate" and .aggregate_name == "median"))) as $medians
      | (if ($medians | length) > 0 then $medians else .benchmarks | map(select(.run_type == "iteration")) end)
      | map(select(.run_name | test("/(decode|read)_bindings/[0-9]+$")))
      | map({side: (.run_name | split("/")[0]), work: (.run_name | split("/")[1]),
             n: (.run_name | split("/")[2] | tonumber), us: us})
      | group_by(.n)[]
      | . as $row
      | def at($side; $work): ($row | map(select(.side == $side and .work == $work))[0].us) // "NaN";
        [.[0].n, at("quillow"; "decode_bindings"), at("net-snmp"; "decode_bindings"),
         at("quillow"; "read_bindings"), at("net-snmp"; "read_bindings")]
      | @tsv' "$json" >"$data"
    [ -s "$data" ] || { rm -f "$data"; bench_fail "no decode_bindings results in $json"; }
    machine=$(jq -r '[.context.cpu_model // empty, "\(.context.num_cpus) cores", .context.os // empty,
                       .context.date[0:10]] | join(", ")' "$json")
    gnuplot <<PLOT
set terminal pngcairo size 1000,440 font "sans,10"
set output "$png"
set datafile missing "NaN"
set multiplot layout 1,2 title "Decoding a GetResponse, and reading every value of it, by number of bindings (median CPU time)\n{/*0.8 $machine}"
set grid
set key left top
set xlabel "bindings in the message"
set xrange [0:210]
set xtics 50
set yrange [0:*]
set ylabel "microseconds per message"
plot "$data" using 1:2 with linespoints lw 2 pt 7 lc 1 title "Quillow decode", \
     "$data" using 1:3 with linespoints lw 2 pt 5 lc 2 title "net-snmp decode", \
     "$data" using 1:4 with linespoints lw 2 pt 7 lc 1 dt 2 title "Quillow read", \
     "$data" using 1:5 with linespoints lw 2 pt 5 lc 2 dt 2 title "net-snmp read"
set ylabel "nanoseconds per binding"
set key center top
set xlabel "bindings in the message (logarithmic scale)"
set logscale x
set xrange [0.8:250]
set xtics (1, 10, 50, 200)
plot "$data" using 1:(\$2 * 1000 / \$1) with linespoints lw 2 pt 7 lc 1 title "Quillow decode", \
     "$data" using 1:(\$3 * 1000 / \$1) with linespoints lw 2 pt 5 lc 2 title "net-snmp decode", \
     "$data" using 1:(\$4 * 1000 / \$1) with linespoints lw 2 pt 7 lc 1 dt 2 title "Quillow read", \
     "$data" using 1:(\$5 * 1000 / \$1) with linespoints lw 2 pt 5 lc 2 dt 2 title "net-snmp read"
unset multiplot
PLOT
    rm -f "$data"
}

# Instructions (callgrind, counting only inside the loop) and heap
# allocations (memcheck's heap summary) per operation of the benchmark
# binary: figures that stay the same on a busy machine, where times do not.
# Without names it counts every operation; each is repeated COUNT times
# (default 2000) in the counted run.
instructions() {
    local count=2000 dir=$bench_dir bench names out few=100 name total none some
    if [ "${1:-}" = --repeat ]; then
        [[ ${2:-} =~ ^[0-9]+$ ]] || usage
        count=$2
        shift 2
    fi
    if [ $# -gt 0 ] && [ -d "$1" ]; then dir=$1; shift; fi
    bench="$dir/quillow-bench"
    [ -x "$bench" ] || bench_fail "no $bench: run scripts/bench.sh codec first"
    command -v valgrind >/dev/null || bench_fail "valgrind is missing: bash scripts/setup.sh bench"
    names=("$@")
    [ ${#names[@]} -gt 0 ] || mapfile -t names < <("$bench" --list)
    bench_work
    out=$bench_work/callgrind.out
    # The allocations of a run of COUNT operations, less those of a run of none.
    allocations() {
        valgrind --tool=memcheck "$bench" --repeat "$1" "$2" 2>&1 >/dev/null |
            sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
    }
    printf '%-40s %16s %16s\n' operation instructions/op allocations/op
    for name in "${names[@]}"; do
        valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*repeatOperation*' \
            "$bench" --repeat "$name" "$count" >/dev/null 2>&1 || bench_fail "$name: failed"
        total=$(sed -n 's/^summary: *//p' "$out")
        none=$(allocations "$name" 0)
        some=$(allocations "$name" "$few")
        printf '%-40s %16d %16s\n' "$name" $((total / count)) \
            "$(awk -v a="$none" -v b="$some" -v n="$few" 'BEGIN { printf "%.1f", (b - a) / n }')"
    done
}

# ---- process ----------------------------------------------------------------

# The whole quillow process, from start to printed value, against net-snmp's
# snmpget fetching the same object from the same throwaway agent: the median
# wall time of each over RUNS runs (default 50, at least 30) and their
# ratio. The two alternate, the order swapping every
# round, so that a change of load on the machine falls on both alike.
process() {
    local next=0 runs
    if [ "${1:-}" = --next-to-agent ]; then next=1; shift; fi
    runs=${1:-50}
    if [[ ! $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 30 ]; then usage; fi
    if [ "$next" = 0 ]; then
        bash scripts/setup.sh
        bash scripts/build.sh --target quillow build
        beside_agent process "$runs"
        return
    fi

    local oid=1.3.6.1.2.1.1.1.0 expected i tool q s
    local -a quillow snmpget order quillow_times=() snmpget_times=()
    quillow=(build/quillow 127.0.0.1 harbour "$oid")
    snmpget=(snmpget -v1 -c harbour -m '' 127.0.0.1 "$oid")
    bench_work
    # What both must print: the agent's system description, which quillow
    # prints bare and snmpget as a quoted STRING.
    timed_ok "${quillow[@]}"
    expected=$(<"$bench_work/out")
    [ -n "$expected" ] || bench_fail "quillow printed nothing"
    check() {
        local printed
        printed=$(<"$bench_work/out")
        case "$1" in
            quillow) [ "$printed" = "$expected" ] ;;
            snmpget) [ "$printed" = "iso.3.6.1.2.1.1.1.0 = STRING: \"$expected\"" ] ;;
        esac || bench_fail "$1 printed something else: $printed"
    }
    # A few untimed runs first, so that both start from warm caches.
    for _ in 1 2 3; do
        timed_ok "${quillow[@]}"; check quillow
        timed_ok "${snmpget[@]}"; check snmpget
    done
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then order=(quillow snmpget); else order=(snmpget quillow); fi
        for tool in "${order[@]}"; do
            if [ "$tool" = quillow ]; then
                timed_ok "${quillow[@]}"; check quillow; quillow_times+=("$elapsed")
            else
                timed_ok "${snmpget[@]}"; check snmpget; snmpget_times+=("$elapsed")
            fi
        done
    done
    q=$(median_mean "${quillow_times[@]}")
    s=$(median_mean "${snmpget_times[@]}")
    awk -v q="$q" -v s="$s" -v n="$runs" 'BEGIN {
      printf "runs: %d of each, alternating\n", n
      printf "quillow  median wall time: %8.3f ms\n", q / 1000
      printf "snmpget  median wall time: %8.3f ms\n", s / 1000
      printf "ratio quillow/snmpget:     %8.3f (snmpget/quillow %.1f)\n", q / s, s / q
    }'
}

# ---- client -----------------------------------------------------------------

# The client engine timed as a whole against simulated agents on loopback,
# beside net-snmp's asynchronous API driven the same way and, for
# throughput, a plain socket loop sending the same datagram:
# 1. Polling: one GET to each of 10,000 simulated agents (one agents process,
#    2 ms delay, 1% silent, 1 s timeout, no retry, 500 in flight). The floor
#    is the 1 s timeout that the last silent agent must wait out.
# 2. Throughput: GETs to one agent that answers at once, 256 in flight.
# Both over SNMPv2c, then over SNMPv3 authPriv (SHA-1, AES-128; each
# simulated agent has an engine ID of its own, so polling them discovers
# every one; net-snmp's polling over SNMPv3 is run once, for it discovers the
# agents one at a time). Each alternates the engines RUNS times (default 5;
# --quick: once, with fewer requests) and prints every run and the medians.
# --scale replaces all that with one run of each engine over 1,000,000
# simulated agents on as many loopback addresses (COUNT with --count),
# 5,000 in flight: wall time, processor time and peak memory.
# --instructions replaces it with the throughput run's instructions per GET
# under callgrind, Quillow's engine beside net-snmp's one session, over
# SNMPv2c and SNMPv3.
client() {
    local quick=false scale=false instructions=false runs count=10000 requests=200000
    while [ $# -gt 0 ] && [[ $1 == --* ]]; do
        case $1 in
            --quick) quick=true ;;
            --scale) scale=true count=1000000 ;;
            --instructions) instructions=true ;;
            --count) [ $# -ge 2 ] || usage; count=$2; shift ;;
            *) usage ;;
        esac
        shift
    done
    runs=${1:-5}
    $quick && runs=1 count=2000 requests=20000
    [[ $runs =~ ^[1-9][0-9]*$ && $count =~ ^[1-9][0-9]*$ ]] || usage
    bench_build
    bench_work
    bench_machine
    bench_load before
    if $scale; then
        client_scale "$count"
    elif $instructions; then
        client_instructions
    else
        client_poll "$runs" "$count" 0
        client_throughput "$runs" "$requests" 0
        client_poll "$runs" "$count" 1
        # net-snmp's library asks each agent for its engine ID inside the
        # session's opening, one agent after the other, and waits out each
        # silent one: its run takes minutes and is made once, or not at all
        # with --quick.
        if $quick; then
            echo "(net-snmp's SNMPv3 polling, which discovers the agents one at a time, left out with --quick)"
        else
            client_poll 1 "$count" 1 net-snmp
        fi
        client_throughput "$runs" "$requests" 1
    fi
    bench_load after
}

# client_run MODE ENGINE OPTIONS...: one run of quillow-client-bench; prints
# its line, and leaves its seconds and rate in $run_seconds and $run_rate.
client_run() {
    local line
    line=$("$bench_dir/quillow-client-bench" "$@")
    echo "  $line"
    run_seconds=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    run_rate=$(sed -n 's/.*rate=\([0-9]*\).*/\1/p' <<<"$line")
}

# version_name 0|1: what --v3 0 or 1 stands for.
version_name() { if [ "$1" = 1 ]; then echo "SNMPv3 authPriv SHA-1/AES-128"; else echo SNMPv2c; fi; }

# client_poll RUNS COUNT V3 [ENGINES]: ENGINES by default quillow and
# net-snmp over SNMPv2c, quillow alone over SNMPv3.
client_poll() {
    local runs=$1 count=$2 v3=$3 engines engine
    engines=${4:-$([ "$v3" = 1 ] && echo quillow || echo quillow net-snmp)}
    echo "polling $count agents, $(version_name "$v3") (2 ms delay, 1% silent, 1 s timeout, no retry, 500 in flight); floor 1.000 s"
    start_agents "$bench_dir/tests/support/quillow_agents" --count "$count" --delay-ms 2 --silent-every 100
    declare -A seconds=()
    for _ in $(seq "$runs"); do
        for engine in $engines; do
            client_run poll "$engine" --first 127.1.0.1 --count "$count" --port "$port" --window 500 \
                --timeout-ms 1000 --retries 0 --v3 "$v3"
            seconds[$engine]="${seconds[$engine]:-} $run_seconds"
        done
    done
    stop_agents
    # shellcheck disable=SC2086 # the lists are words on purpose
    for engine in $engines; do
        # shellcheck disable=SC2086 # the lists are words on purpose
        printf 'median: %s %.3f s (%.3f of the floor)\n' "$engine" "$(median ${seconds[$engine]})" "$(median ${seconds[$engine]})"
    done
}

# client_throughput RUNS REQUESTS V3: over SNMPv2c beside net-snmp with one
# session and with 256, and the plain loop; over SNMPv3 beside net-snmp with
# one session (the plain loop cannot answer a v3 agent's discovery).
client_throughput() {
    local runs=$1 requests=$2 v3=$3 engine engines r q n s
    echo "throughput: $requests GETs, $(version_name "$v3"), to one agent answering at once, 256 in flight"
    engines="quillow net-snmp-session"
    [ "$v3" = 0 ] && engines="raw quillow net-snmp-session net-snmp"
    start_agents "$bench_dir/tests/support/quillow_agents" --count 1
    declare -A rates=()
    for _ in $(seq "$runs"); do
        for engine in $engines; do
            client_run throughput "$engine" --first 127.1.0.1 --port "$port" --in-flight 256 \
                --requests "$requests" --v3 "$v3"
            rates[$engine]="${rates[$engine]:-} $run_rate"
        done
    done
    stop_agents
    # shellcheck disable=SC2086 # the lists are words on purpose
    q=$(median ${rates[quillow]}) s=$(median ${rates[net-snmp-session]})
    awk -v q="$q" -v s="$s" 'BEGIN { printf "median: quillow %d/s, net-snmp one session %d/s (quillow/net-snmp %.2f)\n", q, s, q / s }'
    if [ "$v3" = 0 ]; then
        # shellcheck disable=SC2086 # the lists are words on purpose
        r=$(median ${rates[raw]}) n=$(median ${rates[net-snmp]})
        awk -v r="$r" -v q="$q" -v n="$n" 'BEGIN { printf "median: net-snmp 256 sessions %d/s, raw loop %d/s: quillow/raw %.2f\n", n, r, q / r }'
    fi
}

# client_instructions: instructions per GET of the throughput run, 256 in
# flight, under callgrind. The whole process is counted, the benchmark's own
# checks included; a run of 100,000 GETs less one of 10,000 leaves out what
# happens once (the start, the keys made from the pass phrases).
client_instructions() {
    local v3 engine many=100000 few=10000 total_many total_few
    command -v valgrind >/dev/null || bench_fail "valgrind is missing: bash scripts/setup.sh bench"
    start_agents "$bench_dir/tests/support/quillow_agents" --count 1
    # counted REQUESTS: the instructions of one run.
    counted() {
        valgrind --tool=callgrind --callgrind-out-file="$bench_work/callgrind.out" \
            "$bench_dir/quillow-client-bench" throughput "$engine" --first 127.1.0.1 --port "$port" \
            --in-flight 256 --requests "$1" --v3 "$v3" >"$bench_work/line" 2>&1 ||
            { cat "$bench_work/line" >&2; bench_fail "$engine under callgrind failed"; }
        grep -q ' wrong=0 ' "$bench_work/line" || bench_fail "$engine: $(cat "$bench_work/line")"
        sed -n 's/^summary: *//p' "$bench_work/callgrind.out"
    }
    for v3 in 0 1; do
        for engine in quillow net-snmp-session; do
            total_many=$(counted "$many")
            total_few=$(counted "$few")
            printf '%s, %s: %d instructions per GET\n' "$(version_name "$v3")" "$engine" \
                $(((total_many - total_few) / (many - few)))
        done
    done
    stop_agents
}

# client_scale COUNT: one poll of COUNT agents by each engine, 5,000 in
# flight. net-snmp opens a session, and so a descriptor, for each request in
# flight: the limit on open files is raised for both alike.
client_scale() {
    local count=$1 engine
    ulimit -n 20000 || bench_fail "the limit on open files cannot be raised to 20,000"
    echo "polling $count agents, SNMPv2c (2 ms delay, 1% silent, 1 s timeout, no retry, 5,000 in flight)"
    start_agents "$bench_dir/tests/support/quillow_agents" --count "$count" --delay-ms 2 --silent-every 100
    for engine in quillow net-snmp; do
        client_run poll "$engine" --first 127.1.0.1 --count "$count" --port "$port" --window 5000 \
            --timeout-ms 1000 --retries 0
    done
    stop_agents
}

# ---- tools ------------------------------------------------------------------

# quillow-get and quillow-walk timed as whole processes beside net-snmp's
# tools, on the same local agents, the contenders alternated round by round
# so that a change of load on the machine falls on all alike:
# 1. One object: quillow-get against snmpget -m '' (both SNMPv2c, sysDescr.0)
#    from a throwaway snmpd, RUNS rounds, with /bin/true among them for what
#    starting any process costs.
# 2. A walk of the agent's whole tree (1.3): quillow-walk against
#    snmpbulkwalk -m '' with the same max-repetitions, and against the floor
#    that the agent sets (build-bench/quillow-walk-floor: the same GETBULK
#    requests from a plain socket loop); quillow-walk and the floor at
#    several max-repetitions, RUNS/3 rounds (at least 3). All three are timed
#    as whole processes, alike. Then quillow-walk's instructions per object
#    under callgrind.
# 3. 2,000 simulated agents listed in a file (quillow_agents: 2 ms delay, one
#    in fifty silent), -t 1 -r 1: quillow-get -f against xargs -P N over
#    snmpget for several N, RUNS/10 rounds (at least 2); then the peak memory
#    of quillow-get -f for 2,000, 100,000 and 300,000 agents.
# RUNS defaults to 30; --quick runs each part briefly (3 rounds, fewer
# sizes) to show that everything runs. Every run's output is checked (the value, the number of
# objects, each agent's answer or timeout). The ratios the goals speak of
# are the medians of each round's ratio.
tools() {
    local next=0 quick=false runs
    local -a options=()
    if [ "${1:-}" = --next-to-agent ]; then next=1; shift; fi
    if [ "${1:-}" = --quick ]; then quick=true; options+=(--quick); shift; fi
    runs=${1:-30}
    $quick && runs=3
    if [[ ! $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 3 ]; then usage; fi
    if [ "$next" = 0 ]; then
        bench_build
        beside_agent tools "${options[@]}" "$runs"
        return
    fi
    bench_work
    local community=harbour
    tools_one_object
    tools_walk
    tools_agents_file
}

tools_one_object() {
    local -a get snmpget
    get=("$bench_dir/quillow-get" -c "$community" 127.0.0.1 1.3.6.1.2.1.1.1.0)
    snmpget=(snmpget -v2c -c "$community" -m '' 127.0.0.1 1.3.6.1.2.1.1.1.0)
    one_object "$runs" "one object"
}

# objects_of FILE: the objects a walk printed (quillow-walk: one a line;
# snmpbulkwalk -On: the lines that start with an identifier).
objects_of() { grep -c '^\.\?[0-9]' "$1" || true; }
# The tree moves a little between two walks (the agent lists the machine's
# processes), but never by much.
check_objects() { [ "$1" -gt 1000 ] || bench_fail "$2 read only $1 objects"; }
# The three contenders of a walk, at max-repetitions $1.
walk_quillow() {
    local count
    timed_ok "$bench_dir/quillow-walk" -c "$community" --max-repetitions "$1" 127.0.0.1 "$root"
    count=$(objects_of "$bench_work/out")
    check_objects "$count" "quillow-walk"
    walk_times[$1]="${walk_times[$1]:-} $elapsed"
    walk_objects[$1]="${walk_objects[$1]:-} $count"
    if [ "$1" = "$default" ]; then walk_at_default+=("$elapsed"); fi
}
walk_floor() {
    local count
    timed_ok "$bench_dir/quillow-walk-floor" 161 "$community" "$root" "$1"
    count=$(sed -n 's/^objects=\([0-9]*\) .*/\1/p' "$bench_work/out")
    check_objects "${count:-0}" "the floor"
    floor_times[$1]="${floor_times[$1]:-} $elapsed"
}
walk_bulk() {
    local count
    timed_ok snmpbulkwalk -v2c -c "$community" -m '' -On -Cr"$1" 127.0.0.1 ".$root"
    count=$(objects_of "$bench_work/out")
    check_objects "$count" "snmpbulkwalk"
    bulk_times+=("$elapsed")
}

# walk_instructions: quillow-walk's instructions per object over the whole
# tree at the default max-repetitions, under callgrind (the whole process:
# its start, the requests, the replies read and every line written).
walk_instructions() {
    local total count
    valgrind --tool=callgrind --callgrind-out-file="$bench_work/callgrind.out" \
        "$bench_dir/quillow-walk" -c "$community" 127.0.0.1 "$root" >"$bench_work/out" 2>"$bench_work/err" ||
        bench_fail "quillow-walk under callgrind failed: $(cat "$bench_work/err")"
    count=$(objects_of "$bench_work/out")
    check_objects "$count" "quillow-walk under callgrind"
    total=$(sed -n 's/^summary: *//p' "$bench_work/callgrind.out")
    echo "walk of $root: $count objects, $((total / count)) instructions per object (callgrind)"
}

tools_walk() {
    local root=1.3 default walk_rounds i n contender w f c bulk
    local -a sizes contenders bulk_times=() walk_at_default=()
    local -A walk_times=() floor_times=() walk_objects=()
    default=$(sed -n 's/^constexpr std::int32_t kDefaultMaxRepetitions = \([0-9]*\);/\1/p' tools/options.h)
    [ -n "$default" ] || bench_fail "no default max-repetitions in tools/options.h"
    sizes=(10 25 50 100)
    $quick && sizes=("$default")
    [[ " ${sizes[*]} " == *" $default "* ]] || sizes+=("$default")
    walk_rounds=$((runs / 3))
    [ "$walk_rounds" -ge 3 ] || walk_rounds=3
    for ((i = 0; i < walk_rounds; i++)); do
        for n in "${sizes[@]}"; do
            contenders=(walk_quillow walk_floor)
            if [ "$n" = "$default" ]; then contenders+=(walk_bulk); fi
            if ((i % 2 == 1)); then contenders=("${contenders[@]:1}" "${contenders[0]}"); fi
            for contender in "${contenders[@]}"; do "$contender" "$n"; done
        done
    done
    walk_instructions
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
}

# agent_file COUNT FILE: one agent a line, 127.1.0.1 onwards.
agent_file() {
    awk -v n="$1" -v port="$port" 'BEGIN {
        for (i = 0; i < n; i++) {
            a = 127 * 16777216 + 1 * 65536 + 1 + i
            printf "%d.%d.%d.%d:%d\n", int(a / 16777216), int(a / 65536) % 256, int(a / 256) % 256, a % 256, port
        }
    }' >"$2"
}
quillow_file() { "$bench_dir/quillow-get" -t 1 -r 1 -f "$bench_work/agents" 1.3.6.1.2.1.1.5.0; }
# xargs_snmpget P: the fastest way net-snmp's tools offer, P at once.
xargs_snmpget() {
    xargs -P "$1" -I '{}' snmpget -v2c -c public -m '' -Oqv -t 1 -r 1 '{}' 1.3.6.1.2.1.1.5.0 <"$bench_work/agents"
}
# check_poll quillow-get|snmpget: each agent answered its own text; a silent
# one gives quillow-get's timeout line, and snmpget nothing on standard
# output.
check_poll() {
    local answered timeouts
    answered=$(grep -c ' = String: agent-127\.1\.' "$bench_work/out" || true)
    timeouts=$(grep -c ' = error: timeout$' "$bench_work/out" || true)
    if [ "$1" = quillow-get ]; then
        [ "$answered" = $((count - silent)) ] && [ "$timeouts" = "$silent" ] && [ "$last_status" = 2 ]
    else
        # -Oqv prints the bare value, a string in quotes.
        [ "$(grep -c '^"agent-127\.1\.' "$bench_work/out" || true)" = $((count - silent)) ]
    fi || bench_fail "$1 did not get every agent's answer: $(wc -l <"$bench_work/out") lines, status $last_status"
}

tools_agents_file() {
    local count=2000 silent poll_rounds i p q t best n
    local -a parallel sizes
    local -A poll_times=()
    silent=$((count / 50))
    start_agents "$bench_dir/tests/support/quillow_agents" --count "$count" --delay-ms 2 --silent-every 50 ||
        bench_fail "the simulated agents did not start"
    agent_file "$count" "$bench_work/agents"
    parallel=(32 128 512)
    $quick && parallel=(128)
    poll_rounds=$((runs / 10))
    [ "$poll_rounds" -ge 2 ] || poll_rounds=2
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
            start_agents "$bench_dir/tests/support/quillow_agents" --count "$n" --delay-ms 2 --silent-every 50 ||
                bench_fail "the simulated agents did not start"
            agent_file "$n" "$bench_work/agents"
        fi
        /usr/bin/time -q -f '%M' -o "$bench_work/rss" "$bench_dir/quillow-get" -t 1 -r 0 -f "$bench_work/agents" \
            1.3.6.1.2.1.1.5.0 >"$bench_work/out" 2>/dev/null || true
        [ "$(wc -l <"$bench_work/out")" = "$n" ] ||
            bench_fail "quillow-get -f printed $(wc -l <"$bench_work/out") lines for $n agents"
        echo "quillow-get -f, $n agents: peak resident memory $(<"$bench_work/rss") KiB"
    done
}

# ---- dispatch ---------------------------------------------------------------

subcommand=codec
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    subcommand=$1
    shift
fi
case "$subcommand" in
    codec | summary | plot | instructions | process | client | tools) "$subcommand" "$@" ;;
    *)
        if [[ ! $subcommand =~ ^[a-z][a-z0-9-]*$ ]] || [ "$subcommand" = helpers ] ||
            [ ! -f "scripts/bench-$subcommand.sh" ]; then
            usage
        fi
        bash "scripts/bench-$subcommand.sh" "$@"
        ;;
esac
