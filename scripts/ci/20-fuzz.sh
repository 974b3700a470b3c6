#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: fuzz the message decoder, the SNMPv3 views and encoder, the client engine's handling of replies and the trap receiver's handling of datagrams with libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# Each target starts from its committed seeds and saved regression inputs,
# copied to a scratch folder so that the tree is never written. Any crash,
# leak, property violation, slow input or runaway memory fails the step, and
# the input that did it is printed in hexadecimal.
#   scripts/ci/20-fuzz.sh [SECONDS]      (default 30 for the decoder and the v3 views; the engine and the receiver get half)
set -euo pipefail
seconds=${1:-30}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: scripts/ci/20-fuzz.sh [SECONDS]" >&2; exit 2; }
cd "$(dirname "$0")/../.."
root=$PWD
bash scripts/setup.sh fuzz
bash scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUILLOW_FUZZ=ON -DQUILLOW_TEST=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fuzz TARGET SEEDS REGRESSIONS SECONDS
fuzz() {
  local target=$1 seeds=$2 regressions=$3 time=$4 status=0
  local scratch=$work/$target
  mkdir -p "$scratch/corpus" "$scratch/artifacts"
  cp "$seeds"/* "$scratch/corpus/"
  if [ -d "$regressions" ]; then cp "$regressions"/* "$scratch/corpus/"; fi
  echo "== $target, $time s"
  (
    cd "$scratch"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$root/build-fuzz/fuzz/$target" -max_total_time="$time" -max_len=4096 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$scratch/artifacts/" corpus \
      >"$scratch/fuzz.log" 2>&1
  ) || status=$?

  # The progress lines and the suggested dictionary are many; the summary and
  # any report are what matter.
  grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)|^".*" # Uses: [0-9]+$|recommended dictionary' "$scratch/fuzz.log" |
    tail -n 80
  if [ "$status" -ne 0 ]; then
    for input in "$scratch"/artifacts/*; do
      [ -e "$input" ] || continue
      echo "input that failed ($(basename "$input")):"
      od -An -tx1 -v "$input"
    done
    echo "fuzzing $target failed (status $status)" >&2
    exit "$status"
  fi
}

# fuzz_two TARGET SEEDS REGRESSIONS SECONDS TARGET SEEDS REGRESSIONS SECONDS:
# two targets at once, one core each (libFuzzer runs one process), each
# one's report printed whole once both have ended.
fuzz_two() {
  local first second first_status=0 second_status=0
  fuzz "${@:1:4}" >"$work/first.out" 2>&1 &
  first=$!
  fuzz "${@:5:4}" >"$work/second.out" 2>&1 &
  second=$!
  wait "$first" || first_status=$?
  wait "$second" || second_status=$?
  cat "$work/first.out" "$work/second.out"
  [ "$first_status" = 0 ] && [ "$second_status" = 0 ] || exit 1
}

half=$(((seconds + 1) / 2))
fuzz_two parser_fuzzer fuzz/corpus fuzz/regressions "$seconds" v3_fuzzer fuzz/v3_corpus fuzz/v3_regressions "$seconds"
fuzz_two engine_fuzzer fuzz/engine_corpus fuzz/engine_regressions "$half" \
  trapd_fuzzer fuzz/trapd_corpus fuzz/trapd_regressions "$half"
