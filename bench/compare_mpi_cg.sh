#!/usr/bin/env bash
# CG + Jacobi time per iteration on the MPI platform at one and two ranks (one thread
# per rank) against PETSc's CG + Jacobi at two ranks under mpirun, on the 2D 5-point
# Poisson matrix of 1000 x 1000 unknowns, a fixed number of iterations, measured side
# by side: the three runs follow each other in a rotating order, ROUNDS times.
#
# Reads the peer benchmark folder (default ../shared/peers beside the repository) for
# the matrix generator and the Matrix Market reader of the PETSc program; builds into
# WORKDIR (default build/peers).
#
# Knobs: ROUNDS [5]  ITERS [200]  REPS [3]  MATRIX [poisson2d_1000] (or poisson2d_100)
#        QUIET_WAIT [20]: seconds to wait before each run for the other processes to leave
#        the CPUs idle (a shared machine); the run starts anyway after, and the CPUs they
#        kept busy are recorded with it
#        PEERS_DIR, WORKDIR, BUILD_DIR [WORKDIR/release-mpi], PYTHON
#        OURS: a bench_mpi_cg already built (Release, with MPI) instead of building one
# Needs: libopenmpi-dev openmpi-bin petsc-dev python3-scipy python3-numpy.
# Writes WORKDIR/results/compare_mpi_cg.csv and prints the medians and their ratios.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PEERS_DIR=${PEERS_DIR:-$ROOT/../shared/peers}
WORKDIR=${WORKDIR:-$ROOT/build/peers}
ROUNDS=${ROUNDS:-5}
ITERS=${ITERS:-200}
REPS=${REPS:-3}
MATRIX=${MATRIX:-poisson2d_1000}
QUIET_WAIT=${QUIET_WAIT:-20}
[ -f "$PEERS_DIR/gen_matrices.py" ] || { echo "peer benchmark folder not found: $PEERS_DIR (set PEERS_DIR)" >&2; exit 1; }
PEERS_DIR=$(cd "$PEERS_DIR" && pwd)
mkdir -p "$WORKDIR/build" "$WORKDIR/data" "$WORKDIR/results"
WORKDIR=$(cd "$WORKDIR" && pwd)
BUILD_DIR=${BUILD_DIR:-$WORKDIR/release-mpi}
LOG=$WORKDIR/results/compare_mpi_cg.log
CSV=$WORKDIR/results/compare_mpi_cg.csv
: >"$LOG"
if [ -z "${PYTHON:-}" ]; then
  for cand in $(type -a -p python3 2>/dev/null) /usr/bin/python3; do
    if "$cand" -c 'import scipy, numpy' >/dev/null 2>&1; then PYTHON=$cand; break; fi
  done
fi
[ -n "${PYTHON:-}" ] || { echo "no python3 with scipy and numpy: install python3-scipy python3-numpy" >&2; exit 1; }

echo "building bench_mpi_cg and petsc_mpi_cg (log: $LOG)"
if [ -z "${OURS:-}" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXASPARSE_SANITIZE= \
    -DVEXASPARSE_BUILD_TESTS=OFF -DVEXASPARSE_MPI=ON >>"$LOG" 2>&1 || { echo "cannot configure $BUILD_DIR" >&2; exit 1; }
  cmake --build "$BUILD_DIR" --target bench_mpi_cg >>"$LOG" 2>&1 || { echo "bench_mpi_cg did not build" >&2; exit 1; }
  OURS=$BUILD_DIR/bench/bench_mpi_cg
fi
PETSC=$WORKDIR/build/petsc_mpi_cg
pkg-config --exists PETSc || { echo "PETSc not found: install petsc-dev" >&2; exit 1; }
# shellcheck disable=SC2046
mpicc -std=c99 -O3 -march=native -D_POSIX_C_SOURCE=200809L -w -I"$PEERS_DIR" $(pkg-config --cflags PETSc) \
  "$ROOT/bench/petsc_mpi_cg.c" -o "$PETSC" $(pkg-config --libs PETSc) -lm >>"$LOG" 2>&1 ||
  { echo "petsc_mpi_cg did not build (see $LOG)" >&2; exit 1; }

case $MATRIX in
  poisson2d_1000) SIZE=large ;;
  poisson2d_100) SIZE=small ;;
  *) echo "MATRIX must be poisson2d_1000 or poisson2d_100" >&2; exit 1 ;;
