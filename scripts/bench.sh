#!/usr/bin/env bash
# Runs every benchmark of a build directory. Each benchmark writes its own
# generated data files (100,000 transactions) into a scratch folder first.
set -euo pipefail
build="${1:-build/bench}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for bench in "$build"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true
done
