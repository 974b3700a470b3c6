#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from debian/ with debhelper (dpkg-buildpackage,
# unsigned) and leaves them in dist/:
#   quillow               the tool and its manual page
#   libquillow-snmpN      the shared library, N the major version
#   libquillow-snmp-dev   headers, static library, CMake package, pkg-config file
# with the source package, the .buildinfo, the .changes (for lintian) and the
# build log beside them. The -dbgsym packages of an archive build are left
# out unless DEB_BUILD_OPTIONS asks for them (autodbgsym).
#   scripts/package.sh                   build into dist/
#   scripts/package.sh --update-symbols  build whatever the library exports,
#                                        then record its symbols in
#                                        debian/libquillow-snmpN.symbols
#                                        (scripts/update-symbols.sh)
# The build runs on a copy of the tracked files in a scratch folder, so that
# the tree stays as it was and no build folder goes into the source package.
# QUILLOW_DIST sets another output folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

update_symbols=0
case "${1:-}" in
  "") ;;
  --update-symbols) update_symbols=1 ;;
  *) echo "usage: scripts/package.sh [--update-symbols]" >&2; exit 2 ;;
esac

echo "Checking the packaging tools (debhelper, lintian, ...); missing ones are installed with apt-get"
bash scripts/setup.sh package

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
dist=${QUILLOW_DIST:-$root/dist}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/quillow-$version

mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # The tracked files as they stand in the tree, edits included; a file
  # deleted but not yet committed is left out.
  git ls-files -z | while IFS= read -r -d '' f; do
    if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
  done | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -xf - -C "$src"
fi

log=$work/quillow_${version}_$arch.build
case " ${DEB_BUILD_OPTIONS:-} " in
  *" autodbgsym "*) ;;
  *) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }noautodbgsym" ;;
esac
if [ "$update_symbols" = 1 ]; then
  # The build goes through whatever the library exports; the symbols file
  # is then rewritten from the package.
  export DPKG_GENSYMBOLS_CHECK_LEVEL=0
fi
echo "Building quillow $version for $arch with dpkg-buildpackage: two CMake builds, the shared library with the programs and the static library, about a minute and a half on two idle cores (a few minutes on a busy machine)"
started=$(date +%s)
status=0
(cd "$src" && dpkg-buildpackage -us -uc -J) >"$log" 2>&1 || status=$?
echo "dpkg-buildpackage took $(($(date +%s) - started)) s"

rm -rf "$dist"
mkdir -p "$dist"
cp "$log" "$dist/"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "package.sh: dpkg-buildpackage failed (status $status); the whole log is $dist/$(basename "$log")" >&2
  exit "$status"
fi
for f in "$work"/*; do
  if [ -f "$f" ]; then cp "$f" "$dist/"; fi
done

if [ "$update_symbols" = 1 ]; then
  library=$(sed -n 's/^Package: \(libquillow-snmp[0-9][0-9]*\)$/\1/p' debian/control)
  bash scripts/update-symbols.sh "$dist/${library}_${version}_$arch.deb"
fi

echo "Packages in ${dist#"$root"/}:"
(cd "$dist" && sha256sum -- *.deb)
