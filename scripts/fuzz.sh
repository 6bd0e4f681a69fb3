#!/usr/bin/env bash
# Builds the libFuzzer targets with clang; each replays its whole seed corpus,
# then fuzzes for the given number of seconds (first argument, or FUZZ_SECONDS,
# or 60) on a scratch copy of it. Any crash, sanitizer report or hang fails.
# `make test` runs it briefly; `make fuzz` for longer.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-${FUZZ_SECONDS:-60}}"
ROOT="$(pwd)"
BUILD="$ROOT/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
mkdir -p "$BUILD/artifacts"
status=0
for target in amount date translations data_file recurrence statement_csv statement_camt; do
  scratch=$(mktemp -d)
  echo "fuzz_${target}: ${SECONDS_PER_TARGET}s"
  # Absolute paths throughout: a target may change its working directory.
  if ! "$BUILD/fuzz_${target}" "$scratch" "$ROOT/fuzz/corpus/${target}" \
        -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$BUILD/artifacts/${target}-" > "$BUILD/fuzz_${target}.log" 2>&1; then
    echo "fuzz_${target}: FAILED (see $BUILD/fuzz_${target}.log)"
    tail -n 40 "$BUILD/fuzz_${target}.log"
    status=1
  else
    grep -E '^Done|#[0-9]+.*DONE' "$BUILD/fuzz_${target}.log" | tail -n 1 || true
  fi
  rm -rf "$scratch"
done
exit $status
