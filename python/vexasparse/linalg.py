"""Drop-in replacements for ``scipy.sparse.linalg.cg``, ``bicg``, ``bicgstab``, ``gmres`` and ``minres``.

Same signatures and return convention as SciPy: ``x, info`` with ``info == 0``
converged, ``info > 0`` not converged (the number of iterations done) and
``info < 0`` breakdown; illegal input raises (``ValueError`` or a
:class:`vexasparse.VexaSparseError` subclass). The tolerance is SciPy's:
‖b − A·x‖ ≤ max(rtol·‖b‖, atol), also when x0 is given. x comes back in the working
dtype (float32 in, float32 out) and x0 is never modified.

``M`` approximates A⁻¹ as in SciPy (a LinearOperator, a sparse or dense matrix)
or names one of the library's preconditioners ("jacobi", "ilu0", …), which are
then generated from A.

Differences from SciPy, by design of the underlying methods:

- ``gmres`` counts ``maxiter`` in restart cycles (SciPy's default since 1.12) and
  calls a ``callback_type='pr_norm'`` or ``'legacy'`` callback once per restart
  cycle with the residual norm relative to ‖b‖ at the end of the cycle, not after
  every inner step as SciPy does. With ``'legacy'``, ``maxiter`` counts inner steps
  as in SciPy and is rounded up to whole cycles. With a preconditioner the library's
  GMRES tests the left-preconditioned residual ‖M⁻¹(b − A·x)‖.
- ``minres`` stops on the true residual ‖b − A·x‖ (kept by a recurrence), not on
  SciPy's estimates; ``show`` and ``check`` are accepted and ignored.
- A breakdown whose returned x already meets the tolerance (e.g. the Krylov space
  is exhausted at the exact solution) is reported as converged (0).
"""
from __future__ import annotations

from typing import Any, Callable, Optional, Tuple

import numpy as np
import scipy.sparse as sp
from scipy.sparse.linalg import LinearOperator, aslinearoperator

from ._input import matrix_dtype, square_size, vector, working_dtype
from ._solver import PRECONDITIONERS, Flag, Solver

__all__ = ["cg", "bicg", "bicgstab", "gmres", "minres"]

_TINY = 5e-324  # the library needs positive tolerances


def _run(method: str, A: Any, b: Any, x0: Any, rtol: float, atol: float, maxiter: Optional[int], M: Any,
         callback: Optional[Callable], callback_kind: str, default_maxiter: int, **options: Any
         ) -> Tuple[np.ndarray, int]:
    if isinstance(A, LinearOperator):
        n = square_size(A.shape)
    else:
        n = square_size(A.shape if sp.issparse(A) else np.shape(A))
    b_arr = np.asarray(b)
    dtype = working_dtype(matrix_dtype(A), b_arr.dtype)
    bb = vector(b_arr, n, dtype, "b")
    xx = None if x0 is None else vector(x0, n, dtype, "x0")
    if rtol < 0 or atol < 0 or not np.isfinite(rtol) or not np.isfinite(atol):
        raise ValueError("rtol and atol must be finite and not negative")
    maxiter = default_maxiter if maxiter is None else int(maxiter)
    bnorm = float(np.linalg.norm(bb))
    if bnorm == 0.0:
        return np.zeros(n, dtype=dtype), 0
    # SciPy stops at ||r|| <= max(rtol * ||b||, atol): an absolute test for the library,
    # whose relative test is against the first residual.
    tol = max(rtol * bnorm, atol, _TINY)
    if isinstance(M, str):
        if M not in PRECONDITIONERS:
            raise ValueError(f"unknown preconditioner {M!r}; choose one of {', '.join(PRECONDITIONERS)}")
        pc: Any = M
    else:
        pc = "none" if M is None else M
    solver = Solver(A, solver=method, preconditioner=pc, dtype=dtype, divergence_tolerance=np.inf,
                    stagnation_check=False, **options)

    monitor = None
    if callback is not None:
        if callback_kind == "x":
            def on_iterate(it: int, rr: float, xk: np.ndarray) -> bool:
                if it > 0:
                    callback(xk)
                return False
            monitor = (on_iterate, True)
        else:
            r0 = float(np.linalg.norm(bb - solver._operand.matvec(xx))) if xx is not None else bnorm

            def on_residual(it: int, rr: float) -> bool:
                if it > 0:
                    callback(rr * r0 / bnorm)
                return False
            monitor = (on_residual, False)

    x, info = solver._run(bb, x0=xx, rtol=_TINY, atol=tol, maxiter=max(maxiter, 0), monitor=monitor)
    if info.converged:
        return x, 0
    if info.flag == Flag.BREAKDOWN:
        return x, (0 if info.true_residual <= tol else -1)
    if info.flag == Flag.USER_INTERRUPTED:
        raise KeyboardInterrupt
    return x, max(info.iterations, 1)


