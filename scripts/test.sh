#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR=${BUILD_DIR:-$root/build-asan} BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  bash "$root/scripts/build.sh" -DVEXASPARSE_SANITIZE=address,undefined -DVEXASPARSE_BUILD_BENCH=OFF
else
  bash "$root/scripts/build.sh"
fi
build=${BUILD_DIR:-$root/build}
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
