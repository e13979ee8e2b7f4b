#!/usr/bin/env bash
# Runs a command inside a throwaway desktop session: its own HOME and XDG folders,
# an Xvfb display, a private session bus and an unlocked gnome-keyring (Secret Service).
# Nothing of the user's own session is touched.
set -euo pipefail

root=$(mktemp -d "${TMPDIR:-/tmp}/dt-session.XXXXXX")
chmod 700 "$root"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

export HOME="$root/home"
export XDG_RUNTIME_DIR="$root/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# A free display number, chosen by Xvfb itself. -noreset: by default the server resets
# whenever its last client leaves, and a test connecting during that reset is refused.
Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp -noreset 5>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$root/display" ] && break
  sleep 0.1
done
if [ ! -s "$root/display" ]; then
  echo "Xvfb did not start:" >&2; cat "$root/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$root/display")"

export QTWEBENGINE_DISABLE_SANDBOX=1
# No OpenGL in the test windows: on some machines Mesa's GL stack under Xvfb leaves a block
# that LeakSanitizer reports in every process that loads it, even one that only lists its
# tests. Nothing here needs GL; the web engine composites in software without it.
export QT_XCB_GL_INTEGRATION=none
# handle_abort: a process that aborts (a failed check, a pure virtual call) prints its stack.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:handle_abort=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Not exec: the trap above must still stop Xvfb and remove the session folder.
dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf %s PASS | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
  exec "$@"
' dt-session "$@"
