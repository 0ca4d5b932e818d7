#!/usr/bin/env bash
# The three host cases of the speed table in one run, each measured side by side
# with the peers by compare_cg.sh (ms per iteration at fixed iteration counts,
# medians over rounds, the ratios ours / peer; at 2 threads PETSc also as 2 MPI
# processes): CG + Jacobi on the 2D Poisson 1000^2 system (with the bandwidth
# limit), BiCGSTAB + ILU0 and GMRES(20) + ILU0 on the convection-diffusion 1000^2
# system. Then busy_cg.sh: the 10^4 and 10^6 CG solves with and without a
# competing CPU-bound process.
#
# Knobs: ROUNDS [3], QUIET_WAIT [20], THREADS ["1 2"], and those of compare_cg.sh.
# Writes each case's full report to WORKDIR/results/issue_table_<case>.txt
# (WORKDIR default build/peers) and prints the tables.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORKDIR=${WORKDIR:-$ROOT/build/peers}
export WORKDIR ROUNDS=${ROUNDS:-3} QUIET_WAIT=${QUIET_WAIT:-20} THREADS=${THREADS:-"1 2"}
mkdir -p "$WORKDIR/results"
echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg) at $(date -u +%H:%M) UTC"
run_case() {
  local name=$1
  shift
  local out=$WORKDIR/results/issue_table_$name.txt
  echo
  echo "=== $name: $*"
  env "$@" bash "$ROOT/bench/compare_cg.sh" >"$out" 2>&1 || { echo "failed: see $out"; return; }
  # the table of medians and its notes
  sed -n '/^ms per iteration/,/every sample of the cell/p' "$out"
  grep -A3 "^memory bandwidth" "$out" | tail -n +3 || true
}
run_case cg_jacobi MATRIX=poisson2d_1000 SOLVER=cg PRECOND=jacobi ITERS=${ITERS_CG:-200}
run_case bicgstab_ilu0 MATRIX=convdiff2d_1000 SOLVER=bicgstab PRECOND=ilu0 ITERS=${ITERS_BICGSTAB:-100}
run_case gmres_ilu0 MATRIX=convdiff2d_1000 SOLVER=gmres PRECOND=ilu0 ITERS=${ITERS_GMRES:-200}
echo
echo "=== small and busy"
BUILD_DIR=${BUILD_DIR:-$WORKDIR/release} bash "$ROOT/bench/busy_cg.sh"
echo "machine load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
