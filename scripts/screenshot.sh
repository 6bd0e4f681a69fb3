#!/usr/bin/env bash
# Takes a screenshot of the running program on a virtual display.
#
#   scripts/screenshot.sh PROGRAM OUTPUT.png [THEME] [LANGUAGE] [DATA_FILE]
#
# THEME is "light" or "dark", LANGUAGE one of sr, en, de, es, zh. The program
# runs in a scratch directory on a copy of DATA_FILE (a fresh data file when
# none is given); theme and language are written into that copy's settings,
# the way the settings screen stores them.
#
# ACTIONS, when set, is an xdotool command chain played after the program has
# settled and before the picture is taken, e.g.
#   ACTIONS="key ctrl+2 sleep 1 mousemove 400 160 sleep 2"
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,13p' "$0" >&2
  exit 2
fi
program="$(realpath "$1")"
output="$(realpath -m "$2")"
theme="${3:-light}"
language="${4:-sr}"
data_file="${5:-}"
settle_seconds="${SETTLE_SECONDS:-4}"

case "$theme" in light|dark) ;; *) echo "screenshot: theme must be light or dark" >&2; exit 2 ;; esac
case "$language" in sr|en|de|es|zh) ;; *) echo "screenshot: language must be one of sr en de es zh" >&2; exit 2 ;; esac

actions="${ACTIONS:-}"
tools=(xvfb-run import sqlite3)
[ -z "$actions" ] || tools+=(xdotool)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ -n "$data_file" ]; then
  cp "$data_file" tillwise.db
else
  # The program creates and seeds its data file at start-up.
  QT_QPA_PLATFORM=offscreen timeout 5 "$program" >/dev/null 2>&1 || true
  [ -f tillwise.db ] || { echo "screenshot: the program did not create its data file" >&2; exit 1; }
fi
sqlite3 tillwise.db "INSERT OR REPLACE INTO settings (key, value) VALUES ('ui_theme', '$theme'), ('language', '$language');"

# The virtual screen is exactly the window's initial size; with no window
# manager the window sits at the top-left corner.
xvfb-run -a -s "-screen 0 1200x700x24" bash -c '
  "$1" & pid=$!
  sleep "$3"
  if [ -n "$4" ]; then
    # With no window manager nothing gives the window the keyboard: focus it.
    xdotool search --onlyvisible --class tillwise windowfocus --sync
    xdotool mousemove 600 350
    # shellcheck disable=SC2086
    xdotool $4
  fi
  import -window root "$2"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$program" "$output" "$settle_seconds" "$actions"
echo "$output"
