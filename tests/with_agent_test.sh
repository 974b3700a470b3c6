#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/with-agent.sh passes the command's exit status on and leaves no
# folder of its own behind, however soon after the agent's start the command
# ends; the agent serves what the options say; a command line it cannot use
# gets the usage text and status 2, and no agent.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
said=$(mktemp)
trap 'rm -rf "$tmp" "$said"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=1
}

# with_agent ARGS...: the wrapper, with its scratch folders kept apart.
with_agent() { TMPDIR=$tmp bash scripts/with-agent.sh "$@"; }

for want in 0 3 0; do
    got=0
    with_agent -- sh -c "exit $want" || got=$?
    [ "$got" = "$want" ] || fail "ended with $got for a command that ended with $want"
done

# What the agent serves, read with net-snmp's own snmpget.
got=$(with_agent --community chestnut --sysdescr 'rack 3 "north" & 100%' \
    --config 'sysObjectID 1.3.6.1.4.1.99999.7.2' --config 'sysServices 12' -- \
    snmpget -v1 -c chestnut -m '' -Oqv 127.0.0.1 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.2.0 1.3.6.1.2.1.1.7.0) ||
    fail "snmpget failed next to the agent"
want='"rack 3 \"north\" & 100%"
iso.3.6.1.4.1.99999.7.2
12'
[ "$got" = "$want" ] || fail "the agent served '$got', not '$want'"

for args in "--community" "--colour blue -- true" "--community x"; do
    got=0
    # shellcheck disable=SC2086 # each string is a command line, split on purpose
    with_agent $args 2>"$said" || got=$?
    if [ "$got" != 2 ] || ! grep -q '^usage: scripts/with-agent.sh' "$said"; then
        fail "'$args' ended with $got and said: $(cat "$said")"
    fi
done

left=$(ls -A "$tmp")
[ -z "$left" ] || fail "left behind: $left"
exit "$failures"
