#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library's ABI against the one recorded for its SONAME. The
# symbols file (debian/libquillow-snmpN.symbols) sees names only, and a field
# added to a public struct such as Request changes no name, only the
# struct's size and the places of its members; so abidw describes the
# library from its debug information, types and layouts included,
# restricted to the types of the public headers, and abidiff compares that
# with abi/SONAME.abi:
#   scripts/abi.sh check [BUILD_DIR]     fails on any change but added functions
#   scripts/abi.sh baseline [BUILD_DIR]  records the build as the ABI of its SONAME
#                                        (at a release that added functions)
#   scripts/abi.sh new-soname            the next major version: a new SONAME,
#                                        Debian package and symbols file, and
#                                        the build recorded as the new ABI
# BUILD_DIR (default build-shared, the shared build that
# scripts/ci/30-package.sh makes too, so CI builds nothing twice) is
# configured for a shared library with debug information, and only the
# library is built there.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/abi.sh check|baseline [BUILD_DIR] | scripts/abi.sh new-soname" >&2
    exit 2
}
[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
    check | baseline) [ $# -le 1 ] || usage ;;
    new-soname) [ $# -eq 0 ] || usage ;;
    *) usage ;;
esac
dir=${1:-build-shared}

command -v abidw >/dev/null || bash scripts/setup.sh abi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "abi.sh: $*" >&2
    exit 1
}

# The library of the build folder, built (a no-op when it is up to date)
# with the options of the package step's shared build, so that a folder
# that step made is reused as it stands.
library=
build_library() {
    bash scripts/build.sh --target quillow_snmp "$dir" -DBUILD_SHARED_LIBS=ON -DQUILLOW_TEST=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
    library=$(realpath "$dir/libquillow-snmp.so")
    readelf -S "$library" | grep -q '\.debug_info' || fail "$library has no debug information to read the ABI from"
}

# The SONAME the library carries, which names its baseline.
soname_of() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p'; }

# dump OUT: the ABI of $library, as abidw writes it. The member functions of
# the standard library's classes are left out, which takes a third off the
# file; their types stay, since a public struct returned
# inside std::optional or held in a std::vector is reached through them.
# Locations are file names alone and no build path is written, so the same
# library gives the same file on every machine.
dump() {
    printf '%s\n' '[suppress_function]' '  name_regexp = ^(std|__gnu_cxx)::' '  drop = yes' >"$work/abidw.supp"
    abidw --headers-dir "$dir/include" --drop-private-types --exported-interfaces-only \
        --suppressions "$work/abidw.supp" --no-corpus-path --no-comp-dir-path --short-locs --no-parameter-names \
        --type-id-style hash --out-file "$1" "$library"
}

# compare BASELINE CURRENT: abidiff's report in $work/report, with the
# functions and variables added since the baseline left out, as they break
# no program built against it. Returns 0 when nothing else changed, 1 when
# something did; abidiff's own failure stops the script.
compare() {
    local status=0
    abidiff --no-added-syms "$1" "$2" >"$work/report" 2>&1 || status=$?
    if [ $((status & 3)) -ne 0 ]; then
        cat "$work/report" >&2
        fail "abidiff could not compare $1 with the build (status $status)"
    fi
    [ "$status" = 0 ]
}

# The functions and variables added since the baseline, if any.
show_additions() {
    local status=0
    abidiff "$1" "$2" >"$work/additions" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        echo "added since $1, which programs built against it do not notice:"
        sed '/^$/d' "$work/additions"
    fi
}

how_to_declare() {
    local major=$1
    cat >&2 <<EOF

The ABI of libquillow-snmp.so.$major may only grow by functions. A change
to a public type's layout, or a function removed or changed, is declared
with a new SONAME:
  bash scripts/abi.sh new-soname
which moves the major version in project(Quillow VERSION ...), renames the
Debian library package libquillow-snmp$major and its symbols file, records
the new ABI as abi/libquillow-snmp.so.$((major + 1)).abi, and says what is
left to write. If the change was not meant, undo it. (Added functions pass;
at a release, bash scripts/abi.sh baseline records them.)
EOF
}

