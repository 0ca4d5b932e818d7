#!/usr/bin/env python3
"""CG + Jacobi through the Python package against the C benchmark, and against SciPy.

usage: python bench/python_cg.py [--grid 1000] [--iters 200] [--rounds 3] [--threads 1 2]
                                 [--bench-cg build/bench/bench_cg] [--data build/peers/data]

1. Per iteration: bench_cg (C, the matrix from a Matrix Market file) and the same solve
   through vexasparse.Solver, alternating, ROUNDS times each, at every thread count.
   Python figures: the library's solver time per iteration (the C benchmark's measure)
   and the wall clock of the whole Python call (preparation, Jacobi, the solve, the
   recomputed residual) per iteration, against the C benchmark's setup + solve.
2. Peak memory of a solve on CSR float64/int32 input (no copy of A) and, for contrast,
   on CSC input (converted to CSR inside the library).
3. End to end: vexasparse.linalg.cg against scipy.sparse.linalg.cg, same tolerance and
   the same number of iterations, with and without Jacobi.
Each measurement runs in a child process with OMP_NUM_THREADS and OPENBLAS_NUM_THREADS set.
The 2D Poisson matrix comes from the peers' generator (../shared/peers/gen_matrices.py).
"""
from __future__ import annotations

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
# The peers' folder: PEERS_DIR, else shared/peers beside the repository (or one level up, for work trees).
PEERS = next((p for p in [pathlib.Path(os.environ.get("PEERS_DIR", "/nonexistent")), ROOT.parent / "shared" / "peers",
              ROOT.parent.parent / "shared" / "peers"] if (p / "gen_matrices.py").exists()), ROOT.parent / "shared")


def child_env(threads: int) -> dict:
    env = dict(os.environ)
    env.update(OMP_NUM_THREADS=str(threads), OPENBLAS_NUM_THREADS=str(threads), OMP_WAIT_POLICY="passive")
    return env


