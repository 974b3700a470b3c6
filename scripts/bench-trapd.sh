#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quillow-trapd beside net-snmp's snmptrapd, in one run, on loopback inside
# the private namespaces of scripts/in-namespace.sh:
#   scripts/bench-trapd.sh [SECONDS] [RATE...]
# 1. Sustained traps: for each RATE (traps a second; default 25000 50000
#    100000 150000 200000), SECONDS (default 5) of SNMPv2c traps from
#    quillow-trapd-blast (pre-encoded datagrams, sendmmsg), each receiver
#    pinned to one core and writing one line per notification to a file
#    (quillow-trapd: JSON lines). Per run: the traps sent, the lines written,
#    the kernel's count of datagrams dropped for a full receive buffer in
#    the namespace (/proc/net/snmp, Udp: RcvbufErrors) and the receiver's
#    memory at rest and at its peak. A rate is kept when every trap became a
#    line and the drop count did not move.
# 2. Informs under load: 50,000 traps a second with 1,000 informs a second
#    beside them; each inform timed at the sender from sending to its
#    acknowledgement (50th and 99th percentile, longest).
# 3. A burst: 200,000 traps as fast as the sender goes; peak memory.
# Nothing here judges a speed; figures are in docs/BENCHMARKS.md.
set -euo pipefail
# apt-get needs the host's network, so setup and build come first.
bash "$(dirname "$0")/setup.sh" bench
bash "$(dirname "$0")/build.sh" build-bench -DQUILLOW_BENCH=ON -DQUILLOW_TEST=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/in-namespace.sh"
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

