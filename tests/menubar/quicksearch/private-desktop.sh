#!/usr/bin/env bash
# The panel's tests need a window manager on their private display.
exec "$(dirname "$0")/../../support/private-display.sh" --wm "$@"
