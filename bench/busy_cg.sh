#!/usr/bin/env bash
# CG + Jacobi on a 10^4- and a 10^6-unknown 2D Poisson system, with the default
# OpenMP settings (OMP_WAIT_POLICY unset) at 1 thread and at the default thread
# count, each on an otherwise idle machine and with a competing CPU-bound process
# (`yes > /dev/null`) keeping one core busy. A solve whose threads wait on one
# another across a busy core shows up here as a large "busy: default / 1 thread"
# ratio.
#
# Knobs: BUILD_DIR [build] (must hold bench/bench_cg), WORKDIR [build/peers]
# (matrices in WORKDIR/data, written with the peers' generator when missing),
# PEERS_DIR [../shared/peers], ROUNDS [3], ITERS_SMALL [500], ITERS_LARGE [50],
# DEFAULT_THREADS [nproc: the OpenMP default].
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
WORKDIR=${WORKDIR:-$ROOT/build/peers}
PEERS_DIR=${PEERS_DIR:-$ROOT/../shared/peers}
ROUNDS=${ROUNDS:-3}
ITERS_SMALL=${ITERS_SMALL:-500}
ITERS_LARGE=${ITERS_LARGE:-50}
THREADS=${DEFAULT_THREADS:-$(nproc)}
OURS=$BUILD_DIR/bench/bench_cg
[ -x "$OURS" ] || { echo "no $OURS: cmake --build $BUILD_DIR --target bench_cg" >&2; exit 1; }
mkdir -p "$WORKDIR/data"
for m in poisson2d_100 poisson2d_1000; do
  if [ ! -f "$WORKDIR/data/$m.mtx" ]; then
    size=small; [ "$m" = poisson2d_1000 ] && size=large
    /usr/bin/python3 "$PEERS_DIR/gen_matrices.py" "$WORKDIR/data" --sizes $size --only poisson2d >/dev/null
  fi
done

echo "load before: $(cut -d' ' -f1-4 /proc/loadavg) (1/5/15-min averages, running/total), $(nproc) CPUs"
YES_PID=
stop_yes() { if [ -n "$YES_PID" ]; then kill "$YES_PID" 2>/dev/null || true; wait "$YES_PID" 2>/dev/null || true; YES_PID=; fi; }
trap stop_yes EXIT
# seconds per solve (median of 3 solves in one run), OMP_WAIT_POLICY unset
one() { env -u OMP_WAIT_POLICY OMP_NUM_THREADS="$1" "$OURS" "$2" cg jacobi "$3" 1e-30 3 | cut -d, -f14; }

RES=$(mktemp)
for m in poisson2d_100 poisson2d_1000; do
  iters=$ITERS_SMALL; [ "$m" = poisson2d_1000 ] && iters=$ITERS_LARGE
  for ((r = 1; r <= ROUNDS; ++r)); do
    for busy in 0 1; do
      if [ "$busy" = 1 ]; then yes >/dev/null & YES_PID=$!; sleep 0.2; fi
      for t in 1 "$THREADS"; do echo "$m $busy $t $(one "$t" "$WORKDIR/data/$m.mtx" "$iters")" >>"$RES"; done
      stop_yes
    done
  done
done
echo "load after: $(cut -d' ' -f1-4 /proc/loadavg)"
/usr/bin/python3 - "$RES" "$THREADS" "$ITERS_SMALL" "$ITERS_LARGE" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
t = sys.argv[2]
med = {}
for m, busy, th, s in rows:
    med.setdefault((m, busy, th), []).append(float(s))
med = {k: statistics.median(v) for k, v in med.items()}
print(f"\nCG + Jacobi, seconds per solve (median over rounds), default OpenMP settings; {t} = default threads")
print(f"{'matrix':<16}{'iters':>6}{'idle 1 t':>11}{'idle ' + t + ' t':>11}{'busy 1 t':>11}{'busy ' + t + ' t':>11}"
      f"{'busy: ' + t + 't/1t':>14}{'busy/idle ' + t + 't':>14}")
for m, it in (("poisson2d_100", sys.argv[3]), ("poisson2d_1000", sys.argv[4])):
    g = lambda b, th: med.get((m, b, th), float("nan"))
    print(f"{m:<16}{it:>6}{g('0','1'):11.4f}{g('0',t):11.4f}{g('1','1'):11.4f}{g('1',t):11.4f}"
          f"{g('1',t)/g('1','1'):14.2f}{g('1',t)/g('0',t):14.2f}")
PY
rm -f "$RES"
