#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's keys against the real agent: for every pair of
# authentication and privacy protocols, the agent gets a user whose keys
# are the ones the library derived (snmpd's "createUser -l", localised keys
# given whole), and net-snmp's snmpget, deriving its own keys from the
# passwords, must read the agent's system description through that user.
# A user whose AES192C key was stretched the AES192 way must fail, so that
# the check tells the two stretches apart.
#   tests/security/snmpd_keys_test.sh PATH/TO/derive_keys
set -euo pipefail
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/../../scripts/in-namespace.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

derive=${1:?usage: snmpd_keys_test.sh PATH/TO/derive_keys}
auth_pass='auth-pass-1'
priv_pass='priv-pass-2'
sysdescr='Quillow key check agent'
# The agent's engine ID: snmpd builds it from this text as enterprise
# 8072's text form (80 00 1F 88 04, then the text).
engine_text=quillowkeys
engine_hex=80001f8804$(printf '%s' "$engine_text" | od -An -tx1 | tr -d ' \n')
auths=(MD5 SHA SHA-224 SHA-256 SHA-384 SHA-512)
privs=(DES AES AES192 AES256 AES192C AES256C)

if [ "${2:-}" = --check ]; then
    failures=0
    fail() {
        echo "FAIL: $*" >&2
        failures=$((failures + 1))
    }
    # get USER AUTH PRIV [TIMEOUT]: the system description through the user.
    get() {
        snmpget -v3 -l authPriv -u "$1" -a "$2" -A "$auth_pass" -x "$3" -X "$priv_pass" -m '' -Oqv -t "${4:-5}" -r 0 \
            127.0.0.1 1.3.6.1.2.1.1.1.0 2>&1
    }
    got=$(snmpget -v1 -c harbour -m '' -Oqvx 127.0.0.1 1.3.6.1.6.3.10.2.1.1.0 | tr -d ' "\n' | tr 'A-F' 'a-f')
    [ "$got" = "$engine_hex" ] || { echo "FAIL: the agent's engine ID is $got, not $engine_hex" >&2; exit 1; }
    for auth in "${auths[@]}"; do
        for priv in "${privs[@]}"; do
            got=$(get "u-$auth-$priv" "$auth" "$priv") || true
            [ "$got" = "\"$sysdescr\"" ] || fail "$auth with $priv: snmpget said: $got"
        done
    done
    if got=$(get stretched-apart SHA AES192C 1); then
        fail "a user with an AES192-stretched key answered as AES192C: $got"
    fi
    echo "$(( ${#auths[@]} * ${#privs[@]} - failures )) of $(( ${#auths[@]} * ${#privs[@]} )) users answered with the library's keys"
    exit "$failures"
fi

config=(--config "engineID $engine_text")
user_line() {
    local keys
    keys=$("$derive" "$2" "$3" "$auth_pass" "$priv_pass" "$engine_hex" "${@:4}")
    config+=(--config "createUser $1 $2 -l 0x${keys% *} $3 -l 0x${keys#* }" --config "rouser $1 priv")
}
for auth in "${auths[@]}"; do
    for priv in "${privs[@]}"; do
        user_line "u-$auth-$priv" "$auth" "$priv"
    done
done
user_line stretched-apart SHA AES192C --stretch AES192

bash "$root/scripts/with-agent.sh" --sysdescr "$sysdescr" "${config[@]}" -- bash "$0" "$derive" --check
