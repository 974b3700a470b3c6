#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: the library as a Windows DLL: examples/consumer cross-built with Quillow inside it (BUILD_SHARED_LIBS), the DLL's exports and imports checked, and the consumer and the tool run against it under wine
# The DLL exports what QUILLOW_API marks (dllexport), its users import it
# (dllimport, from the QUILLOW_DLL that the target passes on), and objects
# made on one side are deleted on the other.
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
bash scripts/setup.sh windows

fail() { echo "Windows DLL check: $*" >&2; exit 1; }

build="build-windows-dll"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
# The tool is built too, against the same DLL: inside another project
# Quillow leaves its programs out unless asked (QUILLOW_PROGRAMS).
cmake -S examples/consumer -B "$build" -G Ninja --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" -DQUILLOW_SOURCE_DIR="$src" \
  -DBUILD_SHARED_LIBS=ON -DQUILLOW_PROGRAMS=ON -DQUILLOW_WERROR="$werror" >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" 2>&1 | { grep -v '^\[[0-9]*/[0-9]*\]' || true; }

dll=$build/quillow/libquillow-snmp.dll
for f in "$dll" "$build/consumer.exe" "$build/quillow/quillow.exe"; do
  [ -f "$f" ] || fail "the build made no $f"
done

imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' '; }
echo "libquillow-snmp.dll imports: $(imports "$dll")"
# The system's DLLs, and libgcrypt's, which the build puts beside it (with
# libgpg-error's, which libgcrypt imports); libgcrypt is never linked in.
imports "$dll" | grep -q 'libgcrypt-20\.dll' || fail "the DLL does not import libgcrypt-20.dll"
! imports "$dll" | tr ' ' '\n' | grep -i '^lib' | grep -qv '^libgcrypt-20\.dll$' ||
  fail "the DLL needs DLLs that a bare Windows machine lacks, beyond libgcrypt's"
for runtime in libgcrypt-20.dll libgpg-error-0.dll; do
  [ -f "$build/quillow/$runtime" ] || fail "the build did not put $runtime beside the tool"
done
for exe in "$build/consumer.exe" "$build/quillow/quillow.exe"; do
  imports "$exe" | grep -q 'libquillow-snmp\.dll' || fail "$exe does not import libquillow-snmp.dll"
done

x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk 'NF >= 3 { print $NF }' | c++filt >"$build/exports.txt"
grep -q '^quillow::SnmpMessage::encode' "$build/exports.txt" || fail "the DLL does not export SnmpMessage"
grep -q '^quillow::sockets::startup()' "$build/exports.txt" || fail "the DLL does not export the socket layer"
! grep -E 'detail::|quillow::fields::|security::crypto::|readDecimal|DottedParts' "$build/exports.txt" || fail "the DLL exports internals"
echo "libquillow-snmp.dll exports $(wc -l <"$build/exports.txt") symbols, no internals"

# Under wine, in a network namespace of its own (no network: the host name
# below fails at once). The programs find the DLLs beside them; the tool's
# are there already.
cp "$dll" "$build/quillow/libgcrypt-20.dll" "$build/quillow/libgpg-error-0.dll" "$build/"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/consumer.expected" <<'EOF'
request: 30 28 02 01 00 04 07 68 61 72 62 6F 75 72 A0 1A 02 02 10 92 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00
decoded: version 0, community harbour, pdu 0xA0, request-id 4242, 1 binding(s)
binding 1: 1.3.6.1.2.1.1.1.0 Opaque ""
EOF
printf '%s\n' 'ERROR P1: No returned packet.  Your SNMP community string may be incorrect, or there may be a problem communicating with the device.' >"$work/no-reply.expected"
export WORK=$work BUILD=$build
# shellcheck disable=SC2016 # the inner shell expands them
unshare -rn bash -c '
  set -u
  export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  timeout 300 wineboot --init >"$WORK/wineboot.log" 2>&1 || { cat "$WORK/wineboot.log" >&2; exit 1; }
  status=0
  wine "$BUILD/consumer.exe" </dev/null >"$WORK/consumer.out" 2>&1 || status=$?
  echo "$status" >"$WORK/consumer.status"
  status=0
  wine "$BUILD/quillow/quillow.exe" </dev/null >"$WORK/usage.out" 2>&1 || status=$?
  echo "$status" >"$WORK/usage.status"
  status=0
  wine "$BUILD/quillow/quillow.exe" no-such-host.invalid harbour 1.3.6.1.2.1.1.1.0 </dev/null >"$WORK/no-reply.out" 2>&1 || status=$?
  echo "$status" >"$WORK/no-reply.status"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
'
# The console's lines end in CR LF.
check() {
  local name=$1 want=$2
  tr -d '\r' <"$work/$name.out" >"$work/$name.lf"
  [ "$(cat "$work/$name.status")" = "$want" ] || { cat "$work/$name.out" >&2; fail "$name: exit status $(cat "$work/$name.status"), expected $want"; }
  if [ -f "$work/$name.expected" ]; then
    diff -u "$work/$name.expected" "$work/$name.lf" || fail "$name: the output differs"
  fi
}
check consumer 0
check usage 1
grep -q '^Quillow v' "$work/usage.lf" || fail "the tool shows no banner"
check no-reply 2
echo "under wine: the consumer encodes and decodes through the DLL; the tool shows its usage and the no-reply outcome"
