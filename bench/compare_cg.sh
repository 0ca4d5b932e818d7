#!/usr/bin/env bash
# CG time per iteration of this library against PETSc (KSPCG + PCJACOBI) and Eigen
# (ConjugateGradient + DiagonalPreconditioner) on the 2D 5-point Poisson matrix of
# 1000 x 1000 unknowns, a fixed number of iterations, measured side by side: the
# three programs run one after the other, in a rotating order, several rounds per
# thread count, each with the same OMP_NUM_THREADS and OPENBLAS_NUM_THREADS.
#
# The peers' drivers, the matrix generator and the bandwidth probe are read from the
# peer benchmark folder (default ../shared/peers beside the repository) and built,
# with the matrix, into WORKDIR (default build/peers).
#
# Knobs (defaults in brackets):
#   THREADS ["1 2"]   thread counts          ROUNDS [5]   rounds per thread count
#   ITERS [200]       CG iterations          REPS [3]     solves per program run (median)
#   PRECOND [jacobi]  jacobi | none | ilu0 | bjacobi   MATRIX [poisson2d_1000]  (or poisson2d_100,
#                     convdiff2d_1000, convdiff2d_100: the nonsymmetric convection-diffusion system)
#   MPI_NP [2]        at thread counts of 2 or more, PETSc also runs as MPI_NP processes of one thread
#                     under mpirun (its own way of using several cores: bench/petsc_mpi_driver.c, row
#                     blocks, ILU(0) as block Jacobi + ILU(0)), and so does this library on its MPI
#                     platform (bench_mpi_cg, when the build finds MPI; ILU(0) of each rank's block, the
#                     same preconditioner); 0 turns that off
#   SOLVER [cg]       any solver the peers' drivers take (bicg, bicgstab, gmres, minres); the
#                     bytes-per-iteration and bandwidth-limit figures describe CG only
#   PEERS_DIR, WORKDIR
#   BUILD_DIR [WORKDIR/release]: a Release build of this repository without sanitizers
#                     or tests, kept apart from build/ whose settings others may change
#   QUIET_WAIT [20]   seconds to wait before each run for the other processes to
#                     leave the CPUs idle (a shared machine); the run starts anyway after
#   PYTHON [first python3 that imports scipy]
# Writes WORKDIR/results/compare_cg.csv (one row per program run) and prints the
# bandwidth figures, the bytes one CG iteration moves and the table of medians.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PEERS_DIR=${PEERS_DIR:-$ROOT/../shared/peers}
WORKDIR=${WORKDIR:-$ROOT/build/peers}
THREADS=${THREADS:-"1 2"}
ROUNDS=${ROUNDS:-5}
ITERS=${ITERS:-200}
REPS=${REPS:-3}
PRECOND=${PRECOND:-jacobi}
SOLVER=${SOLVER:-cg}
MATRIX=${MATRIX:-poisson2d_1000}
QUIET_WAIT=${QUIET_WAIT:-20}
MPI_NP=${MPI_NP:-2}

[ -f "$PEERS_DIR/gen_matrices.py" ] || { echo "peer benchmark folder not found: $PEERS_DIR (set PEERS_DIR)" >&2; exit 1; }
PEERS_DIR=$(cd "$PEERS_DIR" && pwd)
mkdir -p "$WORKDIR/build" "$WORKDIR/data" "$WORKDIR/results"
WORKDIR=$(cd "$WORKDIR" && pwd)
BUILD_DIR=${BUILD_DIR:-$WORKDIR/release}
LOG=$WORKDIR/results/compare_cg.log
CSV=$WORKDIR/results/compare_cg.csv
: >"$LOG"

if [ -z "${PYTHON:-}" ]; then
  for cand in $(type -a -p python3 2>/dev/null) /usr/bin/python3; do
    if "$cand" -c 'import scipy, numpy' >/dev/null 2>&1; then PYTHON=$cand; break; fi
  done
fi
[ -n "${PYTHON:-}" ] || { echo "no python3 with scipy and numpy: install python3-scipy python3-numpy" >&2; exit 1; }

# ------------------------------------------------------------------ builds
echo "building bench_cg and the peer drivers (log: $LOG)"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXASPARSE_SANITIZE= \
  -DVEXASPARSE_BUILD_TESTS=OFF >>"$LOG" 2>&1 || { echo "cannot configure $BUILD_DIR (see $LOG)" >&2; exit 1; }
