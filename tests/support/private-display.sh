#!/usr/bin/env bash
# Runs one test binary on an X display of its own: the clipboard, keyboard focus, key grabs
# and the keymap belong to the whole display, so tests that change them must not share it.
# With --wm a real window manager (openbox) runs there too, for tests of activation,
# stacking, desktops and moves, which are the window manager's to grant.
set -euo pipefail

wm=""
if [ "${1:-}" = "--wm" ]; then
  wm=openbox
  shift
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/dt-display.XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp -noreset 5>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
unset WAYLAND_DISPLAY

if [ -n "$wm" ]; then
  # Its own configuration folders, so no user's settings change how it behaves.
  XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    openbox --sm-disable --startup "touch $dir/wm-ready" >"$dir/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 100); do
    [ -e "$dir/wm-ready" ] && break
    sleep 0.1
  done
  if [ ! -e "$dir/wm-ready" ]; then
    echo "openbox did not start:" >&2; cat "$dir/openbox.log" >&2; exit 1
  fi
fi
"$@"
