#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quillow-trapd end to end: the real program receives notifications from
# net-snmp's snmptrap and snmpinform, pysnmp's notification originator, the
# send_trap example and a sender of the tests' own, and every field of every
# line it writes is checked against what was sent; SNMPv3 in every security
# combination, its refusals and Reports, and its engine kept across a
# restart; then its exit statuses, a retransmitted inform, a community not
# configured, a burst larger than its queue, SIGHUP during a burst, --exec
# and its limit, and SIGUSR1.
#   tests/trapd/run.sh [--wine] QUILLOW_TRAPD QUILLOW_TRAP_SENDER SEND_TRAP
# With --wine, QUILLOW_TRAPD is the Windows program, run under wine in a
# prefix whose server already runs in this namespace (scripts/windows-test.sh
# sets that up); the senders are Linux programs either way. Windows has no
# SIGHUP, SIGUSR1 or --exec, and wine ends a program on SIGTERM without
# letting it finish, so those cases run on Linux only and the wine runs end
# by --count. Everything runs in the private namespaces of
# scripts/in-namespace.sh, so ports 162 and 1162 need no privileges.
set -euo pipefail
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/../../scripts/in-namespace.sh"
# shellcheck source=scripts/helpers.sh
source "$(dirname "$0")/../../scripts/helpers.sh"

wine=0
if [ "${1:-}" = --wine ]; then
    wine=1
    shift
fi
[ $# -eq 3 ] || { echo "usage: tests/trapd/run.sh [--wine] QUILLOW_TRAPD QUILLOW_TRAP_SENDER SEND_TRAP" >&2; exit 2; }
TRAPD=$(realpath "$1")
SENDER=$(realpath "$2")
SEND_TRAP=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
for tool in snmptrap snmpinform ss; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)

