#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quillow-get over SNMPv3 and quillow-walk -f timed as whole processes beside
# net-snmp's tools on the same local agents, inside the private namespaces
# of scripts/in-namespace.sh, the contenders alternated round by round so
# that a change of load on the machine falls on all alike:
#   scripts/bench-cli.sh [--quick] [RUNS]
# 1. One object over SNMPv3, authPriv with SHA-256 and AES: quillow-get
#    against snmpget with the same user and settings, RUNS rounds, with
#    /bin/true among them for what starting any process costs. Each process
#    discovers the agent's engine ID and derives its keys afresh, as both
#    must.
# 2. The system and interfaces subtrees of 200 agents (four snmpd processes
#    on 50 loopback addresses each): quillow-walk -f, one run per subtree,
#    against snmpbulkwalk, one process per agent and subtree, 64 at a time
#    (xargs -P 64), RUNS/10 rounds (at least 2); then the peak resident
#    memory of each (GNU time's %M: quillow-walk's one process, and each
#    snmpbulkwalk process).
# 3. One object of each of 2,000 simulated SNMPv3 agents (quillow_agents:
#    an engine ID each, SHA-1 and AES-128, 2 ms, every hundredth silent),
#    timeout 1 s and one retry, so that the silent agents' two timeouts are
#    the floor: quillow-get -f, against snmpget -v 3 run by xargs -P at 64
#    and at 256 at once, the faster counted, RUNS/10 rounds (at least 2).
# RUNS defaults to 30; --quick runs each part briefly. Every run's output is
# checked; nothing here judges a speed.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
inside=0
if [ "${1:-}" = --inside ]; then inside=1; shift; fi
quick=false
if [ "${1:-}" = --quick ]; then quick=true; shift; fi
runs=${1:-30}
$quick && runs=3
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 3 ]; then
    echo "usage: scripts/bench-cli.sh [--quick] [RUNS], RUNS at least 3" >&2
    exit 2
fi
# shellcheck source=scripts/bench-helpers.sh
source scripts/bench-helpers.sh
dir=$bench_dir

if [ "$inside" = 0 ]; then
    bench_build
    bench_machine
    bench_load before
    status=0
    options=()
    $quick && options+=(--quick)
    bash scripts/in-namespace.sh bash "$0" --inside "${options[@]}" "$runs" || status=$?
    bench_load after
    exit "$status"
fi

bench_work
work=$bench_work
snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
community=bench
user=bench-user
auth_pass=bench-auth-phrase
priv_pass=bench-priv-phrase
agent_pids=()
stop_all() {
    local pid
    for pid in "${agent_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # snmpd writes its state into its folder as it stops.
    for pid in "${agent_pids[@]}"; do wait_for 5 bash -c "! kill -0 $pid 2>/dev/null" || true; done
    stop_agents
    rm -rf "$bench_work"
}
trap stop_all EXIT

fail() { bench_fail "$@"; }

# start_snmpd NAME ADDRESSES: an agent of its own folder, listening on the
# addresses (snmpd's agentAddress list), with the community and the SNMPv3
# user.
start_snmpd() {
    local name=$1 addresses=$2 folder=$work/$1
    mkdir -p "$folder/state"
    printf '%s\n' "agentAddress $addresses" "rocommunity $community" "createUser $user SHA-256 $auth_pass AES $priv_pass" \
        "rouser $user priv" >"$folder/snmpd.conf"
    SNMP_PERSISTENT_DIR=$folder/state "$snmpd" -C -c "$folder/snmpd.conf" -p "$folder/pid" -Lf "$folder/log" \
        >"$folder/out" 2>&1 || { cat "$folder/out" "$folder/log" >&2; fail "snmpd $name did not start"; }
    wait_for 10 test -s "$folder/pid" || fail "snmpd $name wrote no pid"
    agent_pids+=("$(<"$folder/pid")")
}
answers() { snmpget -v2c -c "$community" -m '' -t 0.2 -r 0 "$1" 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1; }

# ---- the agents ------------------------------------------------------------------

