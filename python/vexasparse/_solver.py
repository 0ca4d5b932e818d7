"""The one-call solve and the reusable Solver."""
from __future__ import annotations

import enum
import threading
import time
from dataclasses import dataclass, field
from typing import Any, Callable, Optional, Tuple

import numpy as np
import scipy.sparse as sp
from scipy.sparse.linalg import LinearOperator

from . import _core
from ._errors import NonConvergenceError, Status, error_for
from ._input import (SCALARS, Operand, make_operand, matrix_dtype, operator_function, square_size,
                     user_preconditioner, vector, working_dtype)

# The names and options of the library's catalogue (api/Catalogue.h), in its order.
_CATALOGUE = _core.catalogue()
SOLVERS = tuple(name for kind, name, _, _ in _CATALOGUE if kind == "solver")
PRECONDITIONERS = tuple(name for kind, name, _, _ in _CATALOGUE if kind == "preconditioner")
PLATFORMS = tuple(name for kind, name, _, _ in _CATALOGUE if kind == "platform")

# Options each component takes (keyword arguments of solve and Solver).
SOLVER_OPTIONS = {name: opts for kind, name, _, opts in _CATALOGUE if kind == "solver"}
PRECONDITIONER_OPTIONS = {name: opts for kind, name, _, opts in _CATALOGUE if kind == "preconditioner"}
PLATFORM_OPTIONS = {name: opts for kind, name, _, opts in _CATALOGUE if kind == "platform"}
CONFIG_OPTIONS = ("divergence_tolerance", "max_runtime", "use_best_answer", "stagnation_check")
REORDERINGS = {"none": 0, "amd": 1, "symamd": 2}

# Above this many iterations no residual history is kept (the library needs maxiter + 1 doubles).
HISTORY_LIMIT = 10_000_000


class Flag(enum.IntEnum):
    """Why an iteration stopped."""

    RELATIVE_CONVERGENCE = 0
    ABSOLUTE_CONVERGENCE = 1
    DIVERGENCE = 2
    MAX_ITERATIONS_REACHED = 3
    MAX_RUNTIME_EXCEEDED = 4
    STAGNATION = 5
    BREAKDOWN = 6
    USER_INTERRUPTED = 7
    NO_SOLVER_SELECTED = 8
    UNKNOWN_ITERATION_ERROR = 9


@dataclass
class SolveInfo:
    """What one solve reports.

    ``relative_residual`` and ``absolute_residual`` are the library's (the residual
    the method iterates on, relative to the first residual ``initial_residual``);
    ``true_residual`` is ‖b − A·x‖ recomputed here from the returned x and
    ``true_relative_residual`` that over ‖b‖. ``residual_history`` holds the
    relative residual of iterations 0 … ``iterations``. The times are in seconds.
    """

    flag: Flag
    flag_text: str
    status: Status
    status_text: str
    iterations: int
    initial_residual: float
    relative_residual: float
    absolute_residual: float
    true_residual: float
    true_relative_residual: float
    residual_history: Optional[np.ndarray]
    solver_time: float
    preconditioner_time: float
    overhead_time: float
    total_time: float
    wall_time: float
    solver: str = ""
    preconditioner: str = ""
    result_text: str = field(default="", repr=False)

    @property
    def converged(self) -> bool:
        return self.flag in (Flag.RELATIVE_CONVERGENCE, Flag.ABSOLUTE_CONVERGENCE)


def _result_fields(text: str) -> dict:
    fields = {}
    for line in text.splitlines():
        key, sep, value = line.partition(":")
        if sep:
            fields[key.strip()] = value.strip()
    return fields


def _is_main_thread() -> bool:
    return threading.current_thread() is threading.main_thread()


