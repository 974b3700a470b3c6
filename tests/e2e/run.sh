#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The end-to-end harness: runs the cases of tests/e2e/cases.txt (its top says
# how they are written) against the real tools, inside the private namespaces
# of scripts/in-namespace.sh, comparing each run's standard output byte for
# byte, its exit status, and its standard error, which must stay empty unless
# the case names a text (so that a sanitizer's report fails the case too).
#   tests/e2e/run.sh [--wine] [--server agent|responder|none]... [--case NAME]... TOOL... RESPONDER
# Each TOOL is a program under test, known by its file name without ".exe":
# build/quillow, build/quillow-get, build/quillow-walk, build/quillow-set, or
# with --wine the
# same from build-windows/, run under wine in a prefix whose server already
# runs in this namespace (scripts/windows-test.sh sets that up). A case runs
# the tool its "tool" line names (quillow unless it says); the cases of a
# tool not given are left out and counted. RESPONDER is the scripted
# responder of the Linux build. --server keeps the cases of that server (all
# cases without it); the agent's cases run next to one agent that
# scripts/with-agent.sh starts as the table's "agent" lines say.
set -euo pipefail
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/../../scripts/in-namespace.sh"
# shellcheck source=scripts/helpers.sh
source "$(dirname "$0")/../../scripts/helpers.sh"

here=$(cd "$(dirname "$0")" && pwd)
table=$here/cases.txt

usage() {
    echo "usage: tests/e2e/run.sh [--wine] [--server agent|responder|none]... [--case NAME]... TOOL... RESPONDER" >&2
    exit 2
}
# The programs a case may name.
known_tools=(quillow quillow-get quillow-walk quillow-set)

wine=0
beside_agent=0
wanted=()
patterns=()
while [ $# -gt 0 ]; do
    case "$1" in
        --wine) wine=1; shift ;;
        --server) [[ ${2:-} =~ ^(agent|responder|none)$ ]] || usage; wanted+=("$2"); shift 2 ;;
        --case) [ $# -ge 2 ] || usage; patterns+=("$2"); shift 2 ;;
        # Internal: this run is the one next to the agent.
        --beside-agent) beside_agent=1; shift ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || usage
