#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test in a
# throwaway desktop session (Xvfb, session bus, Secret Service).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build=${DT_TEST_BUILD_DIR:-build/test}
# Paths inside the clone are hashed relative to it, so another clone (CI's) reuses the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs=${DT_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDT_SANITIZE=ON -DDT_WERROR=ON \
      -DDT_BUILD_TESTS=ON -DDT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

scripts/test-env.sh ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@"
