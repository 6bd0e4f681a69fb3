#!/usr/bin/env bash
# Regenerates the README's screenshots: the dashboard on a small generated data
# file, in the light and the dark theme, under a virtual display.
#   scripts/make-screenshots.sh [OUTPUT_DIR] [LANGUAGE]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshots}"
language="${2:-en}"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILLWISE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tillwise generate_data
mkdir -p "$out"
data="$(mktemp -d)/demo.db"
build/release/bench/generate_data "$data" 400
for theme in light dark; do
  bash scripts/screenshot.sh build/release/tillwise "$out/dashboard-$theme.png" "$theme" "$language" "$data"
done
