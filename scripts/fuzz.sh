#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz into build-fuzz/ (clang with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS (default 15) from its
# seed corpus. New inputs go to a scratch folder, not into the repository; an input
# that fails is kept as build-fuzz/findings/<target>-crash-... and stops the script.
# FUZZ_TARGETS="mmio interface" picks targets; extra arguments go to every fuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-15}
read -r -a targets <<< "${FUZZ_TARGETS:-mmio sparsolve interface}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_CUDA=OFF -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVEXASPARSE_FUZZ=ON -DVEXASPARSE_BUILD_TESTS=OFF -DVEXASPARSE_BUILD_BENCH=OFF \
  > /dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# One thread of OpenMP: the fuzzers measure coverage, not speed. Sanitizer reports stop
# the fuzzer, which saves the input.
export OMP_NUM_THREADS=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$build/findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$build/findings/$t-")
  [ -f "$root/tests/fuzz/$t.dict" ] && options+=(-dict="$root/tests/fuzz/$t.dict")
  log="$build/findings/$t.log"
  if "$build/tests/fuzz/fuzz_$t" "${options[@]}" "$@" "$scratch/$t" "$root/tests/fuzz/corpus/$t" > "$log" 2>&1; then
    echo "fuzz_$t: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions in ${seconds} s, no findings"
  else
    tail -n 60 "$log"
    echo "fuzz_$t: FAILED (input and log in $build/findings/)"
    exit 1
  fi
done