trapd_pid=
finish() {
    if [ -n "$trapd_pid" ]; then kill -9 "$trapd_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap finish EXIT
cd "$work"

# net-snmp's tools load no MIB and keep their state here.
export SNMP_PERSISTENT_DIR="$work/snmp" MIBS='' MIBDIRS=/nonexistent
mkdir -p "$work/snmp/cert_indexes"

passed=0
failed=0
case_name=
fail() {
    echo "FAIL $case_name: $*" >&2
    for f in out err; do
        if [ -s "$work/$f" ]; then
            echo "--- $f:" >&2
            head -c 4000 "$work/$f" >&2
        fi
    done
    failed=$((failed + 1))
}
ok() {
    echo "ok $case_name"
    passed=$((passed + 1))
}

trapd_command() {
    if [ "$wine" = 1 ]; then
        trapd=(env WINEDEBUG=-all wine "$TRAPD")
    else
        trapd=("$TRAPD")
    fi
}
trapd_command

# Standard output and error as written, without the CR that the Windows
# program puts before each line break.
text_of() { tr -d '\r' <"$1"; }

# udp_port_bound PORT: a socket is bound to the UDP port.
udp_port_bound() { ss -Hnlu "sport = :$1" | grep -q .; }
# port_bound PORT: the receiver runs and its socket is bound.
port_bound() {
    kill -0 "$trapd_pid" 2>/dev/null || return 2
    udp_port_bound "$1"
}

# start_trapd PORT ARGS...: runs the receiver in the background, its
# standard output in $work/out and error in $work/err, until its socket is
# bound on PORT.
start_trapd() {
    local port=$1
    shift
    : >"$work/out"
    : >"$work/err"
    "${trapd[@]}" "$@" >"$work/out" 2>"$work/err" </dev/null &
    trapd_pid=$!
    if ! wait_for 30 port_bound "$port"; then
        fail "the receiver did not start listening on port $port"
        return 1
    fi
}

# end_trapd: waits for the receiver to end by itself (--count), at most 30 s;
# its status in $status.
end_trapd() {
    local waited=0
    while kill -0 "$trapd_pid" 2>/dev/null && [ "$waited" -lt 1500 ]; do
        sleep 0.02
        waited=$((waited + 1))
    done
    status=0
    if kill -0 "$trapd_pid" 2>/dev/null; then
        kill -9 "$trapd_pid" 2>/dev/null || true
        wait "$trapd_pid" 2>/dev/null || true
        trapd_pid=
        fail "the receiver did not end by itself"
        return 1
    fi
    wait "$trapd_pid" || status=$?
    trapd_pid=
}

# stop_trapd: SIGTERM, then as end_trapd.
stop_trapd() {
    kill -TERM "$trapd_pid"
    end_trapd
}

# The JSON lines with what differs from run to run put in fixed form: the
# time (which must be ISO 8601 UTC with milliseconds), the sender's port
# and an inform's request-id.
normalised() {
    text_of "$1" | sed -E 's/^\{"time":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z"/{"time":"T"/;
        s/"port":[0-9]+,/"port":P,/; s/"requestId":-?[0-9]+,/"requestId":R,/'
}

# expect_lines FILE: the normalised JSON lines of $work/out are exactly
# those of FILE.
expect_lines() {
    normalised "$work/out" >"$work/got"
    if ! diff -u "$1" "$work/got" >"$work/diff"; then
        cat "$work/diff" >&2
        fail "the lines written differ from what was sent"
        return 1
    fi
}

# counted NAME: the number after NAME in the counts printed at exit.
counted() {
    text_of "$work/err" | sed -n "s/.*[ :]$1 \([0-9]*\).*/\1/p" | tail -n 1
}

expect_count() {
    local got
    got=$(counted "$1")
    if [ "$got" != "$2" ]; then
        fail "counted $1 ${got:-nothing}, expected $2"
        return 1
    fi
}

sysuptime='{"oid":"1.3.6.1.2.1.1.3.0","type":"TimeTick","value":'
trapoid='{"oid":"1.3.6.1.6.3.1.1.4.1.0","type":"OID","value":'

# ---- exit statuses ---------------------------------------------------------------

# run_status NAME STATUS STDERR ARGS...: the receiver exits with STATUS and
# writes exactly STDERR (one line) on standard error, nothing on output.
run_status() {
    case_name=$1
    local want=$2 want_err=$3 got_status=0
    shift 3
    timeout 30 "${trapd[@]}" "$@" >"$work/out" 2>"$work/err" </dev/null || got_status=$?
    [ "$got_status" = "$want" ] || { fail "exit status $got_status, expected $want"; return 0; }
    [ ! -s "$work/out" ] || { fail "wrote on standard output"; return 0; }
    [ "$(text_of "$work/err")" = "$want_err" ] || { fail "standard error is not: $want_err"; return 0; }
    ok
}

case_name="--help"
if "${trapd[@]}" --help >"$work/out" 2>"$work/err" && [ ! -s "$work/err" ] &&
    [ "$(text_of "$work/out" | head -n 1)" = "usage: quillow-trapd [options] [ADDRESS[:PORT]]..." ]; then
    ok
else
    fail "--help did not print the usage text alone with status 0"
fi
case_name="--version"
if "${trapd[@]}" --version >"$work/out" 2>"$work/err" && [ ! -s "$work/err" ] &&
    [[ $(text_of "$work/out") =~ ^quillow-trapd\ \(Quillow\)\ [0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    ok
else
    fail "--version did not print its one line with status 0"
fi
printf 'community harbour\ncomunity quay\n' >"$work/bad.conf"
run_status "an unknown option" 1 "quillow-trapd: unknown option --bogus" --bogus
run_status "a configuration file that is not there" 1 \
    "quillow-trapd: $work/missing.conf: No such file or directory" -C "$work/missing.conf"
run_status "a configuration line it cannot use" 1 \
    "quillow-trapd: $work/bad.conf:2: unknown keyword 'comunity'" -C "$work/bad.conf"
run_status "a queue of none" 1 "quillow-trapd: --queue must be a number from 1 to 16777216: 0" --queue 0
run_status "an address of no accepted form" 1 \
    "quillow-trapd: not an address to listen on (host, host:port, [v6] or [v6]:port): [::1" '[::1'
if [ "$wine" = 1 ]; then
    run_status "--exec on Windows" 1 "quillow-trapd: --exec is not available on Windows" --exec cat
fi

# Wine lets a program bind an address that is not local (the system call
# it makes is not the one Windows would refuse), so this runs on Linux only.
if [ "$wine" = 0 ]; then
    case_name="an address that is not local"
    got_status=0
    timeout 30 "${trapd[@]}" -c harbour 192.0.2.1:1162 >"$work/out" 2>"$work/err" </dev/null || got_status=$?
    if [ "$got_status" = 2 ] && [[ $(text_of "$work/err") == "quillow-trapd: cannot listen on 192.0.2.1:1162: "* ]]; then
        ok
    else
        fail "exit status $got_status, expected 2 and the reason"
    fi
fi

case_name="a port in use"
if start_trapd 1162 -c harbour 127.0.0.1:1162; then
    first_pid=$trapd_pid
    got_status=0
    timeout 30 "${trapd[@]}" -c harbour 127.0.0.1:1162 >"$work/out2" 2>"$work/err2" </dev/null || got_status=$?
    trapd_pid=$first_pid
    kill -9 "$trapd_pid" 2>/dev/null || true
    wait "$trapd_pid" 2>/dev/null || true
    trapd_pid=
    if [ "$got_status" = 2 ] && [[ $(text_of "$work/err2") == "quillow-trapd: cannot listen on 127.0.0.1:1162: "* ]]; then
        ok
    else
        fail "the second receiver's exit status was $got_status, expected 2"
    fi
fi

# ---- net-snmp's senders, every field ---------------------------------------------

case_name="snmptrap v1 and v2c, snmpinform, over IPv4 and IPv6"
if start_trapd 1162 --json -c harbour -c quay --count 4 127.0.0.1:1162 '[::1]:1162'; then
    snmptrap -v1 -c harbour 127.0.0.1:1162 1.3.6.1.4.1.32473.2.3 192.168.2.1 6 17 987654 \
        1.3.6.1.2.1.2.2.1.2.7 s "link 7 up"
    snmptrap -v2c -c harbour 127.0.0.1:1162 4200 1.3.6.1.6.3.1.1.5.4 \
        1.3.6.1.2.1.2.2.1.1.7 i -7 1.3.6.1.2.1.1.5.0 s "core \"7\"\\" 1.3.6.1.2.1.2.2.1.6.7 x 001A2B3C4D5E \
        1.3.6.1.2.1.4.20.1.1.7 a 10.0.0.7 1.3.6.1.2.1.2.2.1.10.7 c 4294967295 1.3.6.1.2.1.2.2.1.5.7 u 1000000000 \
        1.3.6.1.2.1.1.3.1 t 12345 1.3.6.1.2.1.1.2.0 o 1.3.6.1.4.1.32473.1 1.3.6.1.2.1.31.1.1.1.6.7 C 18446744073709551615
    inform_status=0
    snmpinform -v2c -c quay -t 3 -r 0 127.0.0.1:1162 99 1.3.6.1.4.1.32473.2.3.0.5 \
        1.3.6.1.2.1.1.5.0 s core-7 >/dev/null 2>&1 || inform_status=$?
    snmptrap -v2c -c harbour 'udp6:[::1]:1162' 77 1.3.6.1.6.3.1.1.5.1
    if end_trapd; then
        cat >"$work/expected" <<EOF
{"time":"T","address":"127.0.0.1","port":P,"version":"1","community":"harbour","kind":"v1trap","uptime":987654,"trapOid":"1.3.6.1.4.1.32473.2.3.0.17","enterprise":"1.3.6.1.4.1.32473.2.3","agentAddress":"192.168.2.1","genericTrap":6,"specificTrap":17,"bindings":[{"oid":"1.3.6.1.2.1.2.2.1.2.7","type":"String","value":"link 7 up"}]}
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"harbour","kind":"trap","uptime":4200,"trapOid":"1.3.6.1.6.3.1.1.5.4","bindings":[${sysuptime}"4200"},${trapoid}"1.3.6.1.6.3.1.1.5.4"},{"oid":"1.3.6.1.2.1.2.2.1.1.7","type":"Integer","value":"-7"},{"oid":"1.3.6.1.2.1.1.5.0","type":"String","value":"core \"7\"\\\\"},{"oid":"1.3.6.1.2.1.2.2.1.6.7","type":"HexString","value":"001a2b3c4d5e"},{"oid":"1.3.6.1.2.1.4.20.1.1.7","type":"IpAddress","value":"10.0.0.7"},{"oid":"1.3.6.1.2.1.2.2.1.10.7","type":"Counter","value":"4294967295"},{"oid":"1.3.6.1.2.1.2.2.1.5.7","type":"Gauge","value":"1000000000"},{"oid":"1.3.6.1.2.1.1.3.1","type":"TimeTick","value":"12345"},{"oid":"1.3.6.1.2.1.1.2.0","type":"OID","value":"1.3.6.1.4.1.32473.1"},{"oid":"1.3.6.1.2.1.31.1.1.1.6.7","type":"Counter64","value":"18446744073709551615"}]}
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"quay","kind":"inform","uptime":99,"trapOid":"1.3.6.1.4.1.32473.2.3.0.5","requestId":R,"bindings":[${sysuptime}"99"},${trapoid}"1.3.6.1.4.1.32473.2.3.0.5"},{"oid":"1.3.6.1.2.1.1.5.0","type":"String","value":"core-7"}]}
{"time":"T","address":"::1","port":P,"version":"2c","community":"harbour","kind":"trap","uptime":77,"trapOid":"1.3.6.1.6.3.1.1.5.1","bindings":[${sysuptime}"77"},${trapoid}"1.3.6.1.6.3.1.1.5.1"}]}
EOF
        if [ "$inform_status" != 0 ]; then
            fail "snmpinform got no acknowledgement (status $inform_status)"
        elif [ "$status" != 0 ]; then
            fail "the receiver's exit status was $status"
        elif expect_lines "$work/expected" && expect_count received 4 && expect_count acknowledged 1; then
            ok
        fi
    fi
