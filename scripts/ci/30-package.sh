#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: the Debian packages (quillow-trapd with its unit and conffile among them) built twice (the same bytes), lintian-clean, installed into a throwaway root where the tools run and examples/consumer builds against the -dev package; install prefixes (static and shared, moved) with headers that stand alone; the manual pages
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh package
src=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An installed tool must find its shared library by itself.
unset LD_LIBRARY_PATH

# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh
check_dir=$work

fail() { echo "package check: $*" >&2; exit 1; }
# run_expect STATUS EXPECTED_OUTPUT_FILE COMMAND...: the command must exit
# with STATUS, print exactly what the file holds, and say nothing on
# standard error.
run_expect() {
  local want=$1 expected=$2
  shift 2
  run_check "$*" "$want" "$expected" /dev/null "$@" || fail "'$*' did not run as expected"
}

version=$(sed -n 's/^project(Quillow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
# The library's package carries the SONAME's major version in its name.
libpkg=libquillow-snmp$major
grep -qx "Package: $libpkg" debian/control ||
  fail "debian/control has no package $libpkg for libquillow-snmp.so.$major (scripts/abi.sh new-soname renames it)"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# The headers an install must hold: the public ones that CMakeLists.txt
# lists, and the two generated ones. Nothing else (pdu/fields.h,
# values/dotted.h) is API.
sed -n '/^set(QUILLOW_PUBLIC_HEADERS$/,/^)$/s/^  \([a-z0-9_/]*\.h\)$/quillow\/\1/p' CMakeLists.txt >"$work/headers.list"
printf '%s\n' quillow/version.h quillow/export.h >>"$work/headers.list"
sort -o "$work/headers.expected" "$work/headers.list"
[ "$(wc -l <"$work/headers.expected")" -gt 10 ] || fail "could not read QUILLOW_PUBLIC_HEADERS from CMakeLists.txt"

# The consumer's request (community "harbour", request-id 4242, the system
# description) as its bytes go on the wire, and what it reads back from them.
cat >"$work/consumer.expected" <<'EOF'
request: 30 28 02 01 00 04 07 68 61 72 62 6F 75 72 A0 1A 02 02 10 92 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00
decoded: version 0, community harbour, pdu 0xA0, request-id 4242, 1 binding(s)
binding 1: 1.3.6.1.2.1.1.1.0 Opaque ""
EOF
# The same, then the agent's answer.
sysdescr="Quillow package check agent $$"
cp "$work/consumer.expected" "$work/consumer-agent.expected"
cat >>"$work/consumer-agent.expected" <<EOF
reply: pdu 0xA2, request-id 4242, error-status 0
binding 1: 1.3.6.1.2.1.1.1.0 String "$sysdescr"
EOF
printf '%s' "$sysdescr" >"$work/sysdescr.expected"
with_agent() { bash "$src/scripts/with-agent.sh" --sysdescr "$sysdescr" -- "$@"; }

# The tools as a user finds them after an install: quillow's usage text with
# its own banner ("Quillow v1.0", whatever the package's version),
# quillow-get's, quillow-walk's and quillow-set's version, and a value from
# a real agent with each but the last, which would change it.
printf '1.3.6.1.2.1.1.1.0 = String: %s\n' "$sysdescr" >"$work/sysdescr-line.expected"
check_tool() {
  local tool=$1 status=0 bin
  bin=$(dirname "$tool")
  "$tool" >"$work/usage" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$tool without arguments exited with $status, not 1"
  grep -q "^Quillow v1\.0 " "$work/usage" || fail "$tool shows no 'Quillow v1.0' banner"
  run_expect 0 "$work/sysdescr.expected" with_agent "$tool" 127.0.0.1 harbour 1.3.6.1.2.1.1.1.0
  for companion in quillow-get quillow-walk; do
    printf '%s (Quillow) %s\n' "$companion" "$version" >"$work/version.expected"
    run_expect 0 "$work/version.expected" "$bin/$companion" --version
    run_expect 0 "$work/sysdescr-line.expected" with_agent "$bin/$companion" -c harbour 127.0.0.1 1.3.6.1.2.1.1.1.0
  done
  printf 'quillow-set (Quillow) %s\n' "$version" >"$work/version.expected"
  run_expect 0 "$work/version.expected" "$bin/quillow-set" --version
}

# check_headers INCLUDE_DIR NAME: exactly the public headers are there, and
# each compiles on its own under the one include prefix.
check_headers() {
  local include=$1 name=$2 header
  (cd "$include" && find quillow -name '*.h' | sort) >"$work/headers"
  diff -u "$work/headers.expected" "$work/headers" || fail "$name: the installed headers are not the public ones"
  while IFS= read -r header; do
    echo "#include <$header>" | c++ -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Wconversion -Werror \
      -I"$include" -x c++ - || fail "$name: <$header> does not compile on its own"
  done <"$work/headers"
}

# check_consumer BINARY LINKAGE LIBDIR: the consumer is linked as told
# (shared or static) and prints what it must, alone and against the agent.
check_consumer() {
  local consumer=$1 linkage=$2 libdir=$3
  if [ "$linkage" = shared ]; then
    readelf -d "$consumer" | grep -q "NEEDED.*libquillow-snmp\.so\.$major" || fail "$consumer is not linked to the shared library"
  else
    ! readelf -d "$consumer" | grep -q 'NEEDED.*libquillow-snmp' || fail "$consumer needs a shared library"
  fi
  LD_LIBRARY_PATH="$libdir" run_expect 0 "$work/consumer.expected" "$consumer"
  LD_LIBRARY_PATH="$libdir" run_expect 0 "$work/consumer-agent.expected" with_agent "$consumer" 127.0.0.1 harbour
}

# build_consumer_cmake DIR PREFIX [CMAKE_OPTIONS...]: examples/consumer
# through find_package(Quillow), into DIR.
build_consumer_cmake() {
  local dir=$1 prefix=$2
  shift 2
  cp -r "$src/examples/consumer" "$dir"
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Wconversion -Werror" "$@" >/dev/null
  cmake --build "$dir/build" >/dev/null
}

# build_consumer_pc DIR PKG_CONFIG_DIR [SYSROOT]: examples/consumer through
# pkg-config and the example's Makefile, into DIR; with SYSROOT, for a tree
# whose file names the paths it will have once installed at the root.
build_consumer_pc() {
  cp -r "$src/examples/consumer" "$1"
  PKG_CONFIG_PATH="$2" PKG_CONFIG_SYSROOT_DIR="${3:-}" make -s -C "$1" \
    CXXFLAGS="-O2 -Wall -Wextra -Wpedantic -Wconversion -Werror"
}

echo "-- manual page"
for page in docs/quillow.1 docs/quillow-get.1 docs/quillow-walk.1 docs/quillow-set.1 docs/quillow-trapd.8; do
  groff -ww -man -z "$page" 2>"$work/groff.log"
  [ ! -s "$work/groff.log" ] || { cat "$work/groff.log" >&2; fail "groff warns about $page"; }
  mandoc -Tlint -W warning "$page" || fail "mandoc warns about $page"
done
# Every outcome text that the tool holds stands in the page, whole, on a line
# of its own.
bash scripts/build.sh build
groff -man -Tascii -P-cbou docs/quillow.1 2>/dev/null | sed 's/^ *//' >"$work/page.txt"
strings -n 16 build/quillow | grep '^ERROR' >"$work/outcomes.txt" || true
[ "$(wc -l <"$work/outcomes.txt")" = 3 ] || { cat "$work/outcomes.txt" >&2; fail "expected three ERROR texts in build/quillow"; }
while IFS= read -r text; do
  grep -Fxq -- "$text" "$work/page.txt" || fail "the manual page lacks the outcome text: $text"
done <"$work/outcomes.txt"

echo "-- Debian packages: built twice, compared, lintian"
bash scripts/package.sh
# The second build runs elsewhere (another scratch path), in another time
# zone, locale and umask: none of that may reach the packages.
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 QUILLOW_DIST="$work/dist2" bash scripts/package.sh >/dev/null)
for deb in dist/*.deb; do
  name=$(basename "$deb")
  [ -f "$work/dist2/$name" ] || fail "the second build made no $name"
  cmp -s "$deb" "$work/dist2/$name" || fail "$name differs between two builds of the same source"
  echo "reproducible: $(sha256sum "$deb" | cut -d' ' -f1)  $name"
done
for deb in dist/*.deb; do basename "${deb%%_*}"; done | sort >"$work/packages"
printf '%s\n' libquillow-snmp-dev "$libpkg" quillow quillow-trapd | sort >"$work/packages.expected"
diff -u "$work/packages.expected" "$work/packages" || fail "dist/ does not hold the four packages"

# Lintian over the .changes: the source package and the four packages.
lintian --fail-on error,warning --display-info --display-experimental --pedantic "dist/quillow_${version}_$arch.changes" \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
grep -v 'running with root privileges' "$work/lintian.log" || true
echo "lintian: no error, no warning"

deb_quillow=dist/quillow_${version}_$arch.deb
deb_lib=dist/${libpkg}_${version}_$arch.deb
deb_dev=dist/libquillow-snmp-dev_${version}_$arch.deb
deb_trapd=dist/quillow-trapd_${version}_$arch.deb
dpkg-deb -f "$deb_quillow" Depends | grep -q "$libpkg (>= $version)" ||
  fail "quillow does not depend on $libpkg (>= $version): $(dpkg-deb -f "$deb_quillow" Depends)"
# The listing is read whole first: grep -q stops at its first match, and the
# pipe's writer would then die of SIGPIPE and fail the pipeline.
dpkg-deb -c "$deb_quillow" >"$work/quillow.contents"
for tool in quillow quillow-get quillow-walk quillow-set; do
  grep -q " \./usr/bin/$tool\$" "$work/quillow.contents" || fail "quillow holds no $tool"
  grep -q " \./usr/share/man/man1/$tool\.1\.gz\$" "$work/quillow.contents" ||
    fail "quillow holds no compressed manual page of $tool"
done

# The receiver: the program, its page, its unit and a configuration file that
# dpkg keeps as a conffile; the unit is neither enabled nor started when the
# package is installed.
dpkg-deb -c "$deb_trapd" >"$work/trapd.contents"
for f in usr/sbin/quillow-trapd usr/share/man/man8/quillow-trapd.8.gz etc/quillow-trapd/quillow-trapd.conf \
  lib/systemd/system/quillow-trapd.service; do
  grep -q " \./$f\$" "$work/trapd.contents" || fail "quillow-trapd holds no $f"
done
! grep -q ' \./usr/bin/quillow-trapd$' "$work/quillow.contents" || fail "the quillow package holds the receiver too"
dpkg-deb -I "$deb_trapd" conffiles >"$work/trapd.conffiles"
grep -qx /etc/quillow-trapd/quillow-trapd.conf "$work/trapd.conffiles" ||
  fail "the receiver's configuration file is not a conffile"
dpkg-deb -e "$deb_trapd" "$work/trapd.control"
# debhelper's postinst re-enables the unit on upgrade only where the
# administrator had enabled it (was-enabled); nothing starts it.
if grep -qs 'deb-systemd-invoke\|systemctl' "$work/trapd.control/postinst"; then
  fail "installing quillow-trapd starts its service"
fi
if grep -qs 'deb-systemd-helper enable' "$work/trapd.control/postinst" &&
  ! grep -qs 'deb-systemd-helper --quiet was-enabled' "$work/trapd.control/postinst"; then
  fail "installing quillow-trapd enables its service"
fi
dpkg-deb --fsys-tarfile "$deb_trapd" | tar -xO ./lib/systemd/system/quillow-trapd.service >"$work/trapd.service"
for line in DynamicUser=yes AmbientCapabilities=CAP_NET_BIND_SERVICE CapabilityBoundingSet=CAP_NET_BIND_SERVICE \
  StateDirectory=quillow-trapd ConfigurationDirectory=quillow-trapd; do
  grep -qx "$line" "$work/trapd.service" || fail "the receiver's unit lacks $line"
done
# As installed, the configuration accepts nothing: no line but comments.
dpkg-deb --fsys-tarfile "$deb_trapd" | tar -xO ./etc/quillow-trapd/quillow-trapd.conf >"$work/trapd.conf"
! grep -qv '^#\|^$' "$work/trapd.conf" || fail "the receiver's configuration as installed accepts something"

echo "-- the packages installed into a throwaway root"
# dpkg installs into a root that knows the machine's packages, so that the
# dependencies are checked as on the machine itself. The library's ldconfig
# trigger is left pending: the root has no system to run it.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
dpkg-query -W -f='${binary:Package}\n' | sed "s|.*|$root/var/lib/dpkg/info/&.list|" | xargs touch
dpkg --root="$root" --force-not-root --no-triggers --log=/dev/null \
  -i "$deb_lib" "$deb_dev" "$deb_quillow" >/dev/null
for package in quillow "$libpkg" libquillow-snmp-dev; do
  [ "$(dpkg-query --root="$root" -W -f='${Status}' "$package")" = "install ok installed" ] ||
    fail "dpkg did not install $package"
done
libdir=$root/usr/lib/$multiarch
for tool in quillow quillow-get quillow-walk quillow-set; do
  readelf -d "$root/usr/bin/$tool" | grep -q "NEEDED.*\[libquillow-snmp\.so\.$major\]" ||
    fail "the packaged $tool is not linked to libquillow-snmp.so.$major"
  ! readelf -d "$root/usr/bin/$tool" | grep -q 'RPATH\|RUNPATH' || fail "the packaged $tool carries a run path"
done
readelf -d "$libdir/libquillow-snmp.so.$major" | grep -q "SONAME.*\[libquillow-snmp\.so\.$major\]" ||
  fail "the packaged library's soname is not libquillow-snmp.so.$major"
# The library exports its API and nothing of its own insides.
nm -DC --defined-only "$libdir/libquillow-snmp.so.$major" >"$work/exports"
grep -q 'quillow::SnmpMessage::encode' "$work/exports" || fail "the packaged library does not export SnmpMessage"
! grep -E 'detail::|quillow::fields::|security::crypto::|readDecimal|DottedParts' "$work/exports" ||
  fail "the packaged library exports internals"
# The tool as installed, with the loader pointed at the root as it would
# look in /usr/lib on the machine.
LD_LIBRARY_PATH=$libdir check_tool "$root/usr/bin/quillow"
# The receiver's maintainer scripts tend its systemd unit, which a root
# without a system cannot run: its files are unpacked beside the others.
dpkg-deb -x "$deb_trapd" "$root"
printf 'quillow-trapd (Quillow) %s\n' "$version" >"$work/version.expected"
LD_LIBRARY_PATH=$libdir run_expect 0 "$work/version.expected" "$root/usr/sbin/quillow-trapd" --version
readelf -d "$root/usr/sbin/quillow-trapd" | grep -q "NEEDED.*\[libquillow-snmp\.so\.$major\]" ||
  fail "the packaged quillow-trapd is not linked to libquillow-snmp.so.$major"
check_headers "$root/usr/include" "libquillow-snmp-dev"
[ "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --modversion quillow)" = "$version" ] ||
  fail "libquillow-snmp-dev: pkg-config does not give version $version"
# Installed under /usr, the headers and the library lie in the system's own
# directories, which pkg-config leaves off a compiler line when it sees them
# named as they are: a path through ../ would reach every compiler line.
for query in --cflags --libs --variable=includedir --variable=libdir; do
  printf '%s\n' "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config "$query" quillow | sed 's/ *$//')"
done >"$work/pc.got"
printf '%s\n' '' -lquillow-snmp /usr/include "/usr/lib/$multiarch" >"$work/pc.expected"
diff -u "$work/pc.expected" "$work/pc.got" ||
  fail "libquillow-snmp-dev: pkg-config's --cflags, --libs, includedir and libdir are not the system's own"
# The -dev package holds both libraries: find_package takes the shared one,
# or the static one when asked; pkg-config links the shared one.
build_consumer_cmake "$work/consumer-deb-shared" "$root/usr"
check_consumer "$work/consumer-deb-shared/build/consumer" shared "$libdir"
build_consumer_cmake "$work/consumer-deb-static" "$root/usr" -DQuillow_SHARED_LIBS=OFF
check_consumer "$work/consumer-deb-static/build/consumer" static "$libdir"
build_consumer_pc "$work/consumer-deb-pc" "$libdir/pkgconfig" "$root"
check_consumer "$work/consumer-deb-pc/consumer" shared "$libdir"
dpkg --root="$root" --force-not-root --no-triggers --log=/dev/null \
  -r quillow libquillow-snmp-dev "$libpkg" >/dev/null
for f in "$root/usr/bin/quillow" "$root/usr/bin/quillow-get" "$libdir/libquillow-snmp.so.$major" \
  "$root/usr/include/quillow"; do
  [ ! -e "$f" ] || fail "removing the packages left ${f#"$root"} behind"
done
echo "packages: installed, the tool runs, the consumer builds against the -dev package (find_package shared and static, pkg-config) and runs; removed"

# install_into BUILD_DIR NAME: installs, then moves the prefix elsewhere, so
# that whatever still points at the first place shows up.
install_into() {
  cmake --install "$1" --prefix "$work/staging/$2" >/dev/null
  mv "$work/staging/$2" "$work/$2"
}

# check_prefix NAME: the installed layout, the headers, the tool and the
# consumer built both ways.
check_prefix() {
  local name=$1 prefix=$work/$1
  for f in bin/quillow bin/quillow-get bin/quillow-walk bin/quillow-set sbin/quillow-trapd share/man/man1/quillow.1 \
           share/man/man1/quillow-get.1 share/man/man1/quillow-walk.1 share/man/man1/quillow-set.1 share/man/man8/quillow-trapd.8 \
           lib/cmake/Quillow/QuillowConfig.cmake \
           lib/cmake/Quillow/QuillowConfigVersion.cmake "lib/cmake/Quillow/QuillowTargets-$name.cmake" \
           lib/pkgconfig/quillow.pc; do
    [ -f "$prefix/$f" ] || fail "$name: $f is not installed"
  done
  if [ "$name" = static ]; then
    [ -f "$prefix/lib/libquillow-snmp.a" ] || fail "static: no libquillow-snmp.a"
    ! ls "$prefix"/lib/libquillow-snmp.so* >/dev/null 2>&1 || fail "static: a shared library was installed"
  else
    [ -f "$prefix/lib/libquillow-snmp.so.$version" ] || fail "shared: no libquillow-snmp.so.$version"
    for link in "libquillow-snmp.so.$major" libquillow-snmp.so; do
      [ -L "$prefix/lib/$link" ] || fail "shared: lib/$link is not a link"
    done
    readelf -d "$prefix/lib/libquillow-snmp.so.$version" | grep -q "SONAME.*\[libquillow-snmp\.so\.$major\]" \
      || fail "shared: the library's soname is not libquillow-snmp.so.$major"
  fi
  check_headers "$prefix/include" "$name"
  [ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion quillow)" = "$version" ] \
    || fail "$name: pkg-config does not give version $version"
  check_tool "$prefix/bin/quillow"
  build_consumer_cmake "$work/consumer-cmake-$name" "$prefix"
  build_consumer_pc "$work/consumer-pc-$name" "$prefix/lib/pkgconfig"
  for consumer in "$work/consumer-cmake-$name/build/consumer" "$work/consumer-pc-$name/consumer"; do
    check_consumer "$consumer" "$name" "$prefix/lib"
  done
  echo "$name: installed and moved; headers stand alone; tool and consumer (find_package, pkg-config) run"
}

echo "-- install prefix, static library"
install_into build static
check_prefix static

echo "-- install prefix, shared library"
bash scripts/build.sh build-shared -DBUILD_SHARED_LIBS=ON -DQUILLOW_TEST=OFF
install_into build-shared shared
check_prefix shared
