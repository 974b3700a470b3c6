# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# shellcheck disable=SC2034 # elapsed, last_status, check_dir: the callers read them
# Shell functions shared by the benchmarks of scripts/bench.sh, and by any
# benchmark script of its own that bench.sh runs as a subcommand; sourced,
# not run, from the top of the tree. Nothing here judges a speed: a run
# fails only when what it measured did not do what it should.

# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

# The benchmarks' build folder.
bench_dir=build-bench

# bench_build: installs what the benchmarks need and builds $bench_dir, the
# benchmark programs and the simulated agents included.
bench_build() {
    bash scripts/setup.sh bench
    bash scripts/build.sh "$bench_dir" -DQUILLOW_BENCH=ON -DQUILLOW_TEST=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

# bench_work: a scratch folder in $bench_work (also the $check_dir of
# helpers.sh), removed on exit with any simulated agents still running.
bench_work() {
    bench_work=$(mktemp -d)
    check_dir=$bench_work
    trap 'stop_agents; rm -rf "$bench_work"' EXIT
    # net-snmp's library and tools keep state of their own; here it stays
    # in the scratch folder.
    export SNMP_PERSISTENT_DIR="$bench_work/net-snmp" MIBS='' MIBDIRS=/nonexistent
}

bench_machine() { echo "machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) cores"; }
# bench_load before|after: the load average, beside every set of figures,
# since a shared machine's load moves them by tens of percent.
bench_load() {
    local label="$1:"
    printf 'load %-7s %s\n' "$label" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

bench_fail() {
    echo "bench: $*" >&2
    exit 1
}

# timed COMMAND...: runs it once with its output in $bench_work/out and
# $bench_work/err, its wall time in microseconds in $elapsed and its status
# in $last_status. The clock is bash's own, so nothing else is started
# inside the timed span.
elapsed=0
last_status=0
timed() {
    local start end status=0
    start=$EPOCHREALTIME
    "$@" >"$bench_work/out" 2>"$bench_work/err" || status=$?
    end=$EPOCHREALTIME
    elapsed=$((10#${end/./} - 10#${start/./}))
    last_status=$status
}
# timed_ok COMMAND...: timed, and it must exit 0.
timed_ok() {
    timed "$@"
    [ "$last_status" = 0 ] ||
        { cat "$bench_work/out" "$bench_work/err" >&2; bench_fail "'$*' failed with exit status $last_status"; }
}

# median VALUES...: the middle value (the lower of the two middle ones).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# median_mean VALUES...: the middle value, or the mean of the two middle ones.
median_mean() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# median_ratio "A..." "B...": the median of each round's A / B, for
# contenders run side by side in a round, whose load moves between rounds
# far more than within one.
median_ratio() {
    local -a xs ys ratios=()
    local i
    read -ra xs <<<"$1"
    read -ra ys <<<"$2"
    for i in "${!xs[@]}"; do ratios+=("$(awk -v x="${xs[$i]}" -v y="${ys[$i]}" 'BEGIN { printf "%.4f", x / y }')"); done
    median "${ratios[@]}"
}
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# one_object RUNS LABEL: sysDescr.0 by the caller's commands, the arrays get
# (quillow-get) and snmpget (snmpget -m ''), with /bin/true for what
# starting any process costs, RUNS rounds, their order turned every round;
# every answer is checked against quillow-get's first. Prints the medians
# and the median of the rounds' ratios.
# shellcheck disable=SC2154 # get and snmpget are the caller's
one_object() {
    local runs=$1 label=$2 oid=1.3.6.1.2.1.1.1.0 expected descr i tool g s t
    local -a order get_times=() snmpget_times=() true_times=()
    timed_ok "${get[@]}"
    expected=$(<"$bench_work/out")
    descr=${expected#"$oid = String: "}
    [ "$descr" != "$expected" ] || bench_fail "quillow-get printed '$expected'"
    check_get() {
        case "$1" in
            quillow-get) [ "$(<"$bench_work/out")" = "$expected" ] ;;
            snmpget) [ "$(<"$bench_work/out")" = "iso.3.6.1.2.1.1.1.0 = STRING: \"$descr\"" ] ;;
        esac || bench_fail "$1 printed: $(<"$bench_work/out")"
    }
    for _ in 1 2 3; do
        timed_ok "${get[@]}"
        timed_ok "${snmpget[@]}"
    done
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
    echo "$label, $runs rounds (median wall times): quillow-get $(ms "$g") ms, snmpget -m '' $(ms "$s") ms," \
        "/bin/true $(ms "$t") ms"
    echo "  quillow-get/snmpget $(median_ratio "${get_times[*]}" "${snmpget_times[*]}") (goal: at most 0.333);" \
        "above /bin/true's: $(ratio $((g - t)) $((s - t)))"
}
