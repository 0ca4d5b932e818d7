"""VexaSparse: preconditioned Krylov solvers for sparse linear systems A·x = b.

- :func:`solve` solves in one call: ``x, info = vexasparse.solve(A, b, "cg", "jacobi")``.
- :class:`Solver` keeps the matrix and the generated preconditioner for many right-hand sides.
- :mod:`vexasparse.linalg` has SciPy-compatible ``cg``, ``bicg``, ``bicgstab``, ``gmres``, ``minres``.

Every library failure raises a :class:`VexaSparseError` subclass carrying the status
and the library's text. Solves release the GIL, so solves in several threads run in
parallel; Ctrl-C interrupts a solve running on the main thread.
"""
from . import linalg
from ._core import version as _version
from ._errors import (AlignmentError, ArgumentError, DataFormatError, FeatureNotImplementedError, HandleError,
                      InsufficientMemoryError, InternalError, NonConvergenceError, PlanError, PreconditionerError,
                      RuntimeLibraryError, Status, UnspecifiedError, VexaSparseError)
from ._solver import PLATFORMS, PRECONDITIONERS, SOLVERS, Flag, SolveInfo, Solver, solve

__version__ = "0.1.0"


def library_version() -> int:
    """The version number the library reports (vexaSparseGetVersion)."""
    return _version()


__all__ = ["solve", "Solver", "SolveInfo", "Flag", "Status", "linalg", "library_version", "SOLVERS",
           "PRECONDITIONERS", "PLATFORMS", "VexaSparseError", "NonConvergenceError", "PreconditionerError",
           "ArgumentError", "DataFormatError", "InsufficientMemoryError", "FeatureNotImplementedError",
           "RuntimeLibraryError", "AlignmentError", "InternalError", "HandleError", "PlanError",
           "UnspecifiedError"]