fi

case_name="the text form keeps a notification on one line"
if start_trapd 1162 -c harbour --count 1 127.0.0.1:1162; then
    snmptrap -v2c -c harbour 127.0.0.1:1162 4200 1.3.6.1.6.3.1.1.5.4 1.3.6.1.2.1.1.5.0 s "two
lines"
    if end_trapd; then
        text_of "$work/out" | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z 127\.0\.0\.1:[0-9]+ /T S /' \
            >"$work/got"
        printf '%s\n' 'T S v2c trap community=harbour uptime=4200 trapOid=1.3.6.1.6.3.1.1.5.4 | 1.3.6.1.2.1.1.3.0 = TimeTick: 4200 | 1.3.6.1.6.3.1.1.4.1.0 = OID: 1.3.6.1.6.3.1.1.5.4 | 1.3.6.1.2.1.1.5.0 = String: two\nlines' \
            >"$work/expected"
        if diff -u "$work/expected" "$work/got" >&2; then ok; else fail "the text line differs"; fi
    fi
fi

# ---- pysnmp's notification originator --------------------------------------------

case_name="pysnmp: v2c trap, v2c inform, v1 trap"
if start_trapd 1162 --json -c harbour --count 3 127.0.0.1:1162; then
    py_status=0
    for args in "trap 2c 1.3.6.1.6.3.1.1.5.4" "inform 2c 1.3.6.1.4.1.32473.2.3.0.5" "trap 1 1.3.6.1.4.1.32473.2.3.0.17"; do
        read -r kind version oid <<<"$args"
        /usr/bin/python3 "$here/pysnmp_send.py" "$kind" "$version" 1162 "$oid" >>"$work/py.log" 2>&1 || py_status=$?
    done
    if end_trapd; then
        bindings='{"oid":"1.3.6.1.2.1.2.2.1.1.7","type":"Integer","value":"7"},{"oid":"1.3.6.1.2.1.1.5.0","type":"String","value":"core-7"}'
        cat >"$work/expected" <<EOF
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"harbour","kind":"trap","uptime":0,"trapOid":"1.3.6.1.6.3.1.1.5.4","bindings":[${sysuptime}"0"},${trapoid}"1.3.6.1.6.3.1.1.5.4"},$bindings]}
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"harbour","kind":"inform","uptime":0,"trapOid":"1.3.6.1.4.1.32473.2.3.0.5","requestId":R,"bindings":[${sysuptime}"0"},${trapoid}"1.3.6.1.4.1.32473.2.3.0.5"},$bindings]}
{"time":"T","address":"127.0.0.1","port":P,"version":"1","community":"harbour","kind":"v1trap","uptime":0,"trapOid":"1.3.6.1.4.1.32473.2.3.0.17","enterprise":"1.3.6.1.4.1.32473.2.3","agentAddress":"192.168.2.1","genericTrap":6,"specificTrap":17,"bindings":[$bindings]}
EOF
        # pysnmp's engine starts at uptime 0, but a slow start may see 1.
        sed -i -E 's/"uptime":1,/"uptime":0,/; s/("1\.3\.6\.1\.2\.1\.1\.3\.0","type":"TimeTick","value":)"1"/\1"0"/' \
            "$work/out"
        if [ "$py_status" != 0 ]; then
            cat "$work/py.log" >&2
            fail "pysnmp's notification failed (the inform's acknowledgement, or the sending)"
        elif expect_lines "$work/expected"; then
            ok
        fi
    fi
fi

# ---- the send_trap example --------------------------------------------------------