cmake --build "$BUILD_DIR" --target bench_cg >>"$LOG" 2>&1 || { echo "bench_cg did not build (see $LOG)" >&2; exit 1; }
OURS=$BUILD_DIR/bench/bench_cg
# The MPI platform's program exists where the build found MPI.
OURS_MPI=""
if cmake --build "$BUILD_DIR" --target bench_mpi_cg >>"$LOG" 2>&1; then OURS_MPI=$BUILD_DIR/bench/bench_mpi_cg; fi

CFLAGS="-O3 -march=native -D_POSIX_C_SOURCE=200809L -D_ISOC11_SOURCE"
stale() { [ ! -x "$1" ] || [ "$2" -nt "$1" ] || [ "$PEERS_DIR/mm_csr.h" -nt "$1" ]; }
B=$WORKDIR/build
if stale "$B/bw_probe" "$PEERS_DIR/bw_probe.c"; then
  gcc -std=c11 $CFLAGS -fopenmp -w "$PEERS_DIR/bw_probe.c" -o "$B/bw_probe" -lm >>"$LOG" 2>&1
fi
if stale "$B/petsc_driver" "$PEERS_DIR/petsc_driver.c"; then
  pkg-config --exists PETSc || { echo "PETSc not found: install petsc-dev" >&2; exit 1; }
  # shellcheck disable=SC2046
  mpicc -std=c99 $CFLAGS -w $(pkg-config --cflags PETSc) "$PEERS_DIR/petsc_driver.c" -o "$B/petsc_driver" \
    $(pkg-config --libs PETSc) -lm >>"$LOG" 2>&1
fi
if stale "$B/petsc_mpi_driver" "$ROOT/bench/petsc_mpi_driver.c"; then
  # shellcheck disable=SC2046
  mpicc -std=c99 $CFLAGS -w -I"$PEERS_DIR" $(pkg-config --cflags PETSc) "$ROOT/bench/petsc_mpi_driver.c" \
    -o "$B/petsc_mpi_driver" $(pkg-config --libs PETSc) -lm >>"$LOG" 2>&1
fi
if stale "$B/eigen_driver" "$PEERS_DIR/eigen_driver.cpp"; then
  pkg-config --exists eigen3 || { echo "Eigen not found: install libeigen3-dev" >&2; exit 1; }
  # shellcheck disable=SC2046
  g++ -std=c++17 $CFLAGS -fopenmp -DNDEBUG -w $(pkg-config --cflags eigen3) "$PEERS_DIR/eigen_driver.cpp" \
    -o "$B/eigen_driver" >>"$LOG" 2>&1
fi

# ------------------------------------------------------------------ matrix
case $MATRIX in
  poisson2d_1000 | convdiff2d_1000) SIZE=large ;;
  poisson2d_100 | convdiff2d_100) SIZE=small ;;
  *) echo "MATRIX must be poisson2d_1000, poisson2d_100, convdiff2d_1000 or convdiff2d_100" >&2; exit 1 ;;
esac
MTX=$WORKDIR/data/$MATRIX.mtx
"$PYTHON" "$PEERS_DIR/gen_matrices.py" "$WORKDIR/data" --sizes "$SIZE" --only "${MATRIX%_*}" >>"$LOG" 2>&1 ||
  { echo "matrix generation failed (see $LOG)" >&2; exit 1; }