[ ${#wanted[@]} -gt 0 ] || wanted=(agent responder none)
declare -A tool_paths=()
tool_arguments=()
while [ $# -gt 1 ]; do
    [ -f "$1" ] || { echo "no tool at $1" >&2; exit 2; }
    name=$(basename "$1" .exe)
    [[ " ${known_tools[*]} " == *" $name "* ]] || { echo "$1 is none of the tools: ${known_tools[*]}" >&2; exit 2; }
    tool_paths[$name]=$(realpath "$1")
    tool_arguments+=("${tool_paths[$name]}")
    shift
done
RESPONDER=$(realpath "$1")
[ -x "$RESPONDER" ] || { echo "no responder at $1" >&2; exit 2; }

work=$(mktemp -d)
check_dir=$work
# The log, for notes written while a case's own streams are captured.
exec 3>&2
responder_pid=
finish() {
    if [ -n "$responder_pid" ]; then kill "$responder_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap finish EXIT

# tool_command NAME: sets the array tool to the command that runs the tool.
tool_command() {
    if [ "$wine" = 1 ]; then
        # Quiet: wine's own notes on standard error would fail every case.
        tool=(env WINEDEBUG=-all wine "${tool_paths[$1]}")
    else
        tool=("${tool_paths[$1]}")
    fi
}

# The name quillow is invoked by, which its usage text shows in capitals.
tool_name=quillow
if [ -n "${tool_paths[quillow]:-}" ]; then
    tool_name=${tool_paths[quillow]}
    # Wine hands the program its own full Windows path as its name.
    if [ "$wine" = 1 ]; then tool_name=$(winepath -w "$tool_name"); fi
fi

# ---- reading the table ---------------------------------------------------------

declare -A text=([TOOL_NAME]=${tool_name^^} [E2E_DIR]=$here)
agent_options=()
# One entry per case, by number.
names=() lines=() servers=() responds=() runs=() have_runs=() statuses=() stdouts=() snmpget_bounds=() stderrs=()
stderr_wines=() have_stderr_wine=() outputs=() requests=() waits=() wine_skips=() case_tools=() stdins=()
have_stdins=() any_orders=()
line_number=0

table_error() {
    echo "$table:$line_number: $*" >&2
    exit 2
}

# Sets $expanded to VALUE with its ${NAME}s replaced and its backslash
# escapes applied. A text is put in as it was stored, so that a backslash in
# it (a Windows path) stays one.
table_expand() {
    local rest=$1 done_part='' literal name tail
    local pattern='^(.*)\$\{([A-Za-z_][A-Za-z0-9_]*)\}(.*)$'
    while [[ $rest =~ $pattern ]]; do
        rest=${BASH_REMATCH[1]}
        name=${BASH_REMATCH[2]}
        tail=${BASH_REMATCH[3]}
        [ -n "${text[$name]+set}" ] || table_error "no text named $name"
        printf -v literal '%b' "$tail"
        done_part=${text[$name]}$literal$done_part
    done
    printf -v literal '%b' "$rest"
    expanded=$literal$done_part
}

# Sets $first to the first word of VALUE and $rest to what follows it, its
# outer blanks dropped.
split_first() {
    first=${1%%[[:space:]]*}
    rest=${1#"$first"}
    rest=${rest#"${rest%%[![:space:]]*}"}
    rest=${rest%"${rest##*[![:space:]]}"}
}

# Starts case number $1, named $2, with every key at its default.
table_new_case() {
    local n=$1
    names[n]=$2 lines[n]=$line_number servers[n]='' responds[n]='' runs[n]='' have_runs[n]=0 statuses[n]=''
    stdouts[n]='' snmpget_bounds[n]=0 stderrs[n]='' stderr_wines[n]='' have_stderr_wine[n]=0 outputs[n]=''
    requests[n]='' waits[n]=0 wine_skips[n]='' case_tools[n]=quillow stdins[n]='' have_stdins[n]=0 any_orders[n]=0
}

# A case the harness could not run as written is a fault of the table, told
# before anything runs.
table_check_case() {
    local n=$1
    line_number=${lines[n]}
    case "${servers[n]}" in
        agent | responder | none) ;;
        *) table_error "case '${names[n]}': server is '${servers[n]}', not agent, responder or none" ;;
    esac
    [ "${have_runs[n]}" = 1 ] || table_error "case '${names[n]}' has no run line"
    [[ " ${known_tools[*]} " == *" ${case_tools[n]} "* ]] ||
        table_error "case '${names[n]}': tool is '${case_tools[n]}', none of ${known_tools[*]}"
    [[ ${statuses[n]} =~ ^[0-9]+$ ]] || table_error "case '${names[n]}' has no exit status"
    [ "${servers[n]}" = responder ] || [ -z "${responds[n]}${requests[n]}" ] ||
        table_error "case '${names[n]}': respond and request need the responder"
    split_arguments "${runs[n]}"
    [ "${snmpget_bounds[n]}" = 0 ] || { [ ${#args[@]} = 3 ] && [ "${case_tools[n]}" = quillow ]; } ||
        table_error "case '${names[n]}': stdout-between-snmpget needs quillow with a host, a community and an identifier"
}

table_read() {
    local line key value n=-1 block='' first rest
    while IFS= read -r line || [ -n "$line" ]; do
        line_number=$((line_number + 1))
        if [ -n "$block" ]; then
            if [ "$line" = end ]; then block=''; continue; fi
            table_expand "$line"
            text[$block]+=$expanded$'\n'
            continue
        fi
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        split_first "$line"
        key=$first
        value=$rest
        split_first "$value"
        case "$key" in
            set | text | agent | case) ;;
            *) [ "$n" -ge 0 ] || table_error "'$key' before the first case" ;;
        esac
        case "$key" in
            set)
                table_expand "$rest"
                text[$first]=$expanded
                ;;
            text) block=$value; text[$block]='' ;;
            agent)
                # An option, and its value if it has one.
                agent_options+=("$first")
                if [ -n "$rest" ]; then
                    table_expand "$rest"
                    agent_options+=("$expanded")
                fi
                ;;
            case) n=$((n + 1)); table_new_case "$n" "$value" ;;
            server) servers[n]=$value ;;
            respond)
                # One option a line: the option, a blank, and its value if it has one.
                table_expand "$rest"
                responds[n]+=$first${rest:+ $expanded}$'\n'
                ;;
            tool) case_tools[n]=$value ;;
            run) table_expand "$value"; runs[n]=$expanded; have_runs[n]=1 ;;
            stdin) table_expand "$value"; stdins[n]=$expanded; have_stdins[n]=1 ;;
            any-order) any_orders[n]=1 ;;
            status) statuses[n]=$value ;;
            stdout) table_expand "$value"; stdouts[n]=$expanded ;;
            stdout-repeat)
                [[ $first =~ ^[0-9]+$ ]] || table_error "stdout-repeat takes a count and a text"
                table_expand "$rest"
                local blanks
                printf -v blanks '%*s' "$first" ''
                stdouts[n]=${blanks// /"$expanded"}
                ;;
            stdout-between-snmpget) snmpget_bounds[n]=1 ;;
            stderr) table_expand "$value"; stderrs[n]=$expanded ;;
            stderr-wine) table_expand "$value"; stderr_wines[n]=$expanded; have_stderr_wine[n]=1 ;;
            output)
                [[ $value =~ ^(full|closed)$ ]] || table_error "output is full or closed, not '$value'"
                outputs[n]=$value
                ;;
            request) requests[n]=$value ;;
            waits)
                [[ ${value:-5} =~ ^[1-9][0-9]*$ ]] || table_error "waits takes whole seconds, not '$value'"
                waits[n]=${value:-5}
                ;;
            wine) [[ $value =~ ^no\ . ]] || table_error "wine takes 'no REASON'"; wine_skips[n]=${value#no } ;;
            *) table_error "unknown key '$key'" ;;
        esac
    done <"$table"
    [ -z "$block" ] || table_error "text $block has no end"
    for n in "${!names[@]}"; do table_check_case "$n"; done
}

