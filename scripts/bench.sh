#!/usr/bin/env bash
# Runs every benchmark of a build directory. Each benchmark writes its own
# generated data files (100,000 transactions) into a scratch folder first.
# Ends with one table: every case that has a twin, its time, the twin's time
# and their ratio.
set -euo pipefail
build="${1:-build/bench}"
# Off screen unless said otherwise (start-up also runs on a virtual display).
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
  flags=(--benchmark_counters_tabular=true --benchmark_enable_random_interleaving=true)
  if [ "$name" = bench_startup ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    # Start-up is timed until the window is on a display: a virtual X
    # display, the program and the bare window each connecting to it as on
    # a desktop. Beside it, the same starts drawn off screen (no display
    # server at all), without the growth series.
    xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb \
      "$bench" "${flags[@]}" --benchmark_out="$results/$name.json" --benchmark_out_format=json
    echo "== $name (off screen)"
    "$bench" "${flags[@]}" --benchmark_filter=-Growth \
      --benchmark_out="$results/$name-offscreen.json" --benchmark_out_format=json
  else
    "$bench" "${flags[@]}" --benchmark_out="$results/$name.json" --benchmark_out_format=json
  fi
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmark programs in $build/bench" >&2
  exit 1
fi
python3 "$(dirname "$0")/bench-ratios.py" "$results"/*.json
