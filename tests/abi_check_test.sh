#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/abi.sh, run on a copy of the tracked tree: it passes the tree as it
# stands; it passes a function added to the API and names it; it fails a
# field added at the end of Request (no name changes, no member moves, only
# the size), naming Request in the difference and saying how to declare the
# change, and its baseline command refuses to record that; after new-soname
# the same tree passes under the next SONAME, Debian package and all.
#   tests/abi_check_test.sh
# Run by scripts/ci/35-abi.sh rather than by CTest: it builds the library,
# which the suite's several build folders would each do again.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=1
}

copy=$work/quillow
mkdir "$copy"
git ls-files -z | while IFS= read -r -d '' f; do
    if [ -e "$f" ]; then printf '%s\0' "$f"; fi
done | tar --null -T - -cf - | tar -xf - -C "$copy"

# abi COMMAND: scripts/abi.sh of the copy, on a build folder of its own; its
# output in $work/said, its status in $status.
abi() {
    status=0
    bash "$copy/scripts/abi.sh" "$@" >"$work/said" 2>&1 || status=$?
}
# said TEXT: the last run's output holds TEXT.
said() { grep -qF -- "$1" "$work/said"; }
show() { sed 's/^/    | /' "$work/said" >&2; }

# The version the tree stands at, and the next major one.
version=$(sed -n 's/^project(Quillow VERSION \([0-9]*\.[0-9]*\.[0-9]*\) .*/\1/p' CMakeLists.txt)
old=${version%%.*}
new=$((old + 1))

abi check "$copy/build-shared"
[ "$status" = 0 ] || { show; fail "the tree as it stands fails the check (status $status)"; }

# A function added to a public header.
cat >>"$copy/client/engine.h" <<'EOF'
namespace quillow::client {
QUILLOW_API int abiProbe();
}
EOF
cat >>"$copy/client/engine.cpp" <<'EOF'
namespace quillow::client {
int abiProbe() { return 7; }
}
EOF
abi check "$copy/build-shared"
if [ "$status" != 0 ] || ! said "'function int quillow::client::abiProbe()'"; then
    show
    fail "an added function: status $status (expected 0), or not named"
fi

# One field more at the end of Request, in the header that holds it.
header=$(grep -l '^struct Request {$' "$copy"/client/*.h | head -n 1)
awk '/^struct Request \{$/ { inside = 1 }
     inside && /^\};$/ { print "    std::string abiProbeField;"; inside = 0 }
     { print }' "$header" >"$work/request.h"
grep -q 'abiProbeField' "$work/request.h" || fail "the test found no struct Request to change"
mv "$work/request.h" "$header"
abi check "$copy/build-shared"
for text in "struct quillow::client::Request" "type size changed" "data member insertion" \
    "'std::string abiProbeField'" "bash scripts/abi.sh new-soname"; do
    said "$text" || { show; fail "a field added to Request: the check did not say '$text'"; }
done
[ "$status" = 1 ] || { show; fail "a field added to Request: status $status, expected 1"; }
echo "a field added to Request: the check failed, as it must, saying:"
sed 's/^/    | /' "$work/said"
cp "$copy/abi/libquillow-snmp.so.$old.abi" "$work/baseline.abi"
abi baseline "$copy/build-shared"
if [ "$status" != 1 ] || ! said "struct quillow::client::Request"; then
    show
    fail "baseline took a changed layout: status $status, expected 1 and the difference"
fi
cmp -s "$copy/abi/libquillow-snmp.so.$old.abi" "$work/baseline.abi" || fail "baseline rewrote the recorded ABI"

# Declared: the next major version.
abi new-soname
[ "$status" = 0 ] || { show; fail "new-soname failed (status $status)"; }
grep -q "^project(Quillow VERSION $new\\.0\\.0 " "$copy/CMakeLists.txt" || fail "new-soname did not set version $new.0.0"
grep -q "find_package(Quillow $new\\.0 REQUIRED)" "$copy/examples/consumer/CMakeLists.txt" ||
    fail "new-soname left the consumer's find_package at $old"
grep -q "(Quillow) $new\\.0\\.0" "$copy/tests/e2e/cases.txt" || fail "new-soname left the tools' --version in the cases"
# quillow's banner is the tool's own text, whatever the version.
grep -q 'Quillow v1\.0 ' "$copy/tests/e2e/cases.txt" || fail "new-soname changed quillow's banner"
[ -f "$copy/abi/libquillow-snmp.so.$new.abi" ] || fail "new-soname recorded no abi/libquillow-snmp.so.$new.abi"
for f in symbols install; do
    if [ ! -f "$copy/debian/libquillow-snmp$new.$f" ] || [ -e "$copy/debian/libquillow-snmp$old.$f" ]; then
        fail "new-soname did not rename debian/libquillow-snmp$old.$f"
    fi
done
if ! grep -qx "Package: libquillow-snmp$new" "$copy/debian/control" || grep -q "libquillow-snmp$old\b" "$copy/debian/control"; then
    fail "debian/control still names libquillow-snmp$old"
fi
grep -qx "libquillow-snmp.so.$new libquillow-snmp$new #MINVER#" "$copy/debian/libquillow-snmp$new.symbols" ||
    fail "the symbols file does not name libquillow-snmp.so.$new"
! grep '@Base"' "$copy/debian/libquillow-snmp$new.symbols" | grep -qv "@Base\" $new\\.0\\.0\$" ||
    fail "a symbol of libquillow-snmp.so.$new is not recorded as coming with $new.0.0"
abi check "$copy/build-shared"
if [ "$status" != 0 ] || ! said "libquillow-snmp.so.$new keeps the ABI recorded in abi/libquillow-snmp.so.$new.abi"; then
    show
    fail "after new-soname the check fails (status $status)"
fi

if [ "$failures" = 0 ]; then echo "abi_check_test: passed"; fi
exit "$failures"
