#!/usr/bin/env bash
# Algebraic multigrid against the peers' multigrid: time to a relative residual of
# RTOL (b = ones, x0 = 0), set-up and solve apart, iterations and operator complexity,
# on the 2D 5-point Poisson 1000^2 and the 3D 7-point Poisson 100^3, at 1 and 2 threads.
#
#   ours      bench_cg with CG + amg (its defaults), the same with the single-precision
#             hierarchy (ours-amg-sp), with W-cycles (ours-amg-w) and with classical
#             coarsening and hybrid Gauss-Seidel (ours-amg-rs), and CG + jacobi for reference
#   gamg      PETSc CG + GAMG          hypre     PETSc CG + BoomerAMG (defaults)
#   hypre-t   PETSc CG + BoomerAMG tuned (HMIS, ext+i, P_max 4, one aggressive level)
#   pyamg     PyAMG smoothed aggregation with its own CG
#   *-np2     at 2 threads only, two MPI processes of one thread each: ours on the MPI
#             platform (bench_mpi_cg, each rank's multigrid of its diagonal block), and
#             PETSc's gamg, hypre and hypre-t across the two processes
#             (bench/petsc_mpi_driver.c), PETSc's way of using two cores
#
# The programs run one after the other in a rotating order, ROUNDS rounds per thread
# count, each with the same OMP_NUM_THREADS and OPENBLAS_NUM_THREADS, under nice.
# Knobs (defaults in brackets): THREADS ["1 2"], ROUNDS [3], RTOL [1e-8],
#   MATRICES ["poisson2d_1000 poisson3d_100"], PROGRAMS ["ours-amg ours-amg-sp ours-amg-w ours-amg-rs ours-jacobi gamg hypre hypre-t pyamg ours-amg-np2 gamg-np2 hypre-np2 hypre-t-np2"],
#   PEERS_DIR [../shared/peers beside the repository], WORKDIR [build/peers],
#   BUILD_DIR [WORKDIR/release], PYTHON [first python3 that imports pyamg], CSV [WORKDIR/results/compare_amg.csv].
# Writes WORKDIR/results/compare_amg.csv and prints the table of medians.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PEERS_DIR=${PEERS_DIR:-$ROOT/../shared/peers}
WORKDIR=${WORKDIR:-$ROOT/build/peers}
THREADS=${THREADS:-"1 2"}
ROUNDS=${ROUNDS:-3}
RTOL=${RTOL:-1e-8}
MATRICES=${MATRICES:-"poisson2d_1000 poisson3d_100"}
PROGRAMS=${PROGRAMS:-"ours-amg ours-amg-sp ours-amg-w ours-amg-rs ours-jacobi gamg hypre hypre-t pyamg ours-amg-np2 gamg-np2 hypre-np2 hypre-t-np2"}

[ -f "$PEERS_DIR/gen_matrices.py" ] || { echo "peer benchmark folder not found: $PEERS_DIR (set PEERS_DIR)" >&2; exit 1; }
PEERS_DIR=$(cd "$PEERS_DIR" && pwd)
mkdir -p "$WORKDIR/build" "$WORKDIR/data" "$WORKDIR/results"
WORKDIR=$(cd "$WORKDIR" && pwd)
BUILD_DIR=${BUILD_DIR:-$WORKDIR/release}
LOG=$WORKDIR/results/compare_amg.log
CSV=${CSV:-$WORKDIR/results/compare_amg.csv}
: >"$LOG"

if [ -z "${PYTHON:-}" ]; then
  for cand in $(type -a -p python3 2>/dev/null) /usr/bin/python3; do
    if "$cand" -c 'import pyamg, scipy' >/dev/null 2>&1; then PYTHON=$cand; break; fi
  done