case_name="send_trap: v1 and v2"
if start_trapd 1162 --json -c harbour --count 2 127.0.0.1:1162; then
    "$SEND_TRAP" v1 127.0.0.1 1162 harbour 1.3.6.1.4.1.32473.2.3 192.168.2.1 6 17 987654 1.3.6.1.2.1.1.5.0 core-7 \
        >/dev/null
    "$SEND_TRAP" v2 127.0.0.1 1162 harbour 1.3.6.1.4.1.32473.2.3 3 0 4200 1.3.6.1.2.1.2.2.1.1.7 "link 7 up" >/dev/null
    if end_trapd; then
        cat >"$work/expected" <<EOF
{"time":"T","address":"127.0.0.1","port":P,"version":"1","community":"harbour","kind":"v1trap","uptime":987654,"trapOid":"1.3.6.1.4.1.32473.2.3.0.17","enterprise":"1.3.6.1.4.1.32473.2.3","agentAddress":"192.168.2.1","genericTrap":6,"specificTrap":17,"bindings":[{"oid":"1.3.6.1.2.1.1.5.0","type":"String","value":"core-7"}]}
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"harbour","kind":"trap","uptime":4200,"trapOid":"1.3.6.1.6.3.1.1.5.4","bindings":[${sysuptime}"4200"},${trapoid}"1.3.6.1.6.3.1.1.5.4"},{"oid":"1.3.6.1.2.1.2.2.1.1.7","type":"String","value":"link 7 up"}]}
EOF
        if expect_lines "$work/expected"; then ok; fi
    fi
fi

# ---- SNMPv3 -----------------------------------------------------------------------

# One user for every security combination the library supports, named for
# it (u-none, u-SHA, u-SHA-AES192C, ...), each also serving traps sent under
# the senders' engine ID below; the file holds pass phrases, so it is
# private.
auths=(MD5 SHA SHA-224 SHA-256 SHA-384 SHA-512)
privs=(DES AES AES192 AES256 AES192C AES256C)
combos=(none)
for a in "${auths[@]}"; do
    combos+=("$a")
    for p in "${privs[@]}"; do combos+=("$a/$p"); done
done
trap_engine=8000000001020304
context_engine=80007ed9046f726967696e61746f72
auth_pass='auth pass phrase'
priv_pass='priv pass phrase'
v3conf=$work/v3.conf
{
    echo 'community harbour'
    for c in "${combos[@]}"; do
        case $c in
            none) echo "user u-none engine $trap_engine" ;;
            */*) echo "user u-${c/\//-} engine $trap_engine ${c%/*} \"$auth_pass\" ${c#*/} \"$priv_pass\"" ;;
            *) echo "user u-$c engine $trap_engine $c \"$auth_pass\"" ;;
        esac
    done
} >"$v3conf"
chmod 600 "$v3conf"

# netsnmp_security COMBO: the user, level and protocols in $security for
# net-snmp's tools, the user's name in $user and its level in $level.
netsnmp_security() {
    case $1 in
        none) user=u-none level=noAuthNoPriv security=(-u "$user" -l "$level") ;;
        */*) user=u-${1/\//-} level=authPriv
            security=(-u "$user" -l "$level" -a "${1%/*}" -A "$auth_pass" -x "${1#*/}" -X "$priv_pass") ;;
        *) user=u-$1 level=authNoPriv security=(-u "$user" -l "$level" -a "$1" -A "$auth_pass") ;;
    esac
}

sysname='{"oid":"1.3.6.1.2.1.1.5.0","type":"String","value":'