# ---- running the cases ---------------------------------------------------------

# The text as a Windows program writes it in text mode: CR LF line breaks.
platform_text() {
    if [ "$wine" = 1 ]; then printf '%s' "${1//$'\n'/$'\r\n'}"; else printf '%s' "$1"; fi
}

# Splits a run line into the array args; '' stands for an empty argument.
split_arguments() {
    local word words
    read -ra words <<<"$1"
    args=()
    for word in "${words[@]}"; do
        if [ "$word" = "''" ]; then args+=(''); else args+=("$word"); fi
    done
}

# Runs the tool under test with its standard input and output where the
# case wants them.
tool_run() {
    local output=$1 input=$2
    shift 2
    case "$output" in
        full) "${tool[@]}" "$@" <"$input" >/dev/full ;;
        closed) "${tool[@]}" "$@" <"$input" >&- ;;
        *) "${tool[@]}" "$@" <"$input" ;;
    esac
}

# tool_run for case $1, which expects exit status $2 and standard output
# $3 (a file, or - for anything). Under wine a program has been seen, rarely
# and only among many short runs, to end without writing a byte on either
# stream, as though it had been given no standard handles: a usage error
# with its message lost, or standard input unreadable. So under wine, a run
# that wrote nothing at all where the case expects text, or another status,
# is run once more; each such second run is said on the log and counted in
# the summary. So is a run that wine itself could not start, whose only
# output is wine's own "wine client error" (its server had just died). The
# Linux run of the same table has no second chance, so a program that
# really ends so still fails there.
case_run() {
    local name=$1 want=$2 want_out=$3 status=0
    shift 3
    tool_run "$@" >"$work/first.out" 2>"$work/first.err" || status=$?
    if [ "$wine" = 1 ] && [ ! -s "$work/first.out" ] && [ ! -s "$work/first.err" ] &&
        { [ "$status" != "$want" ] || [ -s "$work/expected.err" ] || { [ "$want_out" != - ] && [ -s "$want_out" ]; }; }; then
        echo "note $name: wine ended the program with status $status and no output; running it once more" >&3
        cases_rerun=$((cases_rerun + 1))
        status=0
        tool_run "$@" >"$work/first.out" 2>"$work/first.err" || status=$?
    elif [ "$wine" = 1 ] && [ ! -s "$work/first.out" ] && grep -q '^wine client error:' "$work/first.err" &&
        ! grep -qv '^wine client error:' "$work/first.err"; then
        echo "note $name: wine could not run the program ($(head -n 1 "$work/first.err")); running it once more" >&3
        cases_rerun=$((cases_rerun + 1))
        status=0
        tool_run "$@" >"$work/first.out" 2>"$work/first.err" || status=$?
    fi
    cat "$work/first.out"
    cat "$work/first.err" >&2
    return "$status"
}

