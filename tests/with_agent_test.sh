#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/with-agent.sh passes the command's exit status on and leaves no
# folder of its own behind, however soon after the agent's start the command
# ends; the agent serves what the options say; a --config line of a keyword
# the script writes itself takes the place of the script's line, where snmpd
# would fail on two listening addresses or take two communities; a command
# line it cannot use gets the usage text and status 2, and no agent.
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

# A --config line in place of the script's own: what snmpget reads of
# sysLocation.0 with each community at each address ("none" where nothing
# answers). Rows: the --config line | the readings, "community@address"
# each | what they give, one line each.
location=1.3.6.1.2.1.1.6.0
while IFS='|' read -r line readings want; do
    # shellcheck disable=SC2016,SC2086 # the inner script expands its own; the readings are words on purpose
    got=$(with_agent --config "$line" -- bash -c '
        for reading in "$@"; do
            snmpget -v1 -c "${reading%@*}" -m "" -Oqv -t 0.3 -r 0 "${reading#*@}" '"$location"' 2>/dev/null ||
                echo none
        done' - $readings 2>&1) || got="exit status $?: $got"
    want=$(printf '%b' "$want")
    [ "$got" = "$want" ] || fail "--config '$line': read '$got', not '$want'"
done <<'EOF'
agentAddress udp:127.0.0.1:161|harbour@127.0.0.1|"rack 7, example.org"
agentAddress udp:127.0.0.1:1161|harbour@udp:127.0.0.1:1161 harbour@127.0.0.1|"rack 7, example.org"\nnone
rocommunity chestnut 127.0.0.1|chestnut@127.0.0.1 harbour@127.0.0.1|"rack 7, example.org"\nnone
ROCOMMUNITY chestnut 127.0.0.1|chestnut@127.0.0.1 harbour@127.0.0.1|"rack 7, example.org"\nnone
sysLocation dock 4|harbour@127.0.0.1|"dock 4"
EOF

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
