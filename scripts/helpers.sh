# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shell functions shared by the scripts and tests that check what a program
# did; sourced, not run.

# run_check NAME STATUS EXPECTED_STDOUT EXPECTED_STDERR COMMAND [ARGS...]
# Runs COMMAND once, its standard output and error caught in
# $check_dir/stdout and $check_dir/stderr (check_dir: a scratch folder of the
# caller's), and compares its exit status with STATUS and each output byte
# for byte with the file named; "-" leaves that output unchecked, for a
# caller that checks it itself. Each difference is told on standard error;
# the status is 1 when there was one.
run_check() {
    local name=$1 want=$2 want_out=$3 want_err=$4 status=0 result=0
    shift 4
    "$@" >"${check_dir:?}/stdout" 2>"$check_dir/stderr" </dev/null || status=$?
    if [ "$status" != "$want" ]; then
        echo "FAIL $name: exit status $status, expected $want" >&2
        result=1
    fi
    check_same "$name" "standard output" "$want_out" "$check_dir/stdout" || result=1
    check_same "$name" "standard error" "$want_err" "$check_dir/stderr" || result=1
    return "$result"
}

# check_same NAME WHAT EXPECTED_FILE GOT_FILE: the byte-for-byte compare of
# run_check, showing both sides where they differ ("-" expects anything).
check_same() {
    local name=$1 what=$2 want=$3 got=$4
    if [ "$want" = - ] || cmp -s "$want" "$got"; then return 0; fi
    echo "FAIL $name: $what differs; expected, then got:" >&2
    od -c "$want" | head -n 20 >&2
    echo "----" >&2
    od -c "$got" | head -n 20 >&2
    return 1
}

# Microseconds since the epoch, from bash's own clock (whatever the locale's
# decimal sign), so that reading the time starts no program.
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# wait_for SECONDS COMMAND [ARGS...]: runs COMMAND every fiftieth of a
# second until it succeeds, for what gets ready on its own time (an agent, a
# receiver, a line in a log). Fails once SECONDS have passed, or at once when
# COMMAND returns 2 or more, which says that waiting longer cannot help.
wait_for() {
    local deadline status
    deadline=$(($(now_us) + $1 * 1000000))
    shift
    while :; do
        status=0
        "$@" || status=$?
        [ "$status" -eq 0 ] && return 0
        [ "$status" -ge 2 ] && return "$status"
        [ "$(now_us)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}


# start_agents PROGRAM OPTIONS...: the simulated agents (quillow_agents) in
# the background, with OPTIONS, until stop_agents; their port in $port, their
# process in $agents_pid. Uses the caller's scratch folder $check_dir.
start_agents() {
    local program=$1
    shift
    rm -f "${check_dir:?}/agents.ready"
    "$program" --ready "$check_dir/agents.ready" "$@" 2>"$check_dir/agents.log" &
    agents_pid=$!
    if ! wait_for 10 test -s "$check_dir/agents.ready"; then
        cat "$check_dir/agents.log" >&2
        echo "the simulated agents did not start" >&2
        return 1
    fi
    # shellcheck disable=SC2034 # the port is the caller's to use
    port=$(<"$check_dir/agents.ready")
}

# stop_agents: ends what start_agents started, if anything.
stop_agents() {
    if [ -n "${agents_pid:-}" ]; then
        kill "$agents_pid" 2>/dev/null || true
        wait "$agents_pid" 2>/dev/null || true
    fi
    agents_pid=
}
