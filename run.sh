#!/usr/bin/env bash
# Installs what is missing, builds and starts DriveTovra.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build=${DT_RUN_BUILD_DIR:-build/run}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDT_BUILD_TESTS=OFF -DDT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# A first argument may name a companion program, which is started in place of DriveTovra
# with the arguments that follow.
program="$build/app/drivetovra"
name="DriveTovra program itself"
case "${1:-}" in
  drivetovra-widgets) program="$build/widget/drivetovra-widgets"; name="widget host drivetovra-widgets"; shift ;;
  menubartovra) program="$build/app/menubartovra"; name="menu-bar program menubartovra"; shift ;;
esac
if [ ! -x "$program" ]; then
  echo "Built the libraries and tools; the $name is not part of this build yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: DriveTovra is a desktop program and needs a graphical session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
exec "$program" "$@"