class Solver:
    """A solver for one matrix, reused for many right-hand sides.

    The matrix is handed to the library once and the preconditioner is generated
    at the first :meth:`solve`; later solves reuse both (``info.preconditioner_time``
    is then near zero). Options: ``restart`` (gmres), ``l`` (bicgstabl),
    ``explicit_transpose`` (bicg), ``block_size`` (blockjacobi), ``pattern`` and
    ``drop_tolerance`` (ainv, fainv), ``reordering`` ("none", "amd", "symamd"),
    ``device_id``, ``hybrid_format``, ``debug`` (platforms), ``divergence_tolerance``,
    ``max_runtime`` (seconds), ``use_best_answer`` and ``stagnation_check``.

    ``preconditioner`` is a name of :data:`PRECONDITIONERS` or an approximation of
    A⁻¹ given as a LinearOperator, a sparse or dense matrix or a callable.

    A Solver may be used from one thread at a time; separate Solvers run in parallel.
    """

    def __init__(self, A: Any, solver: str = "gmres", preconditioner: Any = "ilu0", *, platform: str = "host",
                 dtype: Any = None, **options: Any) -> None:
        if solver not in SOLVERS:
            raise ValueError(f"unknown solver {solver!r}; choose one of {', '.join(SOLVERS)}")
        if platform not in PLATFORMS:
            raise ValueError(f"unknown platform {platform!r}; choose one of {', '.join(PLATFORMS)}")
        user_pc = not isinstance(preconditioner, str)
        if preconditioner is None:
            preconditioner, user_pc = "none", False
        if not user_pc and preconditioner not in PRECONDITIONERS:
            raise ValueError(f"unknown preconditioner {preconditioner!r}; choose one of {', '.join(PRECONDITIONERS)}")
        allowed = set(SOLVER_OPTIONS.get(solver, ())) | set(PLATFORM_OPTIONS[platform]) | set(CONFIG_OPTIONS)
        if not user_pc:
            allowed |= set(PRECONDITIONER_OPTIONS.get(preconditioner, ()))
        unknown = sorted(set(options) - allowed)
        if unknown:
            raise TypeError(f"unknown option(s) {', '.join(unknown)} for {solver} with {preconditioner} on {platform}")

        self.dtype = np.dtype(dtype) if dtype is not None else working_dtype(matrix_dtype(A))
        if self.dtype not in SCALARS:
            self.dtype = working_dtype(self.dtype)
        self._operand: Operand = make_operand(A, self.dtype)
        n = self.n = self._operand.n
        self.solver_name = solver
        self._config = {k: options[k] for k in CONFIG_OPTIONS if k in options}
        platform_opts = {k: options[k] for k in PLATFORM_OPTIONS[platform] if k in options}
        if "reordering" in platform_opts and isinstance(platform_opts["reordering"], str):
            if platform_opts["reordering"] not in REORDERINGS:
                raise ValueError(f"unknown reordering {platform_opts['reordering']!r}")
            platform_opts["reordering"] = REORDERINGS[platform_opts["reordering"]]

        # The library keeps the addresses of x and b: these two buffers serve every solve.
        self._x = np.zeros(n, dtype=self.dtype)
        self._b = np.zeros(n, dtype=self.dtype)
        self._history: Optional[np.ndarray] = None
        self._lock = threading.Lock()
        self._session = _core.Session()
        s = self._session
        s.set_platform(platform, platform_opts)
        s.set_solver(solver, {k: int(options[k]) for k in SOLVER_OPTIONS.get(solver, ()) if k in options})
        scalar = SCALARS[self.dtype]
        if user_pc:
            self._pc_operator = user_preconditioner(preconditioner, n, self.dtype)
            s.set_user_preconditioner(scalar, n, operator_function(self._pc_operator, n, self.dtype))
            self.preconditioner_name = "user defined"
        else:
            pc_opts = {k: options[k] for k in PRECONDITIONER_OPTIONS.get(preconditioner, ()) if k in options}
            s.set_preconditioner(preconditioner, pc_opts)
            self.preconditioner_name = preconditioner
        op = self._operand
        keep = [op.values, op.index1, op.index2, op.matrix, self._x, self._b]
        if op.kind == "matrix free":
            s.set_matrix_free(scalar, n, operator_function(op.operator, n, self.dtype), self._x, self._b, keep)
        else:
            s.set_sparse(op.kind, scalar, n, op.nnz, op.values, op.index1, op.index2, self._x, self._b, keep)
        self.info: Optional[SolveInfo] = None

    @property
    def plan(self) -> str:
        """The library's description of the plan: data format, platform, preconditioner, solver."""
        return self._session.plan_string()

    def solve(self, b: Any, *, x0: Any = None, rtol: float = 1e-6, atol: float = 1e-50, maxiter: int = 10000,
              callback: Optional[Callable[..., Any]] = None, callback_type: str = "x",
              check: bool = False) -> Tuple[np.ndarray, SolveInfo]:
        """Solve A·x = b; returns (x, info) and keeps info in ``self.info``.

        ``rtol`` is relative to the first residual ‖b − A·x0‖ (‖b‖ without x0),
        ``atol`` absolute; the solve stops at whichever holds first, or after
        ``maxiter`` iterations (restart cycles for gmres). Non-convergence is
        reported in ``info.flag``; ``check=True`` raises :class:`NonConvergenceError`
        instead. ``callback(iteration, relative_residual, x)`` (``callback_type="x"``)
        or ``callback(iteration, relative_residual)`` (``"residual"``) is called after
        every iteration; returning True stops the solve (flag USER_INTERRUPTED).
        x0 is never modified.
        """
        x, info = self._run(b, x0=x0, rtol=rtol, atol=atol, maxiter=maxiter,
                            monitor=self._monitor(callback, callback_type))
        if check and not info.converged:
            err = NonConvergenceError(Status.NON_CONVERGENCE, info.status_text)
            err.x, err.info = x, info
            raise err
        return x, info

    def _monitor(self, callback, callback_type):
        if callback is None:
            return None
        if callback_type not in ("x", "residual"):
            raise ValueError("callback_type must be 'x' or 'residual'")
        if callback_type == "x":
            return (lambda it, rr, xk: bool(callback(it, rr, xk))), True
        return (lambda it, rr: bool(callback(it, rr))), False

    def _run(self, b: Any, *, x0: Any, rtol: float, atol: float, maxiter: int, monitor=None,
             history: bool = True) -> Tuple[np.ndarray, SolveInfo]:
        n, dtype = self.n, self.dtype
        bb = vector(b, n, dtype, "b")
        xx = None if x0 is None else vector(x0, n, dtype, "x0")
        maxiter = int(maxiter)
        if maxiter < 0:
            raise ValueError("maxiter must not be negative")
        if not self._lock.acquire(blocking=False):
            raise RuntimeError("this Solver is already solving in another thread")
        try:
            start = time.perf_counter()
            self._b[...] = bb
            if xx is not None:
                self._x[...] = xx
            hist = None
            if history and maxiter < HISTORY_LIMIT:
                if self._history is None or self._history.size < maxiter + 1:
                    self._history = np.empty(maxiter + 1)
                hist = self._history
            s = self._session
            if monitor is None:
                s.set_monitor(None, False, 0, n)
            else:
                s.set_monitor(monitor[0], monitor[1], SCALARS[dtype], n)
            c = self._config
            status, status_text, result_text, r = s.execute(
                float(rtol), float(atol), float(c.get("divergence_tolerance", 1e5)), maxiter,
                float(c.get("max_runtime", 0.0)), hist, xx is not None, bool(c.get("use_best_answer", False)),
                bool(c.get("stagnation_check", True)), _is_main_thread())
            if status not in (Status.NO_ERROR, Status.NON_CONVERGENCE):
                raise error_for(status, status_text)
            x = self._x.copy()
            wall = time.perf_counter() - start
        finally:
            self._lock.release()
        its = r["iterations"]
        # In double precision for single-precision solves: the figure checks the solution.
        wide = np.result_type(dtype, np.float64)
        xw = x.astype(wide) if self._operand.operator is None else x
        true_res = float(np.linalg.norm(bb.astype(wide) - self._operand.matvec(xw)))
        bnorm = float(np.linalg.norm(bb))
        fields = _result_fields(result_text)
        flag = Flag(r["flag"]) if r["flag"] in Flag._value2member_map_ else Flag.UNKNOWN_ITERATION_ERROR
        self.info = SolveInfo(
            flag=flag, flag_text=fields.get("result flag", ""), status=Status(status), status_text=status_text,
            iterations=its, initial_residual=r["initial_residual"], relative_residual=r["relative_residual"],
            absolute_residual=r["absolute_residual"], true_residual=true_res,
            true_relative_residual=true_res / bnorm if bnorm > 0 else true_res,
            residual_history=None if hist is None else hist[: its + 1].copy(),
            solver_time=r["solver_time"], preconditioner_time=r["preconditioner_time"],
            overhead_time=r["overhead_time"], total_time=r["total_time"], wall_time=wall,
            solver=fields.get("solver", self.solver_name), preconditioner=fields.get("preconditioner", ""),
            result_text=result_text)
        return x, self.info