start_snmpd v3 udp:127.0.0.1:161
wait_for 10 answers 127.0.0.1 || fail "snmpd does not answer on 127.0.0.1"
: >"$work/agents"
for k in 0 1 2 3; do
    addresses=
    for i in $(seq 1 50); do
        addresses+=${addresses:+,}udp:127.2.$k.$i:161
        echo "127.2.$k.$i" >>"$work/agents"
    done
    start_snmpd "walk$k" "$addresses"
    wait_for 10 answers "127.2.$k.50" || fail "snmpd walk$k does not answer"
done

# ---- 1. one object over SNMPv3 ---------------------------------------------------

get=("$dir/quillow-get" -v 3 -u "$user" -l authPriv -a SHA-256 -A "$auth_pass" -x AES -X "$priv_pass" 127.0.0.1
    1.3.6.1.2.1.1.1.0)
snmpget=(snmpget -v3 -u "$user" -l authPriv -a SHA-256 -A "$auth_pass" -x AES -X "$priv_pass" -m '' 127.0.0.1
    1.3.6.1.2.1.1.1.0)
one_object "$runs" "SNMPv3 authPriv (SHA-256, AES), one object"

# ---- 2. the system and interfaces subtrees of 200 agents -------------------------

subtrees=(1.3.6.1.2.1.1 1.3.6.1.2.1.2)
count=$(wc -l <"$work/agents")
walk_quillow() {
    local root
    for root in "${subtrees[@]}"; do "$dir/quillow-walk" -c "$community" -f "$work/agents" "$root"; done
}
walk_bulk() {
    local root
    for root in "${subtrees[@]}"; do
        xargs -P 64 -I'{}' snmpbulkwalk -v2c -c "$community" -m '' -On -Cr25 '{}' ".$root" <"$work/agents"
    done
}
# Every agent's every object: the same count from both, as many for each
# agent, and no error.
objects=
check_walks() {
    local n
    if [ "$1" = quillow-walk ]; then
        ! grep -q ' = error: ' "$work/out" || fail "quillow-walk: $(grep -m 3 ' = error: ' "$work/out")"
        n=$(wc -l <"$work/out")
        [ "$(cut -d' ' -f1 "$work/out" | sort -u | wc -l)" = "$count" ] || fail "quillow-walk did not walk every agent"
    else
        n=$(grep -c '^\.' "$work/out" || true)
    fi
    if [ $((n % count)) != 0 ] || [ "$n" -le "$count" ]; then fail "$1 read $n objects of $count agents"; fi
    if [ -z "$objects" ]; then objects=$n; fi
    [ "$n" = "$objects" ] || fail "$1 read $n objects, where the first walk read $objects"
}
walk_rounds=$((runs / 10))
[ "$walk_rounds" -ge 2 ] || walk_rounds=2
quillow_walks=() bulk_walks=()
for ((i = 0; i < walk_rounds; i++)); do
    contenders=(quillow-walk snmpbulkwalk)
    if ((i % 2 == 1)); then contenders=(snmpbulkwalk quillow-walk); fi
    for contender in "${contenders[@]}"; do
        if [ "$contender" = quillow-walk ]; then
            timed_ok walk_quillow
            check_walks quillow-walk
            quillow_walks+=("$elapsed")
        else
            timed_ok walk_bulk
            check_walks snmpbulkwalk
            bulk_walks+=("$elapsed")
        fi
    done
done
q=$(median "${quillow_walks[@]}") b=$(median "${bulk_walks[@]}")
echo "system and interfaces of $count agents ($((objects / count)) objects each), $walk_rounds rounds:" \
    "quillow-walk -f $(ms "$q") ms, snmpbulkwalk 64 at a time $(ms "$b") ms;" \
    "quillow-walk/snmpbulkwalk $(median_ratio "${quillow_walks[*]}" "${bulk_walks[*]}")"

# Peak memory: quillow-walk's one process, and each snmpbulkwalk process,
# of which 64 run at once.
: >"$work/rss.quillow"
for root in "${subtrees[@]}"; do
    /usr/bin/time -q -a -o "$work/rss.quillow" -f '%M' "$dir/quillow-walk" -c "$community" -f "$work/agents" "$root" \
        >/dev/null
