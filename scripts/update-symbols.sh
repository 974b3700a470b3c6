#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rewrites debian/libquillow-snmpN.symbols from a built libquillow-snmpN
# package (N the SONAME's major version), so that it records exactly the
# symbols the library exports:
#   scripts/update-symbols.sh dist/libquillow-snmpN_VERSION_ARCH.deb
# (scripts/package.sh --update-symbols builds the package and runs this.)
# A symbol already recorded keeps its line and the version that brought it;
# a new one gets a line of its own with the version being built; one that
# is gone is dropped and named, since its loss breaks the ABI. The names are
# the demangled C++ ones; the types that 32- and 64-bit architectures spell
# differently are written {c++:size_t}, {c++:int64_t} or {c++:uint64_t} in
# the recorded lines (pkg-kde-tools expands them per architecture). A new
# name that holds such a type is written as this build spells it and named
# here, for a person to replace the spelling by the right placeholder.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:?usage: scripts/update-symbols.sh LIBQUILLOW-SNMPN.deb}
package=$(dpkg-deb -f "$deb" Package)
[[ $package =~ ^libquillow-snmp([0-9]+)$ ]] || { echo "update-symbols.sh: $deb holds $package, not the library" >&2; exit 2; }
major=${BASH_REMATCH[1]}
file=debian/$package.symbols
[ "$(dpkg-architecture -qDEB_HOST_ARCH_BITS)" = 64 ] ||
  { echo "update-symbols.sh: run it on a 64-bit architecture; the placeholders are matched as 64-bit types" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The symbols as dpkg-gensymbols wrote them into the package: mangled name
# and version, one a line.
dpkg-deb -I "$deb" symbols | sed -n 's/^ \([^ ]*\)@Base \([^ ]*\)$/\1 \2/p' >"$work/built"
cut -d' ' -f1 "$work/built" | c++filt >"$work/demangled"
cut -d' ' -f2 "$work/built" | paste -d'\t' "$work/demangled" - | sort -u >"$work/built.tsv"

awk -F'\t' -v report="$work/report" '
  # The recorded lines, keyed by the name as a 64-bit build spells it.
  FNR == NR {
    if ($0 !~ /^ \(/) next
    name = $0
    sub(/^ \([^)]*\)"/, "", name)
    sub(/@Base" .*$/, "", name)
    key = name
    gsub(/\{c\+\+:size_t\}/, "unsigned long", key)
    gsub(/\{c\+\+:uint64_t\}/, "unsigned long", key)
    gsub(/\{c\+\+:int64_t\}/, "long", key)
    recorded[key] = $0
    next
  }
  $1 in seen { next }
  {
    seen[$1] = 1
    if ($1 in recorded) {
      print recorded[$1]
      delete recorded[$1]
    } else {
      print " (c++)\"" $1 "@Base\" " $2
      print "new: " $1 >> report
      if ($1 ~ /long/) print "  (spelt as on this build: where a type is size_t, int64_t or uint64_t, write {c++:size_t}, {c++:int64_t} or {c++:uint64_t} and tag the line (c++|subst))" >> report
    }
  }
  END {
    for (key in recorded) print "gone (an ABI break, which needs a new SONAME): " key >> report
  }
' "$file" "$work/built.tsv" | LC_ALL=C sort -t'"' -k2,2 >"$work/lines"
{
  grep '^#' "$file" || true
  echo "libquillow-snmp.so.$major $package #MINVER#"
  grep '^\* ' "$file" || true
  cat "$work/lines"
} >"$work/symbols"
mv "$work/symbols" "$file"
if [ -s "$work/report" ]; then
  cat "$work/report"
  echo "$file now records the symbols as built; review it with git diff"
else
  echo "$file already records every symbol"
fi
