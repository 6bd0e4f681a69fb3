#!/usr/bin/env bash
# Builds the libFuzzer targets with clang; each replays its whole seed corpus,
# then fuzzes for the given number of seconds (first argument, or FUZZ_SECONDS,
# or 60) on a scratch copy of it. Any crash, sanitizer report or hang fails.
# The targets run side by side, as many at once as there are processors.
# `make test` runs it briefly; `make fuzz` for longer.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-${FUZZ_SECONDS:-60}}"
ROOT="$(pwd)"
BUILD="$ROOT/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
mkdir -p "$BUILD/artifacts"

# One target: its whole corpus, then fuzzing on a scratch copy. Its output
# goes to its own log; the exit status says whether it stayed clean.
fuzz_one() {
  local target=$1 scratch
  scratch=$(mktemp -d)
  # Absolute paths throughout: a target may change its working directory.
  local status=0
  "$BUILD/fuzz_${target}" "$scratch" "$ROOT/fuzz/corpus/${target}" \
    -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$BUILD/artifacts/${target}-" > "$BUILD/fuzz_${target}.log" 2>&1 || status=$?
  rm -rf "$scratch"
  return $status
}

TARGETS=(amount date translations data_file recurrence statement_csv statement_camt)
declare -A running=()
status=0
report() {
  local target=$1 result=$2
  if [ "$result" -ne 0 ]; then
    echo "fuzz_${target}: FAILED (see $BUILD/fuzz_${target}.log)"
    tail -n 40 "$BUILD/fuzz_${target}.log"
    status=1
  else
    echo "fuzz_${target}: ${SECONDS_PER_TARGET}s, $(grep -E '^Done|#[0-9]+.*DONE' "$BUILD/fuzz_${target}.log" | tail -n 1 || true)"
  fi
}
# The next target to end: its report, and a processor free for another.
reap() {
  local pid result=0
  wait -n -p pid "${!running[@]}" || result=$?
  report "${running[$pid]}" "$result"
  unset "running[$pid]"
}
for target in "${TARGETS[@]}"; do
  while [ ${#running[@]} -ge "$(nproc)" ]; do reap; done
  fuzz_one "$target" &
  running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do reap; done
exit $status