# ------------------------------------------------------------------ runs
# CPUs kept busy by other processes just before a run, from /proc/stat over 0.3 s.
busy_cpus() {
  local a b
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

# Bandwidth at the start and the end of each thread pass; the report keeps the best.
BW=$WORKDIR/results/compare_cg_bw.csv
: >"$BW"
probe() {
  wait_quiet "$QUIET_WAIT" >/dev/null
  OMP_NUM_THREADS=$1 "$B/bw_probe" stream >>"$BW" 2>>"$LOG"
  OMP_NUM_THREADS=$1 "$B/bw_probe" spmv "$MTX" 51 >>"$BW" 2>>"$LOG"
}

echo "round,threads,busy_cpus_before,peer,matrix,n,nnz,solver,precond,threads_reported,maxit,rtol,iters,relres_true,relres_peer,setup_s,solve_s,s_per_iter,reps,status,note" >"$CSV"
PROGRAMS=(vexasparse petsc eigen)
MPIRUN=()
if [ "$MPI_NP" -ge 2 ] 2>/dev/null; then
  if command -v mpirun >/dev/null; then
    MPIRUN=(mpirun -np "$MPI_NP" --oversubscribe --bind-to none)
    [ "$(id -u)" = 0 ] && MPIRUN+=(--allow-run-as-root)
    PROGRAMS+=(petsc_mpi)
    [ -z "$OURS_MPI" ] || PROGRAMS+=(vexasparse_mpi)
  else
    echo "mpirun not found (install openmpi-bin): PETSc runs in one process only" >&2
  fi
fi
echo "running: threads {$THREADS} x $ROUNDS rounds x {${PROGRAMS[*]}}, $SOLVER + $PRECOND, $ITERS iterations, $REPS solves each"
for t in $THREADS; do
  probe "$t"
  for ((round = 1; round <= ROUNDS; ++round)); do
    for ((k = 0; k < ${#PROGRAMS[@]}; ++k)); do
      # rotate the order so that no program always runs first
      p=${PROGRAMS[$(((k + round) % ${#PROGRAMS[@]}))]}
      nt=$t
      case $p in
        vexasparse) cmd=("$OURS") ;;
        petsc_mpi)
          # MPI_NP processes of one thread each, in place of t threads
          [ "$t" -ge 2 ] || continue
          cmd=("${MPIRUN[@]}" "$B/petsc_mpi_driver")
          nt=1
          ;;
        vexasparse_mpi)
          [ "$t" -ge 2 ] || continue
          cmd=("${MPIRUN[@]}" "$OURS_MPI")
          nt=1
          ;;
        *) cmd=("$B/${p}_driver") ;;
      esac
      load=$(wait_quiet "$QUIET_WAIT")
      line=$(OMP_NUM_THREADS=$nt OPENBLAS_NUM_THREADS=$nt OMP_PROC_BIND=false \
        "${cmd[@]}" "$MTX" "$SOLVER" "$PRECOND" "$ITERS" 1e-30 "$REPS" 2>>"$LOG" |
        sed "s/^vexasparse-mpi,/vexasparse_mpi,/" | grep "^$p," | tail -1) || true
      [ -n "$line" ] || { echo "  $p failed at $t thread(s) (see $LOG)" >&2; continue; }
      echo "$round,$t,$load,$line" >>"$CSV"
      echo "$round,$t,$load,$line" >>"$LOG"
    done
  done
  probe "$t"
done

# ------------------------------------------------------------------ report
"$PYTHON" - "$CSV" "$BW" "$(nproc)" <<'EOF'
import csv, statistics, sys

rows = list(csv.DictReader(open(sys.argv[1])))
bw = {}
spmv = {}
for rec in csv.reader(open(sys.argv[2])):
    # best of the probes: (best, median) GB/s; for the product (best s, median s, best GB/s, median GB/s)
    if rec and rec[0] == "bw":
        key, v = (rec[1], int(rec[2])), (float(rec[5]), float(rec[6]))
        bw[key] = max(bw.get(key, v), v)
    elif rec and rec[0] == "spmv":
        key, v = int(rec[2]), (float(rec[6]), float(rec[7]), float(rec[8]), float(rec[9]))
        spmv[key] = min(spmv.get(key, v), v)
if not rows:
    sys.exit("no successful runs")
n, nnz = int(rows[0]["n"]), int(rows[0]["nnz"])
precond = rows[0]["precond"]

# Bytes one iteration must move (STREAM convention, no write-allocate traffic).
parts = [("SpMV q = A p: 12 B/entry + row pointers + p + q", 12 * nnz + 4 * (n + 1) + 16 * n)]
if precond == "jacobi":
    parts.append(("Jacobi z = D^-1 r as a diagonal CSR product", 12 * n + 4 * (n + 1) + 16 * n))
else:
    parts.append(("no preconditioner: z = copy of r", 16 * n))
parts += [("2 dots (r.z, p.q)", 2 * 16 * n), ("2 axpy (x, r)", 2 * 24 * n), ("1 xpay (p)", 24 * n),
          ("1 norm (convergence test)", 8 * n)]
total = sum(b for _, b in parts)
print(f"\nmatrix {rows[0]['matrix']}: n = {n}, nnz = {nnz}; CG + {precond}, stagnation test off")
print("bytes per CG iteration of this library:")
for name, b in parts:
    print(f"  {name:<50} {b / 1e6:8.1f} MB")
print(f"  {'total':<50} {total / 1e6:8.1f} MB   (the stagnation test, when on, adds two norms: {16 * n / 1e6:.1f} MB)")

threads = sorted({int(r["threads"]) for r in rows})
print("\nmemory bandwidth (bw_probe, GB/s best / median; the better of the probes at the start and end of"
      " each thread pass) and the bandwidth-bound time per iteration (bytes / best triad):")
print(f"  {'threads':>7} {'triad':>15} {'dot':>15} {'plain CSR SpMV':>22} {'limit ms/iter':>14}")
limit = {}
for t in threads:
    tri = bw.get(("triad", t))
    dot = bw.get(("dot", t))
    sp = spmv.get(t)
    limit[t] = total / (tri[0] * 1e9) * 1e3 if tri else float("nan")
    fmt = lambda v: f"{v[0]:6.1f} / {v[1]:5.1f}" if v else "-"
    sps = f"{sp[1] * 1e3:5.2f} ms {sp[3]:5.1f} GB/s" if sp else "-"
    print(f"  {t:>7} {fmt(tri):>15} {fmt(dot):>15} {sps:>22} {limit[t]:>14.2f}")
print("  (the probe's arrays are 512 MiB each; a working set of ~120 MB can be partly served by a large"
      " last-level cache, so a ratio to this limit below 1 is possible)")

def contended(r):
    try:
        return float(r["busy_cpus_before"]) + int(r["threads"]) > int(sys.argv[3]) + 0.5
    except ValueError:
        return False

peers = ["vexasparse", "petsc", "eigen", "petsc_mpi", "vexasparse_mpi"]
print(f"\nms per iteration, median over rounds (each sample = median of {rows[0]['reps']} solves);"
      " samples taken while other processes kept a CPU busy are left out when clean ones exist")
head = (f"  {'threads':>7}" + "".join(f" {p:>11}" for p in peers)
        + f" {'ours/petsc':>11} {'ours/eigen':>11} {'ours/pmpi':>11} {'ompi/pmpi':>11} {'ours/limit':>11}")
print(head)
med = {}
for t in threads:
    cells = []
    for p in peers:
        sel = [r for r in rows if r["peer"] == p and int(r["threads"]) == t]
        clean = [r for r in sel if not contended(r)]
        use = clean or sel
        if use:
            med[(p, t)] = statistics.median(float(r["s_per_iter"]) * 1e3 for r in use)
            mark = "" if clean else "*"
            cells.append(f"{med[(p, t)]:10.2f}{mark or ' '}")
        else:
            cells.append(f"{'-':>11}")
    ratio = lambda a, b: f"{med[(a, t)] / med[(b, t)]:11.2f}" if (a, t) in med and (b, t) in med else f"{'-':>11}"
    lim = f"{med[('vexasparse', t)] / limit[t]:11.2f}" if ("vexasparse", t) in med else f"{'-':>11}"
    print(f"  {t:>7}" + " ".join(cells) + " " + ratio("vexasparse", "petsc") + " " + ratio("vexasparse", "eigen")
          + " " + ratio("vexasparse", "petsc_mpi") + " " + ratio("vexasparse_mpi", "petsc_mpi") + " " + lim)
print("  (* = every sample of the cell was contended; petsc_mpi and vexasparse_mpi (ompi) = PETSc and this"
      " library as that many MPI processes of one thread; the limit describes CG + Jacobi only)")

print("\nspread (min .. max ms/iter over rounds) and true relative residual of the last sample:")
for t in threads:
    for p in peers:
        sel = [r for r in rows if r["peer"] == p and int(r["threads"]) == t]
        if sel:
            v = [float(r["s_per_iter"]) * 1e3 for r in sel]
            print(f"  {t} thr {p:<11} {min(v):6.2f} .. {max(v):6.2f}  ({len(v)} samples, "
                  f"{sum(contended(r) for r in sel)} contended)  iters {sel[-1]['iters']}  relres_true {sel[-1]['relres_true']}")
EOF