case_name="snmptrap -v3 in every security combination, under the sender's engine ID"
if start_trapd 1162 --json -C "$v3conf" --state "$work/engine" --count ${#combos[@]} 127.0.0.1:1162; then
    : >"$work/expected"
    i=0
    for c in "${combos[@]}"; do
        i=$((i + 1))
        netsnmp_security "$c"
        snmptrap -v3 -e "$trap_engine" -E "$context_engine" -n ring-7 "${security[@]}" 127.0.0.1:1162 "$i" \
            1.3.6.1.6.3.1.1.5.4 1.3.6.1.2.1.1.5.0 s "$user"
        echo "{\"time\":\"T\",\"address\":\"127.0.0.1\",\"port\":P,\"version\":\"3\",\"user\":\"$user\",\"securityLevel\":\"$level\",\"engineId\":\"$trap_engine\",\"contextEngineId\":\"$context_engine\",\"contextName\":\"ring-7\",\"kind\":\"trap\",\"uptime\":$i,\"trapOid\":\"1.3.6.1.6.3.1.1.5.4\",\"bindings\":[${sysuptime}\"$i\"},${trapoid}\"1.3.6.1.6.3.1.1.5.4\"},${sysname}\"$user\"}]}" \
            >>"$work/expected"
    done
    if end_trapd && expect_lines "$work/expected" && expect_count received ${#combos[@]}; then ok; fi
fi

case_name="snmpinform -v3 in every security combination, discovering the receiver's engine"
if start_trapd 1162 --json -C "$v3conf" --state "$work/engine" --count ${#combos[@]} 127.0.0.1:1162; then
    : >"$work/expected"
    : >"$work/informs.log"
    i=0
    failures=0
    for c in "${combos[@]}"; do
        i=$((i + 1))
        netsnmp_security "$c"
        if ! snmpinform -v3 -E "$context_engine" "${security[@]}" -t 5 -r 0 127.0.0.1:1162 "$i" \
            1.3.6.1.4.1.32473.2.3.0.5 1.3.6.1.2.1.1.5.0 s "$user" >>"$work/informs.log" 2>&1; then
            echo "snmpinform of $user was not acknowledged" >>"$work/informs.log"
            failures=$((failures + 1))
        fi
        echo "{\"time\":\"T\",\"address\":\"127.0.0.1\",\"port\":P,\"version\":\"3\",\"user\":\"$user\",\"securityLevel\":\"$level\",\"contextEngineId\":\"$context_engine\",\"contextName\":\"\",\"kind\":\"inform\",\"uptime\":$i,\"trapOid\":\"1.3.6.1.4.1.32473.2.3.0.5\",\"requestId\":R,\"bindings\":[${sysuptime}\"$i\"},${trapoid}\"1.3.6.1.4.1.32473.2.3.0.5\"},${sysname}\"$user\"}]}" \
            >>"$work/expected"
    done
    if end_trapd; then
        if [ "$failures" != 0 ]; then
            cat "$work/informs.log" >&2
            fail "$failures of the ${#combos[@]} informs were not acknowledged"
        elif expect_lines "$work/expected" && expect_count acknowledged ${#combos[@]} &&
            expect_count wrong-digest 0 && expect_count decryption-error 0; then
            ok
        fi
    fi
fi

# pysnmp's originator: both key stretches of AES192 and AES256 apart, as
# traps under its engine ID and as informs.
case_name="pysnmp: v3 traps and informs, both AES key stretches"
py_combos=("trap SHA AES192" "trap SHA AES192C" "trap MD5 AES256" "trap MD5 AES256C" "trap none none"
    "inform SHA-224 AES192C" "inform SHA-224 AES192" "inform SHA-512 AES256" "inform SHA DES" "inform SHA-256 none")
if start_trapd 1162 --json -C "$v3conf" --state "$work/engine" --count ${#py_combos[@]} 127.0.0.1:1162; then
    : >"$work/expected"
    : >"$work/py.log"
    py_status=0
    bindings='{"oid":"1.3.6.1.2.1.2.2.1.1.7","type":"Integer","value":"7"},{"oid":"1.3.6.1.2.1.1.5.0","type":"String","value":"core-7"}'
    for args in "${py_combos[@]}"; do
        read -r kind auth priv <<<"$args"
        if [ "$auth" = none ]; then
            user=u-none level=noAuthNoPriv
        elif [ "$priv" = none ]; then
            user=u-$auth level=authNoPriv
        else
            user=u-$auth-$priv level=authPriv
        fi
        /usr/bin/python3 "$here/pysnmp_send.py" "$kind" 3 1162 1.3.6.1.4.1.32473.2.3.0.7 "$user" "$auth" "$auth_pass" \
            "$priv" "$priv_pass" "$trap_engine" >>"$work/py.log" 2>&1 || py_status=$?
        # pysnmp names its own engine as a trap's context, and the
        # receiver's (the one it discovered) as an inform's.
        if [ "$kind" = trap ]; then
            engine_fields="\"engineId\":\"$trap_engine\",\"contextEngineId\":\"$trap_engine\","
            id_field=
        else
            engine_fields="\"contextEngineId\":\"RECEIVER\","
            id_field='"requestId":R,'
        fi
        echo "{\"time\":\"T\",\"address\":\"127.0.0.1\",\"port\":P,\"version\":\"3\",\"user\":\"$user\",\"securityLevel\":\"$level\",$engine_fields\"contextName\":\"\",\"kind\":\"$kind\",\"uptime\":0,\"trapOid\":\"1.3.6.1.4.1.32473.2.3.0.7\",$id_field\"bindings\":[${sysuptime}\"0\"},${trapoid}\"1.3.6.1.4.1.32473.2.3.0.7\"},$bindings]}" \
            >>"$work/expected"
    done
    if end_trapd; then
        # pysnmp's engine starts at uptime 0, but a slow start may see 1.
        sed -i -E 's/"uptime":1,/"uptime":0,/; s/("1\.3\.6\.1\.2\.1\.1\.3\.0","type":"TimeTick","value":)"1"/\1"0"/' \
            "$work/out"
        receiver_engine=$(text_of "$work/err" | sed -n 's/.*SNMPv3 engine ID \([0-9a-f]*\),.*/\1/p')
        sed -i "s/RECEIVER/$receiver_engine/" "$work/expected"
        if [ "$py_status" != 0 ]; then
            cat "$work/py.log" >&2
            fail "pysnmp's notification failed (the inform's acknowledgement, or the sending)"
        elif expect_lines "$work/expected"; then
            ok
        fi
    fi
fi

# The library's own encoder as the sender: a trap, and one inform sent
# twice as a retry is, both copies answered under its user and level, one
# line written.
case_name="the library's v3 encoder: a trap, and an inform retransmitted, reported once"
if start_trapd 1162 --json -C "$v3conf" --state "$work/engine" --count 3 127.0.0.1:1162; then
    "$SENDER" v3trap 1162 "$trap_engine" u-SHA-384-AES256C SHA-384 "$auth_pass" AES256C "$priv_pass" >"$work/replies"
    "$SENDER" v3inform 1162 2 u-SHA-224-DES SHA-224 "$auth_pass" DES "$priv_pass" >>"$work/replies"
    # A trap after the copies ends the run: had the second copy been taken
    # as new, it would have been the third line instead.
    snmptrap -v2c -c harbour 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
    if end_trapd; then
        library='{"oid":"1.3.6.1.2.1.1.5.0","type":"String","value":"library-v3"}'
        cat >"$work/expected" <<EOF
{"time":"T","address":"127.0.0.1","port":P,"version":"3","user":"u-SHA-384-AES256C","securityLevel":"authPriv","engineId":"$trap_engine","contextEngineId":"80007ed9046c696272617279","contextName":"","kind":"trap","uptime":4200,"trapOid":"1.3.6.1.4.1.32473.2.3.0.9","bindings":[${sysuptime}"4200"},${trapoid}"1.3.6.1.4.1.32473.2.3.0.9"},$library]}
{"time":"T","address":"127.0.0.1","port":P,"version":"3","user":"u-SHA-224-DES","securityLevel":"authPriv","contextEngineId":"80007ed9046c696272617279","contextName":"","kind":"inform","uptime":4200,"trapOid":"1.3.6.1.4.1.32473.2.3.0.9","requestId":R,"bindings":[${sysuptime}"4200"},${trapoid}"1.3.6.1.4.1.32473.2.3.0.9"},$library]}
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"harbour","kind":"trap","uptime":1,"trapOid":"1.3.6.1.6.3.1.1.5.1","bindings":[${sysuptime}"1"},${trapoid}"1.3.6.1.6.3.1.1.5.1"}]}
EOF
        if [ "$(text_of "$work/replies" | sed 1d)" != "$(printf 'response 5921370 3\nresponse 5921370 3')" ]; then
            cat "$work/replies" >&2
            fail "the two copies were not both answered with the Response"
        elif expect_lines "$work/expected" && expect_count duplicate 1 && expect_count acknowledged 2; then
            ok
        fi
    fi
fi

