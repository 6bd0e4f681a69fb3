#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and tries it the way
# a fresh machine would meet it: unpacked into an empty folder, its metadata
# validated, and the program started through the desktop entry's command with
# an empty home folder.
#
#   scripts/package-test.sh BUILD_DIR
#
# Exits 0 when every check passes; otherwise prints what failed and exits 1.
set -euo pipefail

if [ $# -ne 1 ]; then
  sed -n '2,9p' "$0" >&2
  exit 2
fi
build_dir="$(realpath "$1")"
[ -f "$build_dir/CPackConfig.cmake" ] || { echo "package-test: $build_dir is not a configured build folder" >&2; exit 2; }
for tool in cpack dpkg-deb desktop-file-validate appstreamcli sqlite3 rsvg-convert convert; do
  command -v "$tool" >/dev/null || { echo "package-test: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# ---- the package ------------------------------------------------------------
if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/tillwise_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one tillwise_*.deb, found ${#debs[@]}" >&2; exit 1; }
deb="${debs[0]}"
pass "built $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = tillwise ] || fail "package name is not tillwise"
depends="$(dpkg-deb -f "$deb" Depends)"
# Declared by hand (loaded at run time) and found by dpkg-shlibdeps (linked).
for dependency in qt6-qpa-plugins fonts-noto-color-emoji fonts-noto-cjk libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 libcsv3 libc6; do
  if grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends"; then
    pass "depends on $dependency"
  else
    fail "Depends does not name $dependency: $depends"
  fi
done

# ---- unpacked into an empty folder ------------------------------------------
root="$work/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/org.norvale.Tillwise.desktop"
metainfo="$root/usr/share/metainfo/org.norvale.Tillwise.metainfo.xml"
icon="$root/usr/share/icons/hicolor/scalable/apps/org.norvale.Tillwise.svg"
for file in usr/bin/tillwise usr/bin/tillwise-launcher; do
  if [ -x "$root/$file" ]; then pass "/$file is installed and executable"; else fail "/$file is missing or not executable"; fi
done
for file in "$desktop" "$metainfo" "$icon"; do
  if [ -f "$file" ]; then pass "${file#"$root"} is installed"; else fail "${file#"$root"} is missing"; fi
done
# Nothing outside /usr: a package must not write into the user's folders.
outside="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$outside" ] || fail "files outside /usr: $outside"

if desktop-file-validate "$desktop"; then pass "desktop entry is valid"; else fail "desktop entry is not valid"; fi
exec_command="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
[ -x "$root/usr/bin/$exec_command" ] || fail "the desktop entry starts '$exec_command', which the package does not install in /usr/bin"
[ "$icon_name.svg" = "$(basename "$icon")" ] || fail "the desktop entry names icon '$icon_name', the package installs $(basename "$icon")"
if appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1; then
  pass "AppStream metadata is valid"
else
  cat "$work/appstream.log" >&2
  fail "AppStream metadata is not valid"
fi
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" \
  || fail "the AppStream metadata does not launch $(basename "$desktop")"
# The icon must draw (with the SVG renderer desktop menus use): a broken SVG
# shows as a blank square in the menu.
if rsvg-convert -w 64 -h 64 -o "$work/icon.png" "$icon" 2>"$work/icon.log" \
   && [ "$(identify -format '%w %h' "$work/icon.png")" = "64 64" ] \
   && [ "$(convert "$work/icon.png" -alpha extract -format '%[fx:mean>0.1]' info:)" = 1 ]; then
  pass "the icon draws"
else
  cat "$work/icon.log" >&2
  fail "the icon does not draw"
fi

# ---- a menu start --------------------------------------------------------------
# Starts the desktop entry's command the way the menu does (by name, through
# PATH) from a folder the user happens to be in, and waits for the program to
# have created and set up its data file where the desktop entry promises.
start_from_menu() { # data_folder description [XDG_DATA_HOME]
  local expected="$1" what="$2" xdg="${3:-}"
  local home="$work/home-$RANDOM" elsewhere="$work/elsewhere-$RANDOM"
  mkdir -p "$home" "$elsewhere"
  expected="${expected//@HOME@/$home}"
  (
    cd "$elsewhere"
    if [ -n "$xdg" ]; then export XDG_DATA_HOME="$xdg"; else unset XDG_DATA_HOME; fi
    export HOME="$home" PATH="$root/usr/bin:$PATH" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
    exec "$exec_command"
  ) >"$work/run.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local data_file="$expected/tillwise.db" categories=""
  for _ in $(seq 1 120); do
    if [ -f "$data_file" ]; then
      categories="$(sqlite3 -cmd '.timeout 2000' "$data_file" 'SELECT count(*) FROM categories' 2>/dev/null || true)"
      [ -n "$categories" ] && [ "$categories" -gt 0 ] && break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ -n "$categories" ] && [ "$categories" -gt 0 ]; then
    pass "$what: the data file is in ${expected#"$work"/} with $categories categories"
  else
    cat "$work/run.log" >&2
    fail "$what: no data file set up in ${expected#"$work"/}"
  fi
  if kill -0 "$pid" 2>/dev/null; then
    pass "$what: the program is running"
  else
    cat "$work/run.log" >&2
    fail "$what: the program ended on its own"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local stray
  stray="$(find "$elsewhere" "$root" -name 'tillwise.db*')"
  [ -z "$stray" ] || fail "$what: data files outside the data folder: $stray"
}

start_from_menu "@HOME@/.local/share/tillwise" "menu start with XDG_DATA_HOME unset"
start_from_menu "$work/xdg/not/yet/made/tillwise" "menu start with XDG_DATA_HOME set" "$work/xdg/not/yet/made"

if [ "$failures" -ne 0 ]; then
  echo "package-test: $failures check(s) failed" >&2
  exit 1
fi
echo "package-test: every check passed"
