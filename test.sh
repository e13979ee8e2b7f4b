#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test in a
# throwaway desktop session (Xvfb, session bus, Secret Service).
# DT_SANITIZE=OFF builds without them (in build/test-plain unless DT_TEST_BUILD_DIR says
# otherwise): the suite must pass there too, as it runs faster than under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

sanitize=${DT_SANITIZE:-ON}
case "$sanitize" in
  ON) build=${DT_TEST_BUILD_DIR:-build/test} ;;
  OFF) build=${DT_TEST_BUILD_DIR:-build/test-plain} ;;
  *) echo "DT_SANITIZE is ON or OFF, not '$sanitize'" >&2; exit 2 ;;
esac
# Paths inside the clone are hashed relative to it, so another clone (CI's) reuses the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs=${DT_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDT_SANITIZE="$sanitize" -DDT_WERROR=ON \
      -DDT_BUILD_TESTS=ON -DDT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

scripts/test-env.sh ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@"