case "$command" in
    check)
        build_library
        soname=$(soname_of "$library")
        major=${soname##*.so.}
        baseline=abi/$soname.abi
        [ -f "$baseline" ] || fail "no ABI recorded for $soname in $baseline: a new SONAME records its ABI \
with bash scripts/abi.sh baseline (scripts/abi.sh new-soname does so with the rest of the move)"
        dump "$work/current.abi"
        if ! compare "$baseline" "$work/current.abi"; then
            echo "$soname differs from $baseline in more than added functions:" >&2
            cat "$work/report" >&2
            how_to_declare "$major"
            exit 1
        fi
        show_additions "$baseline" "$work/current.abi"
        echo "ABI: $soname keeps the ABI recorded in $baseline"
        ;;
    baseline)
        build_library
        soname=$(soname_of "$library")
        baseline=abi/$soname.abi
        dump "$work/current.abi"
        if [ -f "$baseline" ]; then
            if ! compare "$baseline" "$work/current.abi"; then
                echo "$soname differs from $baseline in more than added functions:" >&2
                cat "$work/report" >&2
                how_to_declare "${soname##*.so.}"
                exit 1
            fi
            show_additions "$baseline" "$work/current.abi"
        fi
        mkdir -p abi
        mv "$work/current.abi" "$baseline"
        echo "recorded the ABI of $soname in $baseline"
        ;;
    new-soname)
        version=$(sed -n 's/^project(Quillow VERSION \([0-9]*\.[0-9]*\.[0-9]*\) .*/\1/p' CMakeLists.txt)
        [ -n "$version" ] || fail "no project(Quillow VERSION X.Y.Z ...) in CMakeLists.txt"
        old=${version%%.*}
        new=$((old + 1))
        next=$new.0.0
        for kind in symbols install; do
            [ -f "debian/libquillow-snmp$old.$kind" ] ||
                fail "no debian/libquillow-snmp$old.$kind: the package and the version disagree already"
        done
        sed -i "s/^project(Quillow VERSION $version /project(Quillow VERSION $next /" CMakeLists.txt
        # What spells the version besides: the consumer's find_package
        # (its major must match), and the tests that expect the tools'
        # --version. (quillow's banner, "Quillow v1.0", is the tool's own
        # text and keeps it.)
        sed -i "s/find_package(Quillow $old\.[0-9]* REQUIRED)/find_package(Quillow $new.0 REQUIRED)/" \
            examples/consumer/CMakeLists.txt
        sed -i -e "s/(Quillow) ${version//./\\.}/(Quillow) $next/g" tests/e2e/cases.txt
        move() { if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then git mv "$1" "$2"; else mv "$1" "$2"; fi; }
        for kind in symbols install; do
            move "debian/libquillow-snmp$old.$kind" "debian/libquillow-snmp$new.$kind"
        done
        sed -i "s/\blibquillow-snmp$old\b/libquillow-snmp$new/g" debian/control
        # Every symbol of the new SONAME comes with its first version.
        sed -i -e "s/\blibquillow-snmp\.so\.$old\b/libquillow-snmp.so.$new/g" \
            -e "s/\blibquillow-snmp$old\b/libquillow-snmp$new/g" \
            -e "s/^\( (c++[^)]*)\".*@Base\"\) .*$/\1 $next/" "debian/libquillow-snmp$new.symbols"
        build_library
        soname=$(soname_of "$library")
        [ "$soname" = "libquillow-snmp.so.$new" ] || fail "the library built as $soname, not libquillow-snmp.so.$new"
        dump "abi/$soname.abi"
        cat <<EOF
Version $next: SONAME $soname, Debian package libquillow-snmp$new
(debian/control, debian/libquillow-snmp$new.symbols and .install), its ABI
recorded in abi/$soname.abi; the consumer's find_package and the tests'
--version texts name $next. Left to do:
  - an entry for $next at the top of CHANGELOG.md and of debian/changelog;
  - bash scripts/package.sh --update-symbols, to record the symbols it exports;
  - the names libquillow-snmp$old and libquillow-snmp.so.$old in README.md.
EOF
        ;;
esac
