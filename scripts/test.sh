#!/usr/bin/env bash
# Builds everything and runs the whole test suite: by default three jobs, one after
# the other, each in a build folder of its own.
#   normal     the format check (scripts/check-format.sh), then the whole suite, Release,
#              in build/, with the real GPU back end when the CUDA toolkit is installed
#              (the GPU tests skip without a device)
#   sanitizer  the whole suite under AddressSanitizer, UndefinedBehaviorSanitizer and
#              LeakSanitizer (any report fails the test), Debug, in build-asan/, on the
#              simulated GPU device, so the GPU back end's tests run too; then a short
#              run of every fuzz target (scripts/fuzz.sh, clang, build-fuzz/)
#   thread     the handle and worker concurrency tests (ctest label "concurrency") under
#              ThreadSanitizer, Debug, in build-tsan/
# The normal and sanitizer builds treat warnings as errors (VEXASPARSE_WERROR=ON).
# JOBS="normal thread" picks jobs; FAST=1 runs only the normal job and SANITIZE=1 only
# the sanitizer job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${FAST:-0}" = 1 ]; then
  jobs=${JOBS:-normal}
elif [ "${SANITIZE:-0}" = 1 ]; then
  jobs=${JOBS:-sanitizer}
else
  jobs=${JOBS:-normal sanitizer thread}
fi
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}
# ctest runs tests side by side: threads that sleep instead of spinning at the end
# of a parallel region keep oversubscribed cores from stalling each other.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}

run_ctest() {
  local build=$1
  shift
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 "$@"
}

for job in $jobs; do
  echo "=== $job ==="
  case $job in
    normal)
      # Where the CUDA toolkit is installed its back end must build: ON, not AUTO.
      gpu=()
      if command -v nvcc > /dev/null || [ -x /usr/local/cuda/bin/nvcc ]; then gpu=(-DVEXA_CUDA=ON); fi
      BUILD_DIR=$root/build bash "$root/scripts/build.sh" -DVEXASPARSE_WERROR=ON "${gpu[@]}"
      bash "$root/scripts/check-format.sh"
      run_ctest "$root/build"
      BUILD_DIR=$root/build bash "$root/scripts/test-python.sh"
      ;;
    sanitizer)
      BUILD_DIR=$root/build-asan BUILD_TYPE=Debug bash "$root/scripts/build.sh" \
        -DVEXASPARSE_SANITIZE=address,undefined -DVEXASPARSE_BUILD_BENCH=OFF -DVEXA_CUDA=SIM \
        -DVEXASPARSE_WERROR=ON
      ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_ctest "$root/build-asan"
      FUZZ_SECONDS=${FUZZ_SECONDS:-15} bash "$root/scripts/fuzz.sh"
      ;;
    thread)
      bash "$root/scripts/install-deps.sh"
      cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXASPARSE_SANITIZE=thread \
        -DVEXASPARSE_BUILD_BENCH=OFF -DVEXA_CUDA=SIM > /dev/null
      cmake --build "$root/build-tsan" --target concurrency_tests
      # One OpenMP thread: the OpenMP runtime is not built for ThreadSanitizer, and the
      # threads under test are the handles' own.
      OMP_NUM_THREADS=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        run_ctest "$root/build-tsan" -L concurrency
      ;;
    *)
      echo "unknown job: $job" >&2
      exit 2
      ;;
  esac
done
