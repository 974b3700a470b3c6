#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/e2e/run.sh --case runs the cases whose name matches and no other,
# starts the agent only for a case that needs it, and ends with status 2
# when a NAME matches no case or the cases it names run none of the tools
# given, rather than passing on nothing run:
#   tests/e2e/case_selection_test.sh QUILLOW QUILLOW_GET QUILLOW_WALK RESPONDER
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: tests/e2e/case_selection_test.sh QUILLOW QUILLOW_GET QUILLOW_WALK RESPONDER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
quillow=$1 get=$2 walk=$3 responder=$4
said=$(mktemp)
trap 'rm -f "$said"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    sed 's/^/    | /' "$said" >&2
    failures=1
}

# harness WANT_STATUS ARGS...: run.sh with ARGS, its output in $said.
harness() {
    local want=$1 status=0
    shift
    bash "$here/run.sh" "$@" >"$said" 2>&1 || status=$?
    [ "$status" = "$want" ] || { fail "run.sh $*: exit status $status, expected $want"; return 1; }
}
# The lines of the last run that name a case, as they came.
ran() { sed -n 's/^ok   \(.*\) ([0-9]* ms)$/\1/p' "$said"; }

# A pattern: both usage cases, which need no server, and no agent started.
if harness 0 --case 'usage text, standard output *' "$quillow" "$get" "$walk" "$responder"; then
    [ "$(ran)" = $'usage text, standard output full\nusage text, standard output closed' ] ||
        fail "the pattern ran another set of cases"
    ! grep -q 'server agent' "$said" || fail "the agent started for cases that need none"
fi
# Two names, one of them the agent's: each runs once, the agent's beside it.
if harness 0 --case 'sysDescr (OCTET STRING)' --case 'usage text, standard output closed' \
    "$quillow" "$get" "$walk" "$responder"; then
    [ "$(ran | sort)" = $'sysDescr (OCTET STRING)\nusage text, standard output closed' ] ||
        fail "two names ran another set of cases"
    grep -q '^cases with server agent: 1 run, 0 failed$' "$said" || fail "the agent's case did not run beside it"
fi
# Nothing to run is an error, not a pass.
if harness 2 --case 'no case has this name' "$quillow" "$get" "$walk" "$responder"; then
    grep -q "no case of .* is named 'no case has this name'" "$said" || fail "a name that matches nothing was not named"
fi
if harness 2 --case 'usage text, standard output full' "$get" "$responder"; then
    grep -q 'run none of the tools given' "$said" || fail "cases of a tool not given were not told"
fi
exit "$failures"