fi
if [ -z "${PYTHON:-}" ]; then
  echo "no python3 with pyamg: PyAMG is left out (python3 -m pip install --no-deps pyamg)" >&2
  PROGRAMS=${PROGRAMS//pyamg/}
  PYTHON=python3
fi

echo "building bench_cg and the PETSc driver (log: $LOG)"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXASPARSE_SANITIZE= \
  -DVEXASPARSE_BUILD_TESTS=OFF >>"$LOG" 2>&1 || { echo "cannot configure $BUILD_DIR (see $LOG)" >&2; exit 1; }
nice cmake --build "$BUILD_DIR" --target bench_cg >>"$LOG" 2>&1 || { echo "bench_cg did not build (see $LOG)" >&2; exit 1; }
OURS=$BUILD_DIR/bench/bench_cg
OURS_MPI=$BUILD_DIR/bench/bench_mpi_cg
PETSC_MPI=$WORKDIR/build/petsc_mpi_driver
if ! nice cmake --build "$BUILD_DIR" --target bench_mpi_cg >>"$LOG" 2>&1; then
  echo "bench_mpi_cg did not build (no MPI?): the -np2 programs are left out" >&2
  PROGRAMS=$(echo "$PROGRAMS" | tr ' ' '\n' | grep -v -e -np2 | tr '\n' ' ')
elif ! pkg-config --exists PETSc || ! mpicc -std=c99 -O3 -D_POSIX_C_SOURCE=200809L -w -I"$PEERS_DIR" \
  $(pkg-config --cflags PETSc) "$ROOT/bench/petsc_mpi_driver.c" -o "$PETSC_MPI" $(pkg-config --libs PETSc) -lm \
  >>"$LOG" 2>&1; then
  echo "the PETSc MPI driver did not build (see $LOG): gamg-np2 and hypre-np2 are left out" >&2
  PROGRAMS=$(echo "$PROGRAMS" | tr ' ' '\n' | grep -v -e gamg-np2 -e hypre-np2 -e hypre-t-np2 | tr '\n' ' ')
fi
PETSC=$WORKDIR/build/petsc_driver
if ! pkg-config --exists PETSc; then
  echo "PETSc not found by pkg-config: gamg and hypre are left out" >&2
  PROGRAMS=$(echo "$PROGRAMS" | tr ' ' '\n' | grep -v -e gamg -e hypre | tr '\n' ' ')
elif [ ! -x "$PETSC" ] && ! mpicc -std=c99 -O3 -D_POSIX_C_SOURCE=200809L -D_ISOC11_SOURCE -w $(pkg-config --cflags PETSc) \
  "$PEERS_DIR/petsc_driver.c" -o "$PETSC" $(pkg-config --libs PETSc) -lm >>"$LOG" 2>&1; then
  echo "the PETSc driver did not build (see $LOG): gamg and hypre are left out" >&2
  PROGRAMS=$(echo "$PROGRAMS" | tr ' ' '\n' | grep -v -e gamg -e hypre | tr '\n' ' ')
fi

echo "generating the matrices in $WORKDIR/data"
"$PYTHON" "$PEERS_DIR/gen_matrices.py" "$WORKDIR/data" --sizes large --only "$(echo $MATRICES | sed 's/_[0-9]*//g; s/ /,/g')" \
  >>"$LOG" 2>&1

HYPRE_TUNED=(-pc_hypre_boomeramg_strong_threshold 0.5 -pc_hypre_boomeramg_coarsen_type HMIS
  -pc_hypre_boomeramg_interp_type ext+i -pc_hypre_boomeramg_P_max 4 -pc_hypre_boomeramg_agg_nl 1)
MPIRUN=(mpirun --allow-run-as-root --oversubscribe -np 2 -x OMP_NUM_THREADS=1 -x OPENBLAS_NUM_THREADS=1)
run() { # program matrix-file (t: the thread count)
  local m=$2
  # The two-process programs take the two cores at t = 2 only.
  case $1 in *-np2) [ "$t" = 2 ] || return 0 ;; esac
  case $1 in
    ours-amg-np2) nice "${MPIRUN[@]}" "$OURS_MPI" "$m" cg amg 20000 "$RTOL" 1 ;;
    gamg-np2) nice "${MPIRUN[@]}" "$PETSC_MPI" "$m" cg gamg 20000 "$RTOL" 1 ;;
    hypre-np2) nice "${MPIRUN[@]}" "$PETSC_MPI" "$m" cg hypre 20000 "$RTOL" 1 ;;
    hypre-t-np2) nice "${MPIRUN[@]}" "$PETSC_MPI" "$m" cg hypre 20000 "$RTOL" 1 "${HYPRE_TUNED[@]}" ;;
    ours-amg) nice "$OURS" "$m" cg amg 20000 "$RTOL" 1 ;;
    ours-amg-sp) nice "$OURS" "$m" cg amg-single 20000 "$RTOL" 1 ;;
    ours-amg-w) nice "$OURS" "$m" cg amg-w 20000 "$RTOL" 1 ;;
    ours-amg-rs) nice "$OURS" "$m" cg amg-rs 20000 "$RTOL" 1 ;;
    ours-jacobi) nice "$OURS" "$m" cg jacobi 20000 "$RTOL" 1 ;;
    gamg) nice "$PETSC" "$m" cg none 20000 "$RTOL" 1 -pc_type gamg ;;
    hypre) nice "$PETSC" "$m" cg none 20000 "$RTOL" 1 -pc_type hypre ;;
    hypre-t) nice "$PETSC" "$m" cg none 20000 "$RTOL" 1 -pc_type hypre "${HYPRE_TUNED[@]}" ;;
    pyamg) nice "$PYTHON" "$PEERS_DIR/pyamg_driver.py" "$m" pyamg-sa "$RTOL" 1 ;;
  esac
}

: >"$CSV"
for t in $THREADS; do
  export OMP_NUM_THREADS=$t OPENBLAS_NUM_THREADS=$t
  for r in $(seq 1 "$ROUNDS"); do
    for mname in $MATRICES; do
      m=$WORKDIR/data/$mname.mtx
      # Rotate the order from round to round.
      set -- $PROGRAMS
      for _ in $(seq 2 "$r"); do set -- "${@:2}" "$1"; done
      for p in "$@"; do
        line=$(run "$p" "$m" 2>>"$LOG" | grep -E '^[a-zA-Z_-]+,' | tail -1) || true
        [ -n "$line" ] && echo "$p,$t,$line" | tee -a "$CSV" >&2
      done
    done
  done
done

"$PYTHON" - "$CSV" <<'PY'
import csv, statistics, sys
rows = {}
for rec in csv.reader(open(sys.argv[1])):
    prog, threads = rec[0], rec[1]
    f = rec[2:]
    key = (f[1].rsplit("/", 1)[-1].replace(".mtx", ""), threads, prog)
    rows.setdefault(key, []).append((float(f[12]), float(f[13]), int(float(f[9])), float(f[10]), f[-1]))
print(f"{'matrix':16} {'thr':>3} {'program':13} {'setup s':>8} {'solve s':>8} {'total s':>8} {'its':>5} {'relres':>9}  note")
for key in sorted(rows):
    v = rows[key]
    setup = statistics.median(x[0] for x in v)
    solve = statistics.median(x[1] for x in v)
    total = statistics.median(x[0] + x[1] for x in v)
    its = statistics.median(x[2] for x in v)
    print(f"{key[0]:16} {key[1]:>3} {key[2]:13} {setup:8.3f} {solve:8.3f} {total:8.3f} {its:5.0f} {v[-1][3]:9.2e}  "
          f"{v[-1][4][:70]}")
PY