# Each refusal counted under its reason; an inform's sender is told by the
# Report of the reason, and snmpinform then fails, saying so.
case_name="v3 refusals: counted by reason, and each inform's sender told by its Report"
if start_trapd 1162 --json -C "$v3conf" --state "$work/engine" --count 1 127.0.0.1:1162; then
    : >"$work/refusals"
    # refused_inform WHAT ARGS...: snmpinform must fail and say WHAT.
    refused_inform() {
        local what=$1
        shift
        if snmpinform -v3 "$@" -t 2 -r 0 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1 >"$work/inform.out" 2>&1; then
            echo "acknowledged: $*" >>"$work/refusals"
        elif ! grep -qi "$what" "$work/inform.out"; then
            echo "not told '$what': $* -> $(cat "$work/inform.out")" >>"$work/refusals"
        fi
    }
    refused_inform 'authentication failure' -u u-SHA-AES -l authPriv -a SHA -A 'not the pass phrase' -x AES -X "$priv_pass"
    refused_inform 'unknown user' -u u-nobody -l authNoPriv -a SHA -A "$auth_pass"
    refused_inform 'unsupported security level' -u u-SHA-AES -l authNoPriv -a SHA -A "$auth_pass"
    refused_inform 'decryption error' -u u-SHA-AES -l authPriv -a SHA -A "$auth_pass" -x AES -X 'not the pass phrase'
    snmptrap -v3 -e 8000000001020399 -u u-SHA -l authNoPriv -a SHA -A "$auth_pass" 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
    snmptrap -v3 -e "$trap_engine" -u u-SHA -l authNoPriv -a SHA -A 'not the pass phrase' 127.0.0.1:1162 1 \
        1.3.6.1.6.3.1.1.5.1
    "$SENDER" v3stale 1162 u-MD5 MD5 "$auth_pass" >"$work/stale"
    snmptrap -v3 -e "$trap_engine" -u u-none -l noAuthNoPriv 127.0.0.1:1162 2 1.3.6.1.6.3.1.1.5.2
    if end_trapd; then
        if [ -s "$work/refusals" ]; then
            cat "$work/refusals" >&2
            fail "an inform refused was acknowledged, or its sender not told why"
        elif ! grep -qx 'report 1.3.6.1.6.3.15.1.1.2.0 authentic boots [0-9]* time [0-9]*' <(text_of "$work/stale"); then
            cat "$work/stale" >&2
            fail "an inform outside the time window got no authentic notInTimeWindow Report"
        elif ! grep -q 'dropped a notification from 127.0.0.1 of SNMPv3 user "u-SHA-AES" whose digest is wrong' \
            <(text_of "$work/err"); then
            fail "the first refusal was not logged"
        elif expect_count wrong-digest 2 && expect_count unknown-user 1 && expect_count unsupported-level 1 &&
            expect_count decryption-error 1 && expect_count unknown-engine 1 && expect_count not-in-time-window 1 &&
            expect_count accepted 1 && grep -q '"user":"u-none"' "$work/out"; then
            ok
        fi
    fi
fi

# The engine ID is kept in the state file and the boots rise by one at every
# start; without a state file that can be written, the engine serves one
# run alone, and says so.
case_name="a restarted receiver keeps its engine ID, its boots one higher"
rm -f "$work/kept-engine"
probes=()
for _ in 1 2; do
    if start_trapd 1162 --json -C "$v3conf" --state "$work/kept-engine" --count 1 127.0.0.1:1162; then
        probes+=("$("$SENDER" v3probe 1162 | tr -d '\r')")
        snmptrap -v2c -c harbour 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
        end_trapd || true
    fi
done
if [ ${#probes[@]} = 2 ]; then
    read -r _ first_engine _ first_boots _ _ <<<"${probes[0]}"
    read -r _ second_engine _ second_boots _ _ <<<"${probes[1]}"
    if [ -z "$first_engine" ] || [ "$first_engine" != "$second_engine" ]; then
        fail "the engine ID changed: ${probes[*]}"
    elif [ "$first_boots" != 1 ] || [ "$second_boots" != 2 ]; then
        fail "the boots went from ${first_boots:-nothing} to ${second_boots:-nothing}, not 1 to 2"
    elif ! grep -qx "engineId $first_engine" <(text_of "$work/kept-engine") ||
        ! grep -qx 'boots 2' <(text_of "$work/kept-engine"); then
        fail "the state file does not hold the engine ID and boots 2"
    elif [[ $first_engine != 80007ed905* ]] || [ ${#first_engine} != 42 ]; then
        fail "the engine ID $first_engine is not of the form 80007ed905 and 16 random bytes"
    else
        ok
    fi
fi

case_name="without a state file it can write, an engine for the run alone"
if start_trapd 1162 --json -C "$v3conf" --state "$work/no-such-dir/engine" --count 1 127.0.0.1:1162; then
    probe=$("$SENDER" v3probe 1162 | tr -d '\r')
    "$SENDER" v3inform 1162 1 u-SHA SHA "$auth_pass" >"$work/replies"
    if end_trapd; then
        if ! grep -q 'the state file cannot be written (.*): the SNMPv3 engine ID [0-9a-f]* serves this run alone' \
            <(text_of "$work/err"); then
            fail "it did not say that its engine serves this run alone"
        elif [[ $probe != *" boots 1 "* ]] || [ "$(text_of "$work/replies" | tail -n 1)" != 'response 5921370 3' ]; then
            fail "the run's engine did not answer: $probe"
        else
            ok
        fi
    fi
fi

if [ "$wine" = 0 ]; then
    # Windows keeps no such modes, so this is Linux's alone.
    cp "$v3conf" "$work/open.conf"
    chmod 644 "$work/open.conf"
    run_status "a configuration of pass phrases that others can read" 1 \
        "quillow-trapd: $work/open.conf holds SNMPv3 pass phrases or keys and other users can read or change it (mode 0644): make it private first, for instance chmod 600 $work/open.conf" \
        -C "$work/open.conf"
fi

# ---- a retransmitted inform --------------------------------------------------------

# The same inform datagram twice from one socket, as a sender's retry: both
# copies acknowledged with the Response (the same request-id and bindings,
# tag A2), one line written.
inform='30 54 02 01 01 04 07 68 61 72 62 6F 75 72 A6 46 02 02 12 34 02 01 00 02 01 00 30 3A 30 0E 06 08 2B 06 01 02 01 01 03 00 43 02 10 68 30 17 06 0A 2B 06 01 06 03 01 01 04 01 00 06 09 2B 06 01 06 03 01 01 05 04 30 0F 06 0A 2B 06 01 02 01 02 02 01 01 07 02 01 07'
response='30 54 02 01 01 04 07 68 61 72 62 6F 75 72 A2 46 02 02 12 34 02 01 00 02 01 00 30 3A 30 0E 06 08 2B 06 01 02 01 01 03 00 43 02 10 68 30 17 06 0A 2B 06 01 06 03 01 01 04 01 00 06 09 2B 06 01 06 03 01 01 05 04 30 0F 06 0A 2B 06 01 02 01 02 02 01 01 07 02 01 07'
case_name="a retransmitted inform is acknowledged twice and written once"
if start_trapd 1162 --json -c harbour --count 2 127.0.0.1:1162; then
    "$SENDER" twice 1162 "$inform" >"$work/replies"
    # A trap after the copies ends the run: had the second copy been taken
    # as new, it would have been the second line instead.
    snmptrap -v2c -c harbour 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
    if end_trapd; then
        printf '%s\n%s\n' "$response" "$response" >"$work/expected-replies"
        cat >"$work/expected" <<EOF
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"harbour","kind":"inform","uptime":4200,"trapOid":"1.3.6.1.6.3.1.1.5.4","requestId":R,"bindings":[${sysuptime}"4200"},${trapoid}"1.3.6.1.6.3.1.1.5.4"},{"oid":"1.3.6.1.2.1.2.2.1.1.7","type":"Integer","value":"7"}]}
{"time":"T","address":"127.0.0.1","port":P,"version":"2c","community":"harbour","kind":"trap","uptime":1,"trapOid":"1.3.6.1.6.3.1.1.5.1","bindings":[${sysuptime}"1"},${trapoid}"1.3.6.1.6.3.1.1.5.1"}]}
EOF
        if ! diff -u "$work/expected-replies" "$work/replies" >&2; then
            fail "the two copies were not both acknowledged with the Response"
        elif expect_lines "$work/expected" && expect_count duplicate 1 && expect_count acknowledged 2; then
            if grep -q '"requestId":4660,' "$work/out"; then ok; else fail "the inform's request-id is not 4660"; fi
        fi
    fi