# Starts the scripted responder with the case's options and waits until it
# has bound its socket.
responder_start() {
    local n=$1 entry options=()
    while IFS= read -r entry; do
        [ -n "$entry" ] || continue
        options+=("${entry%% *}")
        if [[ $entry == *' '* ]]; then
            local value=${entry#* }
            [ "$value" = "''" ] && value=''
            options+=("$value")
        fi
    done <<<"${responds[n]}"
    if [ -n "${requests[n]}" ]; then options+=(--record "$work/request"); fi
    rm -f "$work/ready" "$work/request"
    "$RESPONDER" --ready "$work/ready" "${options[@]}" 2>"$work/responder.err" &
    responder_pid=$!
    wait_for 10 responder_ready
}
responder_ready() {
    [ -e "$work/ready" ] && return 0
    kill -0 "$responder_pid" 2>/dev/null && return 1
    return 2
}

# Waits for the responder's verdict on the exchange. One that expects no
# datagram waits for as long as it is let, so it is told that the run is
# over; whatever the run sent is queued by then.
responder_finish() {
    local n=$1 status=0
    if [[ ${responds[n]} == *--expect-none* ]]; then kill -TERM "$responder_pid" 2>/dev/null || true; fi
    wait "$responder_pid" || status=$?
    responder_pid=
    return "$status"
}

# What snmpget reads for the case's host, community and identifier: a bare
# number for a count.
snmpget_reading() {
    snmpget -v1 -c "${args[1]}" -m '' -Oqvt -t 1 -r 2 "${args[0]}" "${args[2]}" 2>/dev/null
}

cases_run=0
cases_failed=0
cases_skipped=0
cases_rerun=0
tools_left_out=0

# Writes what case number $1 must print, as this platform prints it.
write_expected() {
    local n=$1
    platform_text "${stdouts[n]}" >"$work/expected.out"
    if [ "$wine" = 1 ] && [ "${have_stderr_wine[n]}" = 1 ]; then
        platform_text "${stderr_wines[n]}" >"$work/expected.err"
    else
        platform_text "${stderrs[n]}" >"$work/expected.err"
    fi
}

# A value that moves on (sysUpTime) cannot be compared with a text: it must
# be a bare count between snmpget's readings just before and just after.
check_between_readings() {
    local name=$1 before=$2 after=$3 got
    got=$(cat "$check_dir/stdout")
    if [[ $got =~ ^[0-9]+$ && $before =~ ^[0-9]+$ && $after =~ ^[0-9]+$ ]] &&
        [ "$(wc -c <"$check_dir/stdout")" = "${#got}" ] && [ "$got" -ge "$before" ] && [ "$got" -le "$after" ]; then
        return 0
    fi
    echo "FAIL $name: printed '$(od -c "$check_dir/stdout" | head -n 3)'; snmpget read $before, then $after" >&2
    return 1
}

# The request's bytes, as the responder recorded them.
check_request() {
    local name=$1 want=$2 got
    got=$(cat "$work/request" 2>/dev/null) || got='(none)'
    [ "$got" = "$want" ] && return 0
    echo "FAIL $name: the request was $got, expected $want" >&2
    return 1
}

# A run ends at once (within 3 s), or, where the case says it waits SECONDS,
# takes about that long: at least nine tenths of it, and less than 3 s more.
check_time() {
    local name=$1 seconds=$2 took=$3
    if [ "$seconds" -gt 0 ] && [ "$took" -lt $((seconds * 900)) ]; then
        echo "FAIL $name: gave up after $took ms, before the $seconds s it must wait" >&2
        return 1
    elif [ "$took" -ge $((seconds * 1000 + 3000)) ]; then
        echo "FAIL $name: took $took ms, where it should end within $((seconds + 3)) s" >&2
        return 1
    fi
}

# Compares the lines of standard output with those expected, in any order.
check_any_order() {
    local name=$1
    LC_ALL=C sort "$work/expected.out" >"$work/expected.sorted"
    LC_ALL=C sort "$check_dir/stdout" >"$work/stdout.sorted"
    check_same "$name" "standard output (lines in any order)" "$work/expected.sorted" "$work/stdout.sorted"
}

# Runs case number $1 and reports it.
run_case() {
    local n=$1 name=${names[$1]} ok=1 started took before='' after='' want_out=$work/expected.out
    if [ "$wine" = 1 ] && [ -n "${wine_skips[n]}" ]; then
        echo "skip $name (not under wine: ${wine_skips[n]})"
        cases_skipped=$((cases_skipped + 1))
        return 0
    fi
    if [ -z "${tool_paths[${case_tools[n]}]:-}" ]; then
        tools_left_out=$((tools_left_out + 1))
        return 0
    fi
    tool_command "${case_tools[n]}"
    cases_run=$((cases_run + 1))
    split_arguments "${runs[n]}"
    write_expected "$n"
    local input=/dev/null
    if [ "${have_stdins[n]}" = 1 ]; then
        input=$work/stdin
        printf '%s' "${stdins[n]}" >"$input"
        # The tools refuse secrets from a file that others may read.
        chmod 600 "$input"
    fi
    if [ "${any_orders[n]}" = 1 ]; then want_out=-; fi
    if [ "${servers[n]}" = responder ] && ! responder_start "$n"; then
        echo "FAIL $name: the responder did not start: $(cat "$work/responder.err")" >&2
        kill "$responder_pid" 2>/dev/null || true
        responder_pid=
        cases_failed=$((cases_failed + 1))
        return 0
    fi

    if [ "${snmpget_bounds[n]}" = 1 ]; then
        want_out=-
        before=$(snmpget_reading) || before=
    fi
    started=$(now_us)
    run_check "$name" "${statuses[n]}" "$want_out" "$work/expected.err" \
        case_run "$name" "${statuses[n]}" "$want_out" "${outputs[n]}" "$input" "${args[@]}" || ok=0
    took=$((($(now_us) - started) / 1000))
    if [ "${any_orders[n]}" = 1 ]; then check_any_order "$name" || ok=0; fi
    if [ "${snmpget_bounds[n]}" = 1 ]; then
        after=$(snmpget_reading) || after=
        check_between_readings "$name" "$before" "$after" || ok=0
    fi
    if [ "${servers[n]}" = responder ] && ! responder_finish "$n"; then
        echo "FAIL $name: the responder saw another exchange: $(cat "$work/responder.err")" >&2
        ok=0
    fi
    if [ -n "${requests[n]}" ]; then check_request "$name" "${requests[n]}" || ok=0; fi
    check_time "$name" "${waits[n]}" "$took" || ok=0

    if [ "$ok" = 1 ]; then
        echo "ok   $name ($took ms)"
    else
        cases_failed=$((cases_failed + 1))
    fi
}

# Whether case number $1 is one that --case asks for (every case without it).
selected() {
    local pattern
    [ ${#patterns[@]} -eq 0 ] && return 0
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053 # a pattern, matched as one
        [[ ${names[$1]} == $pattern ]] && return 0
    done
    return 1
}

# A NAME that matches no case is a mistake: told, and nothing runs.
check_patterns() {
    local pattern n found
    for pattern in "${patterns[@]}"; do
        found=0
        for n in "${!names[@]}"; do
            # shellcheck disable=SC2053 # a pattern, matched as one
            if [[ ${names[n]} == $pattern ]]; then found=1; break; fi
        done
        [ "$found" = 1 ] || { echo "no case of $table is named '$pattern'" >&2; exit 2; }
    done
}

# Runs the selected cases of the servers given, in the table's order.
run_cases() {
    local n server
    for n in "${!names[@]}"; do
        selected "$n" || continue
        for server in "$@"; do
            if [ "${servers[n]}" = "$server" ]; then run_case "$n"; fi
        done
    done
}

# Whether a selected case of server $1 runs one of the tools given.
any_to_run() {
    local n
    for n in "${!names[@]}"; do
        if [ "${servers[n]}" = "$1" ] && selected "$n" && [ -n "${tool_paths[${case_tools[n]}]:-}" ]; then return 0; fi
    done
    return 1
}

wants() { [[ " ${wanted[*]} " == *" $1 "* ]]; }

table_read
check_patterns
if [ ${#patterns[@]} -gt 0 ] && ! any_to_run agent && ! any_to_run responder && ! any_to_run none; then
    echo "the cases that --case names run none of the tools given" >&2
    exit 2
fi

# The agent's cases run in a second pass of this script, next to the agent;
# the others here, before it starts (the responder and the agent would share
# port 161).
status=0
servers_here=()
if [ "$beside_agent" = 1 ]; then
    servers_here=(agent)
else
    for server in responder none; do
        if wants "$server" && any_to_run "$server"; then servers_here+=("$server"); fi
    done
fi
if [ ${#servers_here[@]} -gt 0 ]; then
    run_cases "${servers_here[@]}"
    summary="cases with server ${servers_here[*]}: $cases_run run, $cases_failed failed"
    if [ "$wine" = 1 ]; then summary+=", $cases_skipped left out under wine, $cases_rerun run once more"; fi
    if [ "$tools_left_out" != 0 ]; then summary+=", $tools_left_out of tools not given"; fi
    echo "$summary"
fi
[ "$cases_failed" = 0 ] || status=1
if [ "$beside_agent" = 0 ] && wants agent && any_to_run agent; then
    options=(--server agent --beside-agent)
    if [ "$wine" = 1 ]; then options+=(--wine); fi
    for pattern in "${patterns[@]}"; do options+=(--case "$pattern"); done
    bash "$here/../../scripts/with-agent.sh" "${agent_options[@]}" -- \
        bash "$0" "${options[@]}" "${tool_arguments[@]}" "$RESPONDER" || status=1
fi
if [ "$status" != 0 ]; then exit "$status"; fi
