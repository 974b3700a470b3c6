#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command next to a throwaway SNMP agent (net-snmp's snmpd) listening
# on 127.0.0.1:161, inside the private namespaces of scripts/in-namespace.sh,
# so that neither privileges nor a free port 161 on the host are needed:
#   scripts/with-agent.sh [--community NAME] [--sysdescr TEXT] [--ipv6] [--config LINE]... -- COMMAND [ARGS...]
# The agent answers SNMPv1 and v2c requests for the read-only community NAME
# (default "harbour") and serves TEXT as its system description; with --ipv6
# it also listens on [::1]:161 for the same community. Its snmpd.conf holds
# the script's own lines, for the keywords agentAddress, rocommunity,
# rocommunity6, sysDescr, sysContact, sysLocation and sysServices, then each
# --config LINE in the order given. A LINE whose keyword (its first word, in
# any case) is one of those seven takes the place of the script's own line
# for it: --config 'agentAddress udp:127.0.0.1:1161' moves the agent to port
# 1161, and --config 'rocommunity public 127.0.0.1' makes "public" its only
# read-only community over IPv4. Any other LINE is added (sysObjectID
# 1.3.6.1.4.1.9, say), and several LINEs of one keyword are all kept. The
# agent is stopped when the command ends, and the command's exit status is
# passed on; an agent that does not start or answer gives status 70.
set -euo pipefail
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/in-namespace.sh"
# shellcheck source=scripts/helpers.sh
source "$(dirname "$0")/helpers.sh"

usage() {
    echo "usage: scripts/with-agent.sh [--community NAME] [--sysdescr TEXT] [--ipv6] [--config LINE]... -- COMMAND [ARGS...]" >&2
    exit 2
}

community=harbour
sysdescr='Quillow demo agent on loopback'
config=()
listen='udp:127.0.0.1:161'
while [ $# -gt 0 ]; do
    case "$1" in
        --ipv6) listen='udp:127.0.0.1:161,udp6:[::1]:161'; shift ;;
        --community) [ $# -ge 2 ] || usage; community=$2; shift 2 ;;
        --sysdescr) [ $# -ge 2 ] || usage; sysdescr=$2; shift 2 ;;
        --config) [ $# -ge 2 ] || usage; config+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) usage ;;
    esac
done
[ $# -gt 0 ] || usage

snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
work=$(mktemp -d)

# snmpd writes its state directory on the way out, so the folder is removed
# only once the agent is gone.
stop_agent() {
    local pid
    pid=$(cat "$work/snmpd.pid" 2>/dev/null) || pid=
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
        wait_for 5 gone "$pid" || true
    fi
    rm -rf "$work" || true
}
# Gone once it has ended: a daemon's parent here is the machine's init,
# which may take seconds to reap it, and an ended agent writes nothing more.
gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}
trap stop_agent EXIT

# The script's own lines, by keyword, in the order written; a --config line
# of the same keyword replaces one.
own_keywords=(agentAddress rocommunity rocommunity6 sysDescr sysContact sysLocation sysServices)
declare -A own=(
    [agentaddress]="agentAddress $listen" [rocommunity]="rocommunity $community 127.0.0.1"
    [rocommunity6]="rocommunity6 $community ::1" [sysdescr]="sysDescr $sysdescr"
    [syscontact]='sysContact ops@example.org' [syslocation]='sysLocation rack 7, example.org'
    [sysservices]='sysServices 72'
)
for line in "${config[@]}"; do
    read -r keyword _ <<<"$line" || true
    if [ -n "$keyword" ]; then unset "own[${keyword,,}]"; fi
done
{
    for keyword in "${own_keywords[@]}"; do
        if [ -n "${own[${keyword,,}]+set}" ]; then printf '%s\n' "${own[${keyword,,}]}"; fi
    done
    if [ ${#config[@]} -gt 0 ]; then printf '%s\n' "${config[@]}"; fi
} >"$work/snmpd.conf"

# Whether the agent answers yet, at the first address it listens on. An
# SNMPv3 request from a user it does not know gets a report back whatever
# the communities are, so any configuration is seen to answer.
probe=$(sed -n 's/^agentAddress[[:space:]]\{1,\}\([^,[:space:]]*\).*/\1/Ip' "$work/snmpd.conf" | head -n 1)
# A port alone listens on every address, loopback included.
if [[ $probe =~ ^(udp:)?([0-9]+)$ ]]; then probe=udp:127.0.0.1:${BASH_REMATCH[2]}; fi
answers() {
    local said
    said=$(snmpget -v3 -l noAuthNoPriv -u with-agent-probe -m '' -t 0.1 -r 0 "$probe" 1.3.6.1.2.1.1.5.0 2>&1) || true
    [[ $said == *'Unknown user name'* ]]
}

# In a user namespace snmpd cannot write its usual state directory.
export SNMP_PERSISTENT_DIR="$work/state" MIBS='' MIBDIRS=/nonexistent
"$snmpd" -C -c "$work/snmpd.conf" -p "$work/snmpd.pid" -Lf "$work/snmpd.log" >"$work/snmpd.out" 2>&1 ||
    { cat "$work/snmpd.out" "$work/snmpd.log" >&2; exit 70; }

if ! wait_for 10 answers; then
    echo "with-agent.sh: snmpd does not answer at $probe; its output and log:" >&2
    cat "$work/snmpd.out" "$work/snmpd.log" >&2
    exit 70
fi

# Last, so that its exit status is this script's.
"$@"