fi

# ---- who may send -----------------------------------------------------------------

case_name="a community not configured is dropped, counted and logged once"
if start_trapd 1162 --json -c harbour --count 1 127.0.0.1:1162; then
    for _ in 1 2 3; do snmptrap -v2c -c public 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1; done
    if snmpinform -v2c -c public -t 0.5 -r 0 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1 >/dev/null 2>&1; then
        fail "an inform with a community not configured was acknowledged"
    fi
    snmptrap -v2c -c harbour 127.0.0.1:1162 2 1.3.6.1.6.3.1.1.5.2
    if end_trapd; then
        logged=$(text_of "$work/err" | grep -c 'dropped a notification from 127.0.0.1 with a community that is not configured' || true)
        if [ "$(wc -l <"$work/out")" != 1 ] || ! grep -q '"uptime":2,' "$work/out"; then
            fail "not exactly the one notification with the configured community was written"
        elif [ "$logged" != 1 ]; then
            fail "the refusal was logged $logged times, not once"
        elif expect_count not-authorised 4 && expect_count acknowledged 0; then
            ok
        fi
    fi
fi

case_name="configured by file: communities and comments"
printf '# the harbour network\ncommunity harbour\n  community quay side  \n' >"$work/trapd.conf"
if start_trapd 1162 --json -C "$work/trapd.conf" --count 2 127.0.0.1:1162; then
    snmptrap -v2c -c 'quay side' 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
    snmptrap -v2c -c 'quay' 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
    snmptrap -v1 -c harbour 127.0.0.1:1162 1.3.6.1.4.1.32473.2.3 192.168.2.1 0 0 5
    if end_trapd; then
        if [ "$(grep -c '"community":"quay side"' "$work/out")" = 1 ] && [ "$(grep -c '"community":"harbour"' "$work/out")" = 1 ] &&
            expect_count not-authorised 1; then
            if grep -q '"trapOid":"1.3.6.1.6.3.1.1.5.1","enterprise"' "$work/out"; then
                ok
            else
                fail "a v1 coldStart was not translated to snmpTraps.1"
            fi
        else
            fail "the file's communities were not the ones accepted"
        fi
    fi
fi

case_name="no community: says so at start and accepts nothing"
if start_trapd 1162 --json 127.0.0.1:1162; then
    snmptrap -v2c -c harbour 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
    if ! grep -q 'no community or user is configured' <(text_of "$work/err"); then
        fail "it did not say that it accepts nothing"
    elif [ "$wine" = 1 ]; then
        kill -9 "$trapd_pid"
        wait "$trapd_pid" 2>/dev/null || true
        trapd_pid=
        ok
    elif wait_for 10 grep -q 'dropped a notification' "$work/err" && stop_trapd; then
        if [ -s "$work/out" ] || [ "$status" != 0 ]; then
            fail "it wrote a line or ended with status $status"
        elif expect_count not-authorised 1; then
            ok
        fi
    fi
fi

case_name="every local address of both families on port 162 by default"
if start_trapd 162 --json -c harbour --count 2; then
    snmptrap -v2c -c harbour 127.0.0.1 5 1.3.6.1.6.3.1.1.5.1
    snmptrap -v2c -c harbour 'udp6:[::1]:162' 6 1.3.6.1.6.3.1.1.5.1
    if end_trapd; then
        if grep -q '"address":"127.0.0.1".*"uptime":5,' "$work/out" && grep -q '"address":"::1".*"uptime":6,' "$work/out"; then
            ok
        else
            fail "not both families were received"
        fi
    fi
fi

# ---- never blocking the reading -----------------------------------------------------

