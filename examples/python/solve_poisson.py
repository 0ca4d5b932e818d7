#!/usr/bin/env python3
"""Solving a 2-D Poisson problem with the vexasparse Python package.

    pip install ./python
    python examples/python/solve_poisson.py [grid size, default 200]
"""
import sys

import numpy as np
import scipy.sparse as sp

import vexasparse
from vexasparse.linalg import cg


def poisson2d(m: int) -> sp.csr_array:
    t = sp.diags_array([-np.ones(m - 1), 2 * np.ones(m), -np.ones(m - 1)], offsets=[-1, 0, 1])
    return sp.csr_array(sp.kronsum(t, t))


def main() -> None:
    m = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    A = poisson2d(m)
    b = np.ones(A.shape[0])

    # 1. One call, with everything the library reports.
    x, info = vexasparse.solve(A, b, solver="cg", preconditioner="jacobi", rtol=1e-8)
    print(info.status_text)
    print(f"  flag {info.flag.name}: {info.flag_text}")
    print(f"  recomputed ||b - Ax|| / ||b|| = {info.true_relative_residual:.3e}, "
          f"solver {info.solver_time * 1e3:.1f} ms")

    # 2. A drop-in for scipy.sparse.linalg.cg (SciPy's signature and return convention).
    x2, code = cg(A, b, rtol=1e-8, M="jacobi")
    print(f"linalg.cg: info {code}, max |x - x2| = {np.abs(x - x2).max():.2e}")

    # 3. One matrix, many right-hand sides: ILU(0) is generated once.
    solver = vexasparse.Solver(A, solver="bicgstab", preconditioner="ilu0")
    for k in range(3):
        xk, info = solver.solve(np.sin((k + 1) * np.arange(A.shape[0])), rtol=1e-8)
        print(f"rhs {k}: {info.iterations} iterations, preconditioner time {info.preconditioner_time * 1e3:.2f} ms")

    # 4. Single precision in, single precision out; progress through a callback.
    def progress(iteration: int, relres: float, xk: np.ndarray) -> bool:
        if iteration % 50 == 0:
            print(f"  iteration {iteration}: relative residual {relres:.2e}")
        return False  # True would stop the solve

    x32, info = vexasparse.solve(A.astype(np.float32), b.astype(np.float32), "cg", "jacobi", rtol=1e-5,
                                 callback=progress)
    print(f"float32: x is {x32.dtype}, {info.status_text}")


if __name__ == "__main__":
    main()
