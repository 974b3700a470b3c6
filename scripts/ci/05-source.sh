#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: the tree's own rules (an SPDX line in every source file; one version in CMakeLists.txt, CHANGELOG.md and debian/changelog), then a configure and build without GoogleTest
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "source check: $*" >&2; exit 1; }

bash scripts/check-spdx.sh

# The version is set once, in project(); the two changelogs must have an
# entry for it at their top.
version=$(sed -n 's/^project(Quillow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
debian_version=$(sed -n '1s/^quillow (\([^)]*\)).*/\1/p' debian/changelog)
changelog_version=$(sed -n 's/^## \([0-9][0-9.]*\) .*/\1/p' CHANGELOG.md | head -n 1)
[ "$debian_version" = "$version" ] ||
  fail "debian/changelog starts with version '$debian_version', CMakeLists.txt says $version"
[ "$changelog_version" = "$version" ] ||
  fail "CHANGELOG.md starts with version '$changelog_version', CMakeLists.txt says $version"
echo "versions: CMakeLists.txt, CHANGELOG.md and debian/changelog all name $version"

# A plain configure needs only a compiler and CMake: without GoogleTest the
# tests are left out with one message, and the rest builds.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build-nogtest -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DQUILLOW_WERROR="$werror" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "the configure without GoogleTest failed"; }
grep -q '^-- Quillow: tests left out, GoogleTest was not found' "$work/configure.log" ||
  { cat "$work/configure.log" >&2; fail "the configure without GoogleTest did not say that the tests are left out"; }
[ ! -e build-nogtest/CTestTestfile.cmake ] || fail "the configure without GoogleTest still set up tests"
cmake --build build-nogtest --parallel "$(nproc 2>/dev/null || echo 2)" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the build without GoogleTest failed"; }
for program in build-nogtest/quillow build-nogtest/examples/send_trap; do
  [ -x "$program" ] || fail "the build without GoogleTest made no $program"
done
echo "without GoogleTest: $(grep '^-- Quillow:' "$work/configure.log")"

# Asked for explicitly, the tests are required.
if cmake -S . -B "$work/required" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DQUILLOW_TEST=ON \
  >"$work/required.log" 2>&1; then
  fail "-DQUILLOW_TEST=ON without GoogleTest configured, where it must fail"
fi
echo "without GoogleTest and with -DQUILLOW_TEST=ON: the configure fails, as it must"