def run_child(mode: str, args, threads: int) -> dict:
    out = subprocess.run([sys.executable, __file__, "--child", mode, "--grid", str(args.grid), "--iters",
                          str(args.iters), "--data", str(args.data)], env=child_env(threads), check=True, capture_output=True, text=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def run_c(args, matrix: pathlib.Path, threads: int) -> dict:
    out = subprocess.run([str(args.bench_cg), str(matrix), "cg", "jacobi", str(args.iters), "1e-30", "1"],
                         env=child_env(threads), check=True, capture_output=True, text=True)
    f = out.stdout.strip().splitlines()[-1].split(",")
    iters, setup, solve = int(f[9]), float(f[12]), float(f[13])
    return {"iters": iters, "solve": solve, "setup": setup, "relres": float(f[10])}


# ---- children -------------------------------------------------------------------------

def status_mb(key: str) -> float:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


def poisson(grid: int, data: pathlib.Path):
    """The matrix of the peers' generator (the same as the file bench_cg reads), kept as .npz:
    loading it peaks at its own size, so that the memory figures show the solve."""
    import scipy.sparse as sp
    cache = data / f"poisson2d_{grid}.npz"
    if not cache.exists():
        sys.path.insert(0, str(PEERS))
        import gen_matrices  # noqa: E402
        data.mkdir(parents=True, exist_ok=True)
        sp.save_npz(cache, sp.csr_matrix(gen_matrices.poisson2d(grid)).astype("float64"))
    return sp.csr_array(sp.load_npz(cache))


def child(mode: str, grid: int, iters: int, data: pathlib.Path) -> dict:
    import time

    import numpy as np
    import scipy.sparse.linalg as sla

    import vexasparse
    import vexasparse.linalg as vla

    A = poisson(grid, data)
    A.indices = A.indices.astype(np.int32)
    A.indptr = A.indptr.astype(np.int32)
    b = np.ones(A.shape[0])
    if mode == "solver":
        t = time.perf_counter()
        s = vexasparse.Solver(A, "cg", "jacobi", stagnation_check=False, divergence_tolerance=float("inf"))
        x, info = s.solve(b, rtol=1e-30, atol=1e-300, maxiter=iters)
        wall = time.perf_counter() - t
        return {"iters": info.iterations, "solve": info.solver_time, "setup": info.overhead_time +
                info.preconditioner_time, "wall": wall, "relres": info.true_relative_residual}
    if mode in ("memory-csr", "memory-csc"):
        M = A if mode == "memory-csr" else A.tocsc()
        matrix_mb = (M.data.nbytes + M.indices.nbytes + M.indptr.nbytes) / 2**20
        del A
        # Reset the peak (VmHWM) so that it covers the solve only.
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        before = status_mb("VmRSS")
        x, info = vexasparse.solve(M, b, "cg", "jacobi", rtol=1e-30, atol=1e-300, maxiter=iters,
                                   stagnation_check=False)
        after = status_mb("VmHWM")
        return {"matrix_mb": matrix_mb, "peak_before_mb": before, "peak_after_mb": after,
                "vector_mb": b.size * 8 / 2**20}
    # linalg against scipy: a tolerance no method reaches, so both run exactly `iters` iterations.
    which, pc = mode.split("-")
    M = None
    if pc == "jacobi":
        M = "jacobi" if which == "vexa" else sla.aslinearoperator(
            __import__("scipy.sparse", fromlist=["diags_array"]).diags_array(1.0 / A.diagonal()).tocsr())
    fn = vla.cg if which == "vexa" else sla.cg
    t = time.perf_counter()
    x, info = fn(A, b, rtol=1e-30, maxiter=iters, M=M)
    wall = time.perf_counter() - t
    relres = float(np.linalg.norm(b - A @ x) / np.linalg.norm(b))
    return {"wall": wall, "info": int(info), "relres": relres}


# ---- parent ---------------------------------------------------------------------------

def main() -> None:
    p = argparse.ArgumentParser()
    p.add_argument("--grid", type=int, default=1000)
    p.add_argument("--iters", type=int, default=200)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--threads", type=int, nargs="+", default=[1, 2])
    p.add_argument("--bench-cg", type=pathlib.Path, default=ROOT / "build" / "bench" / "bench_cg")
    p.add_argument("--data", type=pathlib.Path, default=ROOT / "build" / "peers" / "data")
    p.add_argument("--child")
    args = p.parse_args()
    if args.child:
        print(json.dumps(child(args.child, args.grid, args.iters, args.data)))
        return

    matrix = args.data / f"poisson2d_{args.grid}.mtx"
    if not matrix.exists():
        args.data.mkdir(parents=True, exist_ok=True)
        size = "large" if args.grid == 1000 else "small"
        subprocess.run([sys.executable, str(PEERS / "gen_matrices.py"), str(args.data), "--sizes", size,
                        "--only", "poisson2d"], check=True)
    poisson(args.grid, args.data)
    ms = lambda v: f"{1e3 * v:8.3f}"  # noqa: E731
    print(f"# 2D Poisson {args.grid}^2, CG + Jacobi, {args.iters} iterations, {args.rounds} rounds, medians")
    print("threads | C solve ms/it | Py solve ms/it | ratio | C setup+solve ms/it | Py whole call ms/it | ratio")
    for t in args.threads:
        c, py = [], []
        for _ in range(args.rounds):
            c.append(run_c(args, matrix, t))
            py.append(run_child("solver", args, t))
        cs = statistics.median(r["solve"] / r["iters"] for r in c)
        ps = statistics.median(r["solve"] / r["iters"] for r in py)
        ct = statistics.median((r["solve"] + r["setup"]) / r["iters"] for r in c)
        pt = statistics.median(r["wall"] / r["iters"] for r in py)
        print(f"{t:7d} | {ms(cs)} | {ms(ps)} | {ps / cs:5.3f} | {ms(ct)} | {ms(pt)} | {pt / ct:5.3f}"
              f"   (relres C {c[0]['relres']:.6g}, Py {py[0]['relres']:.6g})")

    print("\n# peak resident memory of one solve (MB)")
    for mode in ("memory-csr", "memory-csc"):
        r = run_child(mode, args, 1)
        print(f"{mode[7:]}: matrix {r['matrix_mb']:.1f}, resident before the solve {r['peak_before_mb']:.1f}, "
              f"peak during it {r['peak_after_mb']:.1f}, growth {r['peak_after_mb'] - r['peak_before_mb']:.1f} "
              f"(one vector = {r['vector_mb']:.1f})")

    print("\n# end to end: vexasparse.linalg.cg vs scipy.sparse.linalg.cg, same rtol, "
          f"{args.iters} iterations (wall s, median)")
    print("threads | M      | vexasparse | scipy  | speed-up | relres vexasparse / scipy")
    for t in args.threads:
        for pc in ("none", "jacobi"):
            v, s = [], []
            for _ in range(args.rounds):
                v.append(run_child(f"vexa-{pc}", args, t))
                s.append(run_child(f"scipy-{pc}", args, t))
            vw = statistics.median(r["wall"] for r in v)
            sw = statistics.median(r["wall"] for r in s)
            print(f"{t:7d} | {pc:6s} | {vw:10.3f} | {sw:6.3f} | {sw / vw:8.2f} | "
                  f"{v[0]['relres']:.6g} / {s[0]['relres']:.6g}")


if __name__ == "__main__":
    main()
