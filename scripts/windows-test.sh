#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds Quillow for Windows with MinGW-w64, tests included, and runs
# the Windows programs under wine inside the private namespaces of
# scripts/in-namespace.sh: the unit tests through CTest (the toolchain file
# makes wine CTest's emulator), then every end-to-end case of
# tests/e2e/cases.txt for quillow.exe, quillow-get.exe, quillow-walk.exe and
# quillow-set.exe
# against the real agent and the scripted responder:
#   scripts/windows-test.sh
# Installs the cross compiler, GoogleTest's sources and wine when they are
# missing. The Windows build lands in build-windows/, the Linux build (the
# scripted responder is a Linux program) in build/.
set -euo pipefail
# apt-get needs the host's network, so this runs before the namespaces are
# entered; inside, it finds everything installed and does nothing.
bash "$(dirname "$0")/setup.sh" windows
# shellcheck source=scripts/in-namespace.sh
source "$(dirname "$0")/in-namespace.sh"
cd "$(dirname "$0")/.."

bash scripts/build.sh build
bash scripts/build.sh build-windows --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DQUILLOW_TEST=ON
tools=(build-windows/quillow.exe build-windows/quillow-get.exe build-windows/quillow-walk.exe
    build-windows/quillow-set.exe)
for exe in "${tools[@]}"; do
    [ -f "$exe" ] || { echo "FAIL: the cross build made no $exe" >&2; exit 1; }
    # A bare Windows machine has the system's DLLs and nothing else: the
    # MinGW run-times (libstdc++-6.dll, libgcc_s_seh-1.dll,
    # libwinpthread-1.dll) must be linked in, not imported. The programs of
    # the client engine import libgcrypt's two DLLs, which the build puts
    # beside them; quillow.exe, which calls no security code, imports none.
    imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    echo "$(basename "$exe") imports: $(tr '\n' ' ' <<<"$imports")"
    allowed='^(libgcrypt-20|libgpg-error-0)\.dll$'
    if [ "$exe" = build-windows/quillow.exe ]; then allowed='^$'; fi
    if grep -i '^lib' <<<"$imports" | grep -qviE "$allowed"; then
        echo "FAIL: $exe needs DLLs that a bare Windows machine lacks" >&2
        exit 1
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
echo "unit tests under wine:"
ctest --test-dir build-windows --timeout 120 -j "$(nproc 2>/dev/null || echo 2)" >"$work/ctest.log" 2>&1 ||
    failures=$((failures + 1))
# The summary, and what failed with its output.
sed -n '/tests passed\|tests failed\|Failed\|\*\*\*/p' "$work/ctest.log"
[ "$failures" = 0 ] || ctest --test-dir build-windows --rerun-failed --output-on-failure --timeout 120 >&2 || true

echo "end-to-end cases, quillow.exe, quillow-get.exe, quillow-walk.exe and quillow-set.exe under wine:"
bash tests/e2e/run.sh --wine "${tools[@]}" build/tests/quillow_responder || failures=$((failures + 1))

if [ "$failures" -ne 0 ]; then
    echo "FAIL: the Windows build failed $failures of its two suites" >&2
    exit 1
fi
echo "the Windows build passed its unit tests and its end-to-end cases under wine"