esac
MTX=$WORKDIR/data/$MATRIX.mtx
[ -f "$MTX" ] || "$PYTHON" "$PEERS_DIR/gen_matrices.py" "$WORKDIR/data" --sizes "$SIZE" --only poisson2d >>"$LOG" 2>&1 ||
  { echo "matrix generation failed (see $LOG)" >&2; exit 1; }

# CPUs kept busy by other processes just before a run, from /proc/stat over 0.3 s.
busy_cpus() {
  local u1 n1 s1 i1 w1 q1 sq1 st1 u2 n2 s2 i2 w2 q2 sq2 st2
  read -r _ u1 n1 s1 i1 w1 q1 sq1 st1 _ </proc/stat
  sleep 0.3
  read -r _ u2 n2 s2 i2 w2 q2 sq2 st2 _ </proc/stat
  awk -v t1=$((u1 + n1 + s1 + i1 + w1 + q1 + sq1 + st1)) -v t2=$((u2 + n2 + s2 + i2 + w2 + q2 + sq2 + st2)) \
    -v i1=$((i1 + w1)) -v i2=$((i2 + w2)) -v nc="$(nproc)" \
    'BEGIN { d = t2 - t1; if (d <= 0) { print "nan"; exit } printf "%.2f", nc * (1 - (i2 - i1) / d) }'
}
# Waits up to $1 seconds for fewer than 0.5 CPUs kept busy by others; prints the last sample.
wait_quiet() {
  local end=$(($(date +%s) + $1)) b
  while :; do
    b=$(busy_cpus)
    if awk -v b="$b" 'BEGIN { exit !(b < 0.5) }' || [ "$(date +%s)" -ge "$end" ]; then
      echo "$b"
      return
    fi
    sleep 1
  done
}

export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
MPIRUN=(mpirun --allow-run-as-root --oversubscribe --bind-to core)
run() { # label np command...
  local label=$1 np=$2
  shift 2
  local line busy
  busy=$(wait_quiet "$QUIET_WAIT")
  line=$(nice "${MPIRUN[@]}" -np "$np" "$@" 2>>"$LOG" | tail -1)
  echo "$label,$busy,$line" >>"$CSV"
  echo "  $label: $(echo "$line" | cut -d, -f10,11,15) (busy CPUs before: $busy)"
}
echo "label,busy_cpus_before,peer,matrix,n,nnz,solver,precond,threads,maxit,rtol,iters,relres_true,relres_peer,setup_s,solve_s,s_per_iter,reps,status,note" >"$CSV"
for round in $(seq 1 "$ROUNDS"); do
  echo "round $round (iterations, true residual, s per iteration)"
  order=("ours1" "ours2" "petsc2")
  for k in 0 1 2; do
    case ${order[$(((k + round) % 3))]} in
      ours1) run ours_np1 1 "$OURS" "$MTX" cg jacobi "$ITERS" 1e-30 "$REPS" ;;
      ours2) run ours_np2 2 "$OURS" "$MTX" cg jacobi "$ITERS" 1e-30 "$REPS" ;;
      petsc2) run petsc_np2 2 "$PETSC" "$MTX" "$ITERS" 1e-30 "$REPS" ;;
    esac
  done
done

"$PYTHON" - "$CSV" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1])))
ms = {}
for r in rows:
    ms.setdefault(r["label"], []).append(1e3 * float(r["s_per_iter"]))
med = {k: statistics.median(v) for k, v in ms.items()}
print("\nms per iteration, median of %d rounds (min..max):" % len(ms["ours_np1"]))
for k in ("ours_np1", "ours_np2", "petsc_np2"):
    print("  %-10s %7.3f  (%.3f..%.3f)" % (k, med[k], min(ms[k]), max(ms[k])))
print("ours np=2 / ours np=1:  %.2f  (goal <= 0.6)" % (med["ours_np2"] / med["ours_np1"]))
print("ours np=2 / PETSc np=2: %.2f  (goal <= 1)" % (med["ours_np2"] / med["petsc_np2"]))
res = {r["label"]: r["relres_true"] for r in rows}
print("true relative residuals:", res)
PY