done
: >"$work/rss.bulk"
for root in "${subtrees[@]}"; do
    xargs -P 64 -I'{}' /usr/bin/time -q -a -o "$work/rss.bulk" -f '%M' \
        snmpbulkwalk -v2c -c "$community" -m '' -On -Cr25 '{}' ".$root" <"$work/agents" >/dev/null
done
[ "$(wc -l <"$work/rss.bulk")" = $((count * ${#subtrees[@]})) ] || fail "not every snmpbulkwalk's memory was read"
quillow_peak=$(sort -g "$work/rss.quillow" | tail -n 1)
# shellcheck disable=SC2046 # one figure a word
bulk_median=$(median $(cat "$work/rss.bulk"))
bulk_peak=$(sort -g "$work/rss.bulk" | tail -n 1)
echo "peak resident memory: quillow-walk -f $quillow_peak KiB; snmpbulkwalk $bulk_median KiB a process" \
    "(at most $bulk_peak), 64 at once about $((64 * bulk_median)) KiB"

# ---- 3. one object of each of 2,000 SNMPv3 agents --------------------------------

v3_count=2000
$quick && v3_count=400
start_agents "$dir/tests/support/quillow_agents" --count "$v3_count" --delay-ms 2 --silent-every 100 ||
    fail "the simulated agents did not start"
# 127.1.0.1 onwards, one address an agent.
for ((i = 1; i <= v3_count; i++)); do
    echo "127.1.$((i / 256)).$((i % 256)):$port"
done >"$work/v3-agents"
v3=(-v 3 -u bench -l authPriv -a SHA -x AES)
silent=$((v3_count / 100))
get_many() {
    QUILLOW_AUTH_PASSPHRASE=bench-auth-pass QUILLOW_PRIV_PASSPHRASE=bench-priv-pass \
        "$dir/quillow-get" "${v3[@]}" -t 1 -r 1 -f "$work/v3-agents" 1.3.6.1.2.1.1.5.0 || [ $? = 2 ]
}
# xargs goes on past a failed snmpget (a silent agent's) and exits 123 then.
snmpget_many() {
    xargs -P "$1" -I'{}' snmpget "${v3[@]}" -A bench-auth-pass -X bench-priv-pass -t 1 -r 1 -m '' '{}' \
        1.3.6.1.2.1.1.5.0 <"$work/v3-agents" || [ $? = 123 ]
}
check_many() {
    local answered
    if [ "$1" = quillow-get ]; then
        answered=$(grep -vc ' = error: ' "$work/out" || true)
        [ "$(grep -c ' = error: timeout$' "$work/out" || true)" = "$silent" ] || fail "quillow-get -f: $(grep -m 3 ' = error: ' "$work/out")"
    else
        answered=$(grep -c ' = STRING: ' "$work/out" || true)
    fi
    [ "$answered" = $((v3_count - silent)) ] || fail "$1 read $answered of $((v3_count - silent)) answering agents"
}
many_rounds=$((runs / 10))
[ "$many_rounds" -ge 2 ] || many_rounds=2
get_manys=() snmpget_manys=()
for ((i = 0; i < many_rounds; i++)); do
    contenders=(quillow-get snmpget)
    if ((i % 2 == 1)); then contenders=(snmpget quillow-get); fi
    for contender in "${contenders[@]}"; do
        if [ "$contender" = quillow-get ]; then
            timed_ok get_many
            check_many quillow-get
            get_manys+=("$elapsed")
        else
            best=
            for width in 64 256; do
                timed_ok snmpget_many "$width"
                check_many snmpget
                if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed best_width=$width; fi
            done
            snmpget_manys+=("$best")
        fi
    done
done
q=$(median "${get_manys[@]}") n=$(median "${snmpget_manys[@]}")
echo "one object of $v3_count SNMPv3 agents ($silent silent; timeout 1 s, one retry: a floor of 2 s), $many_rounds rounds:" \
    "quillow-get -f $(ms "$q") ms ($(ratio "$q" 2000000) of the floor), snmpget by xargs -P $(ms "$n") ms" \
    "(the faster of 64 and 256 at once; $best_width in the last round)"