# Standard output goes to a pipe that nothing reads until the burst has been
# sent: the writer blocks on it, the queue of 16 fills, and the receiver must
# drop and count what does not fit, and go on reading. Every notification is
# then either written or counted as dropped for a full queue, exactly.
case_name="a burst larger than the queue: the drops counted exactly"
rm -f "$work/go"
: >"$work/err"
timeout 120 "${trapd[@]}" --json -c harbour --queue 16 --count 2000 127.0.0.1:1162 2>"$work/err" </dev/null |
    { while [ ! -e "$work/go" ]; do sleep 0.02; done; cat >"$work/out"; } &
pipeline=$!
if wait_for 30 udp_port_bound 1162; then
    "$SENDER" burst 1162 harbour 2000
    # Whatever the receiver has read by the time the reader is let go, each
    # notification ends up written or counted as dropped, never both, never
    # neither; holding the reader this long makes the queue overflow.
    sleep 0.5
    touch "$work/go"
    status=0
    wait "$pipeline" || status=$?
    lines=$(wc -l <"$work/out")
    full=$(counted queue-full)
    if [ "$status" != 0 ]; then
        fail "the receiver ended with status $status"
    elif [ -z "$full" ] || [ "$full" -eq 0 ]; then
        fail "nothing was dropped for a full queue (queue-full ${full:-missing})"
    elif [ $((lines + full)) -ne 2000 ]; then
        fail "$lines lines written and $full dropped for a full queue do not make the 2000 sent"
    elif expect_count received 2000 && expect_count written "$lines"; then
        numbers=$(grep -o '"1.3.6.1.4.1.32473.9.1.0","type":"Integer","value":"[0-9]*"' "$work/out" | sort -u | wc -l)
        if [ "$numbers" = "$lines" ]; then ok; else fail "the $lines lines hold $numbers distinct notifications"; fi
    fi
else
    touch "$work/go"
    wait "$pipeline" || true
    fail "the receiver did not start listening"
fi

if [ "$wine" = 0 ]; then
    # Rotation under load: the file is moved away and SIGHUP sent again and
    # again while 3,000 traps arrive; the old files and the last hold every
    # notification exactly once, every line whole.
    case_name="SIGHUP during a burst loses no line and cuts none"
    rm -f "$work"/rotated.*
    if start_trapd 1162 --json -c harbour --count 3000 -o "$work/notifications.log" 127.0.0.1:1162; then
        "$SENDER" burst 1162 harbour 3000 &
        sender_pid=$!
        for i in $(seq 1 20); do
            sleep 0.01
            mv "$work/notifications.log" "$work/rotated.$i" 2>/dev/null || true
            # It may have read all 3,000 and ended already.
            kill -HUP "$trapd_pid" 2>/dev/null || true
        done
        wait "$sender_pid"
        if end_trapd; then
            # Once it has ended, a move finds no file to move.
            : >"$work/all"
            files=0
            for f in "$work"/rotated.* "$work/notifications.log"; do
                if [ -s "$f" ]; then
                    cat "$f" >>"$work/all"
                    files=$((files + 1))
                fi
            done
            whole=$(grep -c '^{"time":.*"value":"[0-9]*"}\]}$' "$work/all" || true)
            numbers=$(grep -o '"1.3.6.1.4.1.32473.9.1.0","type":"Integer","value":"[0-9]*"' "$work/all" | sort -u | wc -l)
            if [ "$(wc -l <"$work/all")" != 3000 ] || [ "$whole" != 3000 ] || [ "$numbers" != 3000 ]; then
                fail "$(wc -l <"$work/all") lines, $whole whole, $numbers distinct: expected 3000 of each"
            elif [ "$files" -lt 2 ]; then
                fail "the lines went to $files file(s): the reopen was never seen during the burst"
            elif expect_count queue-full 0 && expect_count written 3000; then
                ok
            fi
        fi
    fi

    case_name="--exec runs the command with the JSON line on its input"
    if start_trapd 1162 --json -c harbour --count 2 --exec "cat >>'$work/handled'" 127.0.0.1:1162; then
        snmptrap -v2c -c harbour 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
        snmptrap -v2c -c harbour 127.0.0.1:1162 2 1.3.6.1.6.3.1.1.5.2
        if end_trapd; then
            if diff <(sort "$work/out") <(sort "$work/handled") >&2; then ok; else fail "the handler did not get each line"; fi
        fi
    fi

    case_name="--exec-limit: what exceeds it is dropped and counted"
    if start_trapd 1162 --json -c harbour --count 4 --exec-limit 1 \
        --exec "sleep 3; cat >>'$work/slow'" 127.0.0.1:1162; then
        for i in 1 2 3 4; do snmptrap -v2c -c harbour 127.0.0.1:1162 "$i" 1.3.6.1.6.3.1.1.5.1; done
        if end_trapd; then
            if [ "$(wc -l <"$work/out")" != 4 ]; then
                fail "the handler limit held up the output"
            elif [ "$(wc -l <"$work/slow")" != 1 ]; then
                fail "$(wc -l <"$work/slow") handlers ran, not 1"
            elif expect_count handler-limit 3; then
                ok
            fi
        fi
    fi

    case_name="SIGUSR1 prints the counts, SIGTERM stops cleanly"
    if start_trapd 1162 --json -c harbour 127.0.0.1:1162; then
        snmptrap -v2c -c harbour 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
        snmptrap -v2c -c public 127.0.0.1:1162 1 1.3.6.1.6.3.1.1.5.1
        wait_for 10 grep -q 'dropped a notification' "$work/err" || true
        kill -USR1 "$trapd_pid"
        if wait_for 10 grep -q 'received 2, accepted 1, acknowledged 0, dropped: not-authorised 1' "$work/err"; then
            if stop_trapd && [ "$status" = 0 ] && [ "$(grep -c 'received 2, accepted 1' "$work/err")" = 2 ] &&
                [ "$(wc -l <"$work/out")" = 1 ]; then
                ok
            else
                fail "SIGTERM did not end it cleanly with the counts and the line written"
            fi
        else
            fail "SIGUSR1 printed no counts"
        fi
    fi
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
