"""Exceptions for the library's status codes."""
from __future__ import annotations

import enum


class Status(enum.IntEnum):
    """The status a library call returns."""

    NO_ERROR = 0
    NON_CONVERGENCE = 1
    PRECONDITIONER_ERROR = 2
    ARGUMENT_ERROR = 3
    DATA_FORMAT_ERROR = 4
    INSUFFICIENT_MEMORY = 5
    FEATURE_NOT_IMPLEMENTED = 6
    RUNTIME_ERROR = 7
    ALIGNMENT_ERROR = 8
    INTERNAL_ERROR = 9
    HANDLE_NOT_INITIALIZED = 10
    PLAN_ERROR = 11
    UNSPECIFIED_ERROR = 12


class VexaSparseError(Exception):
    """A library call that did not succeed.

    ``status`` is the :class:`Status` the call returned and ``text`` the library's
    own description of the failure (its last status text).
    """

    status: Status = Status.UNSPECIFIED_ERROR

    def __init__(self, status: int, text: str) -> None:
        try:
            self.status = Status(status)
        except ValueError:
            self.status = Status.UNSPECIFIED_ERROR
        self.text = text
        super().__init__(f"{self.status.name.lower()} ({int(status)}): {text}")


class NonConvergenceError(VexaSparseError):
    """The solver stopped without converging (raised only on request: ``check=True``).

    ``x`` and ``info`` hold the returned iterate and its :class:`SolveInfo`.
    """

    x = None
    info = None


class PreconditionerError(VexaSparseError):
    """The preconditioner could not be generated or applied."""


class ArgumentError(VexaSparseError, ValueError):
    """The library rejected an argument or option."""


class DataFormatError(VexaSparseError, ValueError):
    """The library rejected the matrix data."""


class InsufficientMemoryError(VexaSparseError, MemoryError):
    """The library ran out of memory."""


class FeatureNotImplementedError(VexaSparseError, NotImplementedError):
    """The combination asked for is not available (e.g. no GPU back end)."""


class RuntimeLibraryError(VexaSparseError, RuntimeError):
    """A CUDA runtime, cuBLAS or cuSPARSE failure."""


class AlignmentError(VexaSparseError):
    """A caller array is not aligned as the platform needs."""


class InternalError(VexaSparseError):
    """An internal inconsistency of the library."""


class HandleError(VexaSparseError):
    """The library handle is invalid."""


class PlanError(VexaSparseError):
    """The plan is invalid."""


class UnspecifiedError(VexaSparseError):
    """A failure the library could not classify."""


_BY_STATUS = {
    Status.NON_CONVERGENCE: NonConvergenceError,
    Status.PRECONDITIONER_ERROR: PreconditionerError,
    Status.ARGUMENT_ERROR: ArgumentError,
    Status.DATA_FORMAT_ERROR: DataFormatError,
    Status.INSUFFICIENT_MEMORY: InsufficientMemoryError,
    Status.FEATURE_NOT_IMPLEMENTED: FeatureNotImplementedError,
    Status.RUNTIME_ERROR: RuntimeLibraryError,
    Status.ALIGNMENT_ERROR: AlignmentError,
    Status.INTERNAL_ERROR: InternalError,
    Status.HANDLE_NOT_INITIALIZED: HandleError,
    Status.PLAN_ERROR: PlanError,
}


def error_for(status: int, text: str) -> VexaSparseError:
    """The exception object for a non-success status."""
    try:
        cls = _BY_STATUS.get(Status(status), UnspecifiedError)
    except ValueError:
        cls = UnspecifiedError
    return cls(status, text)
