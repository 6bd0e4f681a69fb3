#!/usr/bin/env bash
# Runs every benchmark of a build directory. Each benchmark writes its own
# generated data files (100,000 transactions) into a scratch folder first.
# Ends with one table: every case that has a twin, its time, the twin's time
# and their ratio.
set -euo pipefail
build="${1:-build/bench}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

ran=0
for bench in "$build"/bench/bench_*; do
  # Only the programs: the build keeps bench_*_autogen folders beside them.
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  name="$(basename "$bench")"
  echo "== $name"
  # Repetitions of different benchmarks take turns, so that a slow spell of
  # the machine is shared between a case and its twin.
  "$bench" --benchmark_counters_tabular=true --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmark programs in $build/bench" >&2
  exit 1
fi
python3 "$(dirname "$0")/bench-ratios.py" "$results"/*.json
