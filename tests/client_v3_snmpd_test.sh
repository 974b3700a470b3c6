#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The client engine's SNMPv3 against the real agent: net-snmp's snmpd on
# 127.0.0.1:161 with a user for every pair of authentication and privacy
# protocols, one for each authentication protocol alone, and one without
# either. The agent keeps its state (its boots counter among it) in a folder
# of its own and reads no configuration but the test's, so that it can be
# restarted with boots + 1 while the test runs:
#   tests/client_v3_snmpd_test.sh PATH/TO/client_v3_snmpd_test
set -euo pipefail
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/../scripts/in-namespace.sh"
# shellcheck source=scripts/helpers.sh
source "$(dirname "$0")/../scripts/helpers.sh"

binary=${1:?usage: client_v3_snmpd_test.sh PATH/TO/client_v3_snmpd_test}
snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
export QUILLOW_V3_SYSDESCR='Quillow v3 agent on loopback'
export QUILLOW_V3_AUTH_PASS='auth-pass-phrase'
export QUILLOW_V3_PRIV_PASS='priv-pass-phrase'

# SNMPCONFPATH names the one folder the agent reads configuration from (its
# snmpd.conf there, and no other);
# without -C it also reads its persistent state there, where it counts its
# boots across restarts.
export MIBS='' MIBDIRS=/nonexistent
answers() { snmpget -v1 -c harbour -m '' -t 0.2 -r 0 127.0.0.1 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1; }
# Gone once it has ended: a daemon's parent here is the namespace's init,
# which may take a while to reap it, and an ended agent writes nothing more.
gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}
start_agent() {
    "$snmpd" -p "$work/snmpd.pid" -Lf "$work/snmpd.log" >"$work/snmpd.out" 2>&1 ||
        { cat "$work/snmpd.out" "$work/snmpd.log" >&2; return 70; }
    wait_for 10 answers || { echo "snmpd does not answer" >&2; cat "$work/snmpd.log" >&2; return 70; }
}
stop_agent() {
    local pid
    pid=$(cat "$work/snmpd.pid" 2>/dev/null) || return 0
    kill "$pid" 2>/dev/null || true
    wait_for 10 gone "$pid" || true
}
if [ "${2:-}" = --restart ]; then
    # The test itself asks for it, from inside the same namespace: the
    # agent stops, writes its state, and starts again with boots + 1.
    work=$3
    export SNMPCONFPATH="$work:$work/state" SNMP_PERSISTENT_DIR="$work/state"
    stop_agent
    start_agent
    exit 0
fi

work=$(mktemp -d)
trap 'stop_agent; rm -rf "$work"' EXIT
{
    printf '%s\n' 'agentAddress udp:127.0.0.1:161' 'engineID quillowv3test' "sysDescr $QUILLOW_V3_SYSDESCR" \
        'rocommunity harbour 127.0.0.1' 'createUser u-none' 'rouser u-none noauth'
    for auth in MD5 SHA SHA-224 SHA-256 SHA-384 SHA-512; do
        printf '%s\n' "createUser u-$auth $auth $QUILLOW_V3_AUTH_PASS" "rouser u-$auth auth"
        for priv in DES AES AES192 AES256 AES192C AES256C; do
            printf '%s\n' "createUser u-$auth-$priv $auth $QUILLOW_V3_AUTH_PASS $priv $QUILLOW_V3_PRIV_PASS" \
                "rwuser u-$auth-$priv priv"
        done
    done
} >"$work/snmpd.conf"

export SNMPCONFPATH="$work:$work/state" SNMP_PERSISTENT_DIR="$work/state"
start_agent
script=$(realpath "$0")
export QUILLOW_V3_RESTART="bash $script $binary --restart $work"
"$binary"

# pysnmp's agent, an SNMPv3 implementation apart from net-snmp's, on port
# 1161: the same users, every protocol pair and level.
python=$(command -v /usr/bin/python3 || command -v python3)
"$python" "$(dirname "$0")/pysnmp_v3_agent.py" 1161 "$work/pysnmp.ready" 2>"$work/pysnmp.log" &
pysnmp=$!
trap 'kill "$pysnmp" 2>/dev/null || true; stop_agent; rm -rf "$work"' EXIT
wait_for 30 test -e "$work/pysnmp.ready" || { echo "pysnmp's agent did not start" >&2; cat "$work/pysnmp.log" >&2; exit 1; }
QUILLOW_V3_TARGET=127.0.0.1:1161 QUILLOW_V3_OID=1.3.6.1.4.1.32473.3.1.0 \
    "$binary" --gtest_filter='*EveryAuthenticationAndPrivacyProtocolAndLevel*'