def cg(A: Any, b: Any, x0: Any = None, *, rtol: float = 1e-5, atol: float = 0.0, maxiter: Optional[int] = None,
       M: Any = None, callback: Optional[Callable[[np.ndarray], Any]] = None) -> Tuple[np.ndarray, int]:
    """Conjugate gradient for Hermitian positive definite A; ``callback(xk)`` after each iteration."""
    n = _size(A)
    return _run("cg", A, b, x0, rtol, atol, maxiter, M, callback, "x", 10 * n)


def bicg(A: Any, b: Any, x0: Any = None, *, rtol: float = 1e-5, atol: float = 0.0, maxiter: Optional[int] = None,
         M: Any = None, callback: Optional[Callable[[np.ndarray], Any]] = None) -> Tuple[np.ndarray, int]:
    """Bi-conjugate gradient (needs Aᴴ: ``rmatvec`` for a LinearOperator); ``callback(xk)`` after each iteration."""
    n = _size(A)
    return _run("bicg", A, b, x0, rtol, atol, maxiter, M, callback, "x", 10 * n)


def bicgstab(A: Any, b: Any, x0: Any = None, *, rtol: float = 1e-5, atol: float = 0.0,
             maxiter: Optional[int] = None, M: Any = None,
             callback: Optional[Callable[[np.ndarray], Any]] = None) -> Tuple[np.ndarray, int]:
    """Stabilised bi-conjugate gradient; ``callback(xk)`` after each iteration."""
    n = _size(A)
    return _run("bicgstab", A, b, x0, rtol, atol, maxiter, M, callback, "x", 10 * n)


def gmres(A: Any, b: Any, x0: Any = None, *, rtol: float = 1e-5, atol: float = 0.0, restart: Optional[int] = None,
          maxiter: Optional[int] = None, M: Any = None, callback: Optional[Callable[[Any], Any]] = None,
          callback_type: Optional[str] = None) -> Tuple[np.ndarray, int]:
    """Restarted GMRES(restart), restart 20 by default; ``maxiter`` counts restart cycles.

    ``callback_type``: 'x' calls ``callback(xk)`` after each restart cycle;
    'pr_norm' (the default) and 'legacy' call ``callback(residual norm / ‖b‖)`` after
    each restart cycle (SciPy calls these after every inner step).
    """
    n = _size(A)
    restart = min(20, n) if restart is None else int(restart)
    if callback_type is None:
        callback_type = "pr_norm"
    if callback_type not in ("x", "pr_norm", "legacy"):
        raise ValueError(f"unknown callback_type {callback_type!r}")
    if callback_type == "legacy" and maxiter is not None:
        maxiter = -(-int(maxiter) // max(restart, 1))
    kind = "x" if callback_type == "x" else "residual"
    return _run("gmres", A, b, x0, rtol, atol, maxiter, M, callback, kind, 10 * n, restart=restart)


def minres(A: Any, b: Any, x0: Any = None, *, rtol: float = 1e-5, shift: float = 0.0,
           maxiter: Optional[int] = None, M: Any = None, callback: Optional[Callable[[np.ndarray], Any]] = None,
           show: bool = False, check: bool = False) -> Tuple[np.ndarray, int]:
    """MINRES for Hermitian (possibly indefinite) A, solving (A − shift·I)·x = b."""
    n = _size(A)
    if shift != 0.0:
        if isinstance(A, LinearOperator):
            A = A - aslinearoperator(shift * sp.identity(n, dtype=A.dtype, format="csr"))
        else:
            A = (sp.csr_array(A) - shift * sp.identity(n, format="csr")).tocsr()
    return _run("minres", A, b, x0, rtol, 0.0, maxiter, M, callback, "x", 5 * n)


def _size(A: Any) -> int:
    if isinstance(A, LinearOperator) or sp.issparse(A):
        return square_size(A.shape)
    return square_size(np.shape(A))
