#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds Quillow into a build folder (default: build).
#   scripts/build.sh [--target NAME]... [--progress] [DIR] [extra cmake options...]
# --target builds only that target and what it needs (every target without
# it); --progress shows the configure's summary and Ninja's status line for
# each step, for a person watching a first build, where a quiet screen looks
# like a hung one.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
progress=false
while [ $# -gt 0 ]; do
  case "$1" in
    --target) [ $# -ge 2 ] || { echo "build.sh: --target takes a name" >&2; exit 2; }; targets+=(--target "$2"); shift 2 ;;
    --progress) progress=true; shift ;;
    *) break ;;
  esac
done
dir=${1:-build}
shift || true
werror=OFF
[ "${CI:-}" = true ] && werror=ON
# Options given after the folder come later and win (-DQUILLOW_WERROR=OFF, say).
if $progress; then
  cmake -S . -B "$dir" -G Ninja -DQUILLOW_WERROR="$werror" "$@" | { grep '^-- Quillow\|^-- Build files' || true; }
  cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" "${targets[@]}"
else
  cmake -S . -B "$dir" -G Ninja -DQUILLOW_WERROR="$werror" "$@" >/dev/null
  # Progress lines are dropped; warnings and errors show.
  cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" "${targets[@]}" 2>&1 |
    { grep -v '^\[[0-9]*/[0-9]*\]' || true; }
fi
