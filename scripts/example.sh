#!/usr/bin/env bash
# Builds the library and sparsolve only (no tests, no benchmarks, no GPU back end unless
# VEXA_CUDA says so) into BUILD_DIR (default build-example/), then solves the bundled
# example system, the 2D Poisson matrix of 30 x 30 unknowns, with CG and Jacobi.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-example}
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXASPARSE_BUILD_TESTS=OFF \
  -DVEXASPARSE_BUILD_BENCH=OFF -DVEXA_CUDA="${VEXA_CUDA:-OFF}" "$@" > /dev/null
cmake --build "$build" --target sparsolve
"$build/sparsolve" platform=host solver=cg preconditioner=jacobi A="$root/examples/poisson2d_30.mtx" b=ones
