#!/usr/bin/env bash
# A private display with a window manager: one command for ctest to run a binary under.
exec "$(dirname "$0")/private-display.sh" --wm "$@"