def solve(A: Any, b: Any, solver: str = "gmres", preconditioner: Any = "ilu0", *, rtol: float = 1e-6,
          atol: float = 1e-50, maxiter: int = 10000, x0: Any = None, platform: str = "host",
          callback: Optional[Callable[..., Any]] = None, callback_type: str = "x", check: bool = False,
          **options: Any) -> Tuple[np.ndarray, SolveInfo]:
    """Solve A·x = b in one call; returns (x, info).

    A: any scipy.sparse matrix or array, a dense 2-D array or a LinearOperator
    (solved matrix free). The solve runs in the precision of A and b (float32,
    float64, complex64 or complex128); x comes back in that dtype. ``solver`` is one
    of cg, bicg, bicgstab, bicgstabl, gmres, minres; ``preconditioner`` one of none,
    jacobi, blockjacobi, ilu0, ainv, fainv, or an approximation of A⁻¹ (LinearOperator,
    matrix or callable). See :class:`Solver` for the options and :meth:`Solver.solve`
    for the tolerances, callbacks and ``check``. Every library failure raises a
    :class:`VexaSparseError` subclass; non-convergence is reported in ``info``.
    """
    dt = working_dtype(matrix_dtype(A), np.asarray(b).dtype if not sp.issparse(b) else b.dtype)
    shape = A.shape if isinstance(A, LinearOperator) or sp.issparse(A) else np.shape(A)
    if len(shape) != 2:
        raise ValueError(f"A must be a 2-D matrix, got {len(shape)} dimension(s)")
    vector(b, square_size(shape), dt, "b")  # shape errors before any conversion of A
    s = Solver(A, solver=solver, preconditioner=preconditioner, platform=platform, dtype=dt, **options)
    return s.solve(b, x0=x0, rtol=rtol, atol=atol, maxiter=maxiter, callback=callback,
                   callback_type=callback_type, check=check)