seconds=${1:-5}
shift || true
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(25000 50000 100000 150000 200000)
dir=build-bench
blast=$dir/quillow-trapd-blast
trapd=$dir/quillow-trapd
snmptrapd=$(command -v snmptrapd || echo /usr/sbin/snmptrapd)
[ -x "$snmptrapd" ] || { echo "snmptrapd is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
port=1162

work=$(mktemp -d)
receiver=
finish() {
    if [ -n "$receiver" ]; then kill "$receiver" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap finish EXIT
export SNMP_PERSISTENT_DIR="$work/net-snmp" MIBS='' MIBDIRS=/nonexistent
mkdir -p "$SNMP_PERSISTENT_DIR"
# One line per notification from snmptrapd too, so that lines count alike.
printf 'authCommunity log harbour\nformat2 V2 %%V|%%v\\n\n' >"$work/snmptrapd.conf"

# The sender on the first core, the receiver alone on the second.
sender_core=0
receiver_core=1
[ "$(nproc)" -ge 2 ] || receiver_core=0

rcvbuf_errors() { awk '/^Udp: / && $2 ~ /^[0-9]+$/ { print $6 }' /proc/net/snmp; }
memory_kib() { sed -n "s/^$2:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$1/status"; }
bound() { ss -Hnlu "sport = :$port" | grep -q .; }
# cpu_split PID: the CPU seconds of the thread that reads (the process's
# first) and of the others (quillow-trapd's writer), from /proc.
cpu_split() {
    local tick task main=0 rest=0 t
    tick=$(getconf CLK_TCK)
    for task in /proc/"$1"/task/*; do
        t=$(awk '{ print $14 + $15 }' "$task/stat")
        if [ "$(basename "$task")" = "$1" ]; then main=$((main + t)); else rest=$((rest + t)); fi
    done
    awk -v m="$main" -v r="$rest" -v k="$tick" 'BEGIN { printf "reading thread %.2f s, other threads %.2f s", m / k, r / k }'
}

# start NAME OUTPUT: the receiver, pinned, writing to OUTPUT.
start() {
    : >"$2"
    case "$1" in
        quillow-trapd) taskset -c "$receiver_core" "$trapd" --json -c harbour -o "$2" "127.0.0.1:$port" 2>"$work/receiver.err" & ;;
        snmptrapd) taskset -c "$receiver_core" "$snmptrapd" -f -C -c "$work/snmptrapd.conf" -Lf "$2" -n -On \
            "udp:127.0.0.1:$port" >"$work/receiver.err" 2>&1 & ;;
    esac
    receiver=$!
    wait_for 20 bound || { cat "$work/receiver.err" >&2; echo "$1 did not start" >&2; exit 1; }
    sleep 0.5
}

stop() {
    kill "$receiver" 2>/dev/null || true
    wait "$receiver" 2>/dev/null || true
    receiver=
    wait_for 10 bash -c "! ss -Hnlu 'sport = :$port' | grep -q ." || true
}

# lines NAME FILE: the notifications the receiver wrote.
lines() {
    if [ "$1" = snmptrapd ]; then grep -c '^V2 ' "$2" || true; else wc -l <"$2"; fi
}

# settle NAME FILE SENT: waits until the file stops growing (or holds every
# notification), at most 20 s.
settle() {
    local last=-1 now waited=0
    while [ "$waited" -lt 100 ]; do
        now=$(lines "$1" "$2")
        [ "$now" -ge "$3" ] && break
        [ "$now" = "$last" ] && [ "$waited" -gt 5 ] && break
        last=$now
        sleep 0.2
        waited=$((waited + 1))
    done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); receive buffer cap net.core.rmem_max=$(cat /proc/sys/net/core/rmem_max)"
echo
echo "1. sustained SNMPv2c traps, $seconds s a rate, one line each to a file"
printf '%-14s %9s %9s %9s %9s %12s %12s %12s\n' receiver rate sent written kept rcvbuf-drops rss-rest-KiB rss-peak-KiB
declare -A best=()
for rate in "${rates[@]}"; do
    for name in quillow-trapd snmptrapd; do
        start "$name" "$work/out"
        rest=$(memory_kib "$receiver" VmRSS)
        before=$(rcvbuf_errors)
        line=$(taskset -c "$sender_core" "$blast" --port "$port" --rate "$rate" --seconds "$seconds")
        sent=$(sed -n 's/^traps=\([0-9]*\) .*/\1/p' <<<"$line")
        settle "$name" "$work/out" "$sent"
        after=$(rcvbuf_errors)
        peak=$(memory_kib "$receiver" VmHWM)
        written=$(lines "$name" "$work/out")
        cpu=$(cpu_split "$receiver")
        stop
        kept=no
        if [ "$written" -ge "$sent" ] && [ "$after" = "$before" ]; then
            kept=yes
            best[$name]=$rate
        fi
        printf '%-14s %9s %9s %9s %9s %12s %12s %12s  %s\n' "$name" "$rate" "$sent" "$written" "$kept" \
            "$((after - before))" "$rest" "$peak" "$cpu"
    done
done
echo "highest rate kept: quillow-trapd ${best[quillow-trapd]:-none}, snmptrapd ${best[snmptrapd]:-none}"

echo
echo "2. informs under load: 50000 traps/s with 1000 informs/s, $seconds s; acknowledgement time at the sender"
for name in quillow-trapd snmptrapd; do
    start "$name" "$work/out"
    line=$(taskset -c "$sender_core" "$blast" --port "$port" --rate 50000 --informs 1000 --seconds "$seconds")
    stop
    echo "  $name: $line"
done

echo
echo "3. a burst of 200000 traps as fast as the sender goes"
for name in quillow-trapd snmptrapd; do
    start "$name" "$work/out"
    rest=$(memory_kib "$receiver" VmRSS)
    before=$(rcvbuf_errors)
    line=$(taskset -c "$sender_core" "$blast" --port "$port" --rate 100000000 --seconds 30 --count 200000)
    sent=$(sed -n 's/^traps=\([0-9]*\) .*/\1/p' <<<"$line")
    settle "$name" "$work/out" "$sent"
    after=$(rcvbuf_errors)
    peak=$(memory_kib "$receiver" VmHWM)
    written=$(lines "$name" "$work/out")
    stop
    echo "  $name: sent $sent, written $written, rcvbuf drops $((after - before)), rss at rest $rest KiB, peak $peak KiB"
done
