#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, with apt-get, what building and testing Quillow needs and this
# machine lacks. Groups beyond the base are asked for by name:
#   scripts/setup.sh            compiler, CMake, Ninja, GoogleTest, libgcrypt, snmpd, snmp, snmptrapd,
#                               iproute2, and pysnmp (a strict independent BER reader and SNMPv3 key
#                               derivation the tests compare with)
#   scripts/setup.sh fuzz       clang, its sanitizer runtimes and the symbolizer that names the
#                               source lines of a crash report
#   scripts/setup.sh bench      Google Benchmark, the reference SNMP library, gnuplot, jq, valgrind, time
#   scripts/setup.sh windows    the MinGW-w64 cross compiler, libgcrypt for it, GoogleTest's sources and wine
#   scripts/setup.sh package    build-essential, debhelper, lintian, pkg-config, make and the manual page formatters
#   scripts/setup.sh lint       shellcheck
#   scripts/setup.sh abi        abidw and abidiff, which read and compare the shared library's ABI
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev libgcrypt20-dev snmpd snmp snmptrapd iproute2 util-linux python3 python3-pysnmp4)
for group in "$@"; do
  case "$group" in
    fuzz) packages+=(clang libclang-rt-14-dev llvm-14) ;;
    bench) packages+=(libbenchmark-dev libsnmp-dev pkg-config gnuplot-nox jq valgrind time) ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev googletest wine wine64) ;;
    package) packages+=(build-essential dpkg-dev debhelper pkg-kde-tools lintian file pkg-config make groff-base mandoc) ;;
    lint) packages+=(shellcheck) ;;
    abi) packages+=(abigail-tools) ;;
    *) echo "setup.sh: unknown group '$group' (known: fuzz bench windows package lint abi)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  echo "Quillow needs these Debian packages, which are not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
