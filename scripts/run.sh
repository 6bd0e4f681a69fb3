#!/usr/bin/env bash
# Starts Tillwise in the current directory (its data file "tillwise.db" lives there).
set -euo pipefail
program="$1"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "tillwise: no display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Start it on a desktop, or under a virtual display:  xvfb-run -a $program" >&2
  exit 2
fi
exec "$program"
