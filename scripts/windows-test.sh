#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds Quillow for Windows with MinGW-w64, tests included, and runs
# the Windows programs under wine inside the private namespaces of
# scripts/in-namespace.sh: the unit tests through CTest (the toolchain file
# makes wine CTest's emulator), then every end-to-end case of
# tests/e2e/cases.txt for quillow.exe, quillow-get.exe, quillow-walk.exe and
# quillow-set.exe
# against the real agent and the scripted responder:
#   scripts/windows-test.sh [--case NAME]...
# --case is passed on to tests/e2e/run.sh, which then runs only the cases
# whose name matches NAME (a name or a shell pattern); the unit tests are
# then left out, for a developer at work on one case. Installs the cross compiler, GoogleTest's sources and wine when they are
# missing. The Windows build lands in build-windows/, the Linux build (the
# scripted responder is a Linux program) in build/.
set -euo pipefail
# apt-get needs the host's network, so this runs before the namespaces are
# entered; inside, it finds everything installed and does nothing.
bash "$(dirname "$0")/setup.sh" windows
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/in-namespace.sh"
cd "$(dirname "$0")/.."

# Read here, inside the namespaces: in-namespace.sh runs this script again
# there with the arguments it was given.
cases=()
while [ $# -gt 0 ]; do
    case "$1" in
        --case) [ $# -ge 2 ] || { echo "usage: scripts/windows-test.sh [--case NAME]..." >&2; exit 2; }; cases+=(--case "$2"); shift 2 ;;
        *) echo "usage: scripts/windows-test.sh [--case NAME]..." >&2; exit 2 ;;
    esac
done

# The Linux build's tests hold the scripted responder.
bash scripts/build.sh build -DQUILLOW_TEST=ON
bash scripts/build.sh build-windows --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DQUILLOW_TEST=ON
tools=(build-windows/quillow.exe build-windows/quillow-get.exe build-windows/quillow-walk.exe
    build-windows/quillow-set.exe)
for exe in "${tools[@]}" build-windows/quillow-trapd.exe; do
    [ -f "$exe" ] || { echo "FAIL: the cross build made no $exe" >&2; exit 1; }
    # A bare Windows machine has the system's DLLs and nothing else: the
    # MinGW run-times (libstdc++-6.dll, libgcc_s_seh-1.dll,
    # libwinpthread-1.dll) must be linked in, not imported. The DLLs of
    # another's that a program may import are libgcrypt's (SNMPv3's
    # cryptography) and libgpg-error's behind it, which the build puts
    # beside it; quillow itself has no SNMPv3 and imports neither.
    imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    echo "$(basename "$exe") imports: $(tr '\n' ' ' <<<"$imports")"
    allowed='^(libgcrypt-20|libgpg-error-0)\.dll$'
    if [ "$exe" = build-windows/quillow.exe ]; then allowed='^$'; fi
    if grep -i '^lib' <<<"$imports" | grep -qviE "$allowed"; then
        echo "FAIL: $exe needs DLLs that a bare Windows machine lacks" >&2
        exit 1
    fi
    if grep -qi '^libgcrypt-20\.dll$' <<<"$imports"; then
        for dll in libgcrypt-20.dll libgpg-error-0.dll; do
            [ -f "$(dirname "$exe")/$dll" ] || { echo "FAIL: $exe imports libgcrypt but $dll is not beside it" >&2; exit 1; }
        done
    fi
done

# A prefix of this run's own, whose server is started here, because wine's
# server owns the sockets of the programs it runs and must live in this
# network namespace. Kept running, it serves every program, so none pays for
# starting one.
work=$(mktemp -d)
# No desktop process (explorer.exe): libgcrypt's Windows entropy gatherer
# asks user32 for the active window and the like, which makes wine start
# one, and here, without a display, that waits 3 to 10 s for a service that
# never starts, so the first SNMPv3 request with privacy of a session passed
# the end-to-end cases' 3 s. Without it user32 answers at once.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;explorer.exe=d'
unset DISPLAY WAYLAND_DISPLAY
stop_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
trap stop_wine EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
if ! timeout 300 wineboot --init >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log" >&2
    echo "FAIL: wine could not make its prefix" >&2
    exit 1
fi

failures=0
if [ ${#cases[@]} -eq 0 ]; then
    echo "unit tests under wine:"
    unit_status=0
    ctest --test-dir build-windows --timeout 120 -j "$(nproc 2>/dev/null || echo 2)" >"$work/ctest.log" 2>&1 ||
        unit_status=$?
    # The summary, and what failed with its output.
    sed -n '/tests passed\|tests failed\|Failed\|\*\*\*\|wineserver crashed/p' "$work/ctest.log"
    if grep -q 'wineserver crashed' "$work/ctest.log"; then
        # A new server for what follows, rather than one that a program
        # may still find dying.
        wineserver -k 2>/dev/null || true
        wineserver -p
    fi
    if [ "$unit_status" != 0 ]; then
        rerun_status=0
        ctest --test-dir build-windows --rerun-failed --output-on-failure --timeout 120 >"$work/rerun.log" 2>&1 ||
            rerun_status=$?
        # When wine's own server crashes, the tests running at that moment
        # fail with it, whatever they test. Those alone are forgiven, and
        # only when they pass run again; any other failure counts.
        if grep -q 'wineserver crashed' "$work/ctest.log" && [ "$rerun_status" = 0 ]; then
            echo "note: wine's server crashed during the run; the tests that failed with it passed when run again"
        else
            cat "$work/rerun.log" >&2
            failures=$((failures + 1))
        fi
    fi
else
    echo "unit tests under wine: left out, as --case asks for end-to-end cases alone"
fi

echo "end-to-end cases, quillow.exe, quillow-get.exe, quillow-walk.exe and quillow-set.exe under wine:"
bash tests/e2e/run.sh --wine "${cases[@]}" "${tools[@]}" build/tests/quillow_responder || failures=$((failures + 1))

if [ ${#cases[@]} -eq 0 ]; then
    # The client engine's SNMPv3 against the real agents, every protocol
    # pair, as a Windows program. Restarting the agent is the test script's
    # work from inside the Linux test, which a Windows program cannot ask
    # for, so that one test is left out here.
    echo "the client engine's SNMPv3 under wine, against snmpd and pysnmp's agent:"
    printf '%s\n' '#!/usr/bin/env bash' \
        "exec wine $PWD/build-windows/tests/client_v3_snmpd_test.exe --gtest_filter=-*Restarts* \"\$@\"" \
        >"$work/client_v3_snmpd_test"
    chmod +x "$work/client_v3_snmpd_test"
    bash tests/client_v3_snmpd_test.sh "$work/client_v3_snmpd_test" >"$work/v3.log" 2>&1 ||
        { cat "$work/v3.log" >&2; failures=$((failures + 1)); }
    grep -E '^\[ +(PASSED|FAILED) ' "$work/v3.log" || true
fi

echo "end-to-end cases, quillow-trapd.exe under wine:"
bash tests/trapd/run.sh --wine build-windows/quillow-trapd.exe build/tests/quillow_trap_sender \
    build/examples/send_trap || failures=$((failures + 1))

if [ "$failures" -ne 0 ]; then
    echo "FAIL: the Windows build failed $failures of its suites" >&2
    exit 1
fi
if [ ${#cases[@]} -eq 0 ]; then
    echo "the Windows build passed its unit tests and its end-to-end cases under wine"
else
    echo "the Windows build passed the end-to-end cases asked for under wine"
fi
