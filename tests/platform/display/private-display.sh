#!/usr/bin/env bash
# Runs one test binary on an X display of its own: key grabs and the keymap belong to the
# whole display, so tests that take or change them must not share it with other tests.
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/dt-display.XXXXXX")
Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp 5>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
unset WAYLAND_DISPLAY
"$@"
