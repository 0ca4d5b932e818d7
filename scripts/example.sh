#!/usr/bin/env bash
# Builds the library and sparsolve, then solves the bundled example system.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
"$build/sparsolve" platform=host solver=cg preconditioner=jacobi A="$root/examples/poisson2d_30.mtx" b=ones
