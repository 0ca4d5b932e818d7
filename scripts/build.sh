#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/) with Ninja.
# Extra arguments go to cmake's configure step. With the CUDA toolkit present the
# GPU back end is built for one architecture, CUDA_ARCHITECTURES (default
# 75-real); a release build for every supported GPU leaves that to CMake's
# default list (CUDA_ARCHITECTURES=default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
arch=()
if [ "${CUDA_ARCHITECTURES:-75-real}" != default ]; then
  arch=(-DCMAKE_CUDA_ARCHITECTURES="${CUDA_ARCHITECTURES:-75-real}")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "${arch[@]}" "$@" > /dev/null
cmake --build "$build"
