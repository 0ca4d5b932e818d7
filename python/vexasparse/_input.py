"""Turning the caller's matrix, vectors and preconditioner into what the library takes."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Callable, Optional

import numpy as np
import scipy.sparse as sp
from scipy.sparse.linalg import LinearOperator, aslinearoperator

INT32_MAX = 2**31 - 1

# The library's scalar codes.
SCALARS = {
    np.dtype(np.float32): 1,
    np.dtype(np.float64): 2,
    np.dtype(np.complex64): 3,
    np.dtype(np.complex128): 4,
}


def working_dtype(*dtypes: Any) -> np.dtype:
    """The precision a solve runs in, from the dtypes of its operands.

    float32, float64, complex64 and complex128 combine as NumPy promotes them;
    integers and booleans are solved in float64, float16 in float32. Types that
    would lose precision (long double) or are not numbers raise TypeError.
    """
    kinds = [np.dtype(d) for d in dtypes if d is not None]
    for d in kinds:
        if d.kind not in "biufc":
            raise TypeError(f"unsupported dtype {d}: the solvers take float32, float64, complex64 or complex128")
        if d.kind in "fc" and d.itemsize > (16 if d.kind == "c" else 8):
            raise TypeError(f"unsupported dtype {d}: extended precision would be silently rounded")
    exact = [d for d in kinds if d.kind in "fc"]
    if not exact:
        return np.dtype(np.float64)
    t = np.result_type(*exact)
    if t == np.float16:
        return np.dtype(np.float32)
    if t.kind == "c" and t.itemsize < 8:
        return np.dtype(np.complex64)
    if any(d.kind in "iub" for d in kinds) and t in (np.float32, np.complex64):
        # SciPy's rule: integers widen single precision to double.
        t = np.result_type(t, np.float64)
    return np.dtype(t)


def _index32(a: np.ndarray, what: str) -> np.ndarray:
    if a.dtype == np.int32 and a.flags.c_contiguous:
        return a
    if a.size and (int(a.max()) > INT32_MAX or int(a.min()) < 0):
        raise ValueError(f"{what} exceed 2**31 - 1: the library takes 32-bit indices")
    return np.ascontiguousarray(a, dtype=np.int32)


@dataclass
class Operand:
    """The matrix of a solve in the form handed to the library."""

    n: int
    dtype: np.dtype
    kind: str  # "csr", "csc", "coo" or "matrix free"
    values: Optional[np.ndarray] = None
    index1: Optional[np.ndarray] = None
    index2: Optional[np.ndarray] = None
    operator: Optional[LinearOperator] = None
    matrix: Any = None  # what products for the recomputed residual use
    keep: list = field(default_factory=list)

    @property
    def nnz(self) -> int:
        return 0 if self.values is None else int(self.values.size)

    def matvec(self, x: np.ndarray) -> np.ndarray:
        if self.operator is not None:
            return np.asarray(self.operator.matvec(x)).reshape(-1)
        return np.asarray(self.matrix @ x).reshape(-1)


def square_size(shape: tuple, what: str = "A") -> int:
    if len(shape) != 2 or shape[0] != shape[1]:
        raise ValueError(f"{what} must be square, got shape {tuple(shape)}")
    n = int(shape[0])
    if n > INT32_MAX:
        raise ValueError(f"{what}: {n} rows exceed 2**31 - 1")
    return n


def matrix_dtype(A: Any) -> np.dtype:
    if isinstance(A, LinearOperator):
        if A.dtype is None:
            raise TypeError("the LinearOperator has no dtype")
        return np.dtype(A.dtype)
    if sp.issparse(A):
        return A.dtype
    return np.asarray(A).dtype


def make_operand(A: Any, dtype: np.dtype) -> Operand:
    """The library's form of A in the given precision.

    CSR, CSC and COO matrices whose values already have the working dtype, whose
    indices are 32-bit and which are in canonical form (sorted, no duplicates) are
    passed without copying; others are converted. A LinearOperator is used through
    its products (matrix free); dense arrays become CSR.
    """
    if isinstance(A, LinearOperator):
        n = square_size(A.shape)
        return Operand(n=n, dtype=dtype, kind="matrix free", operator=A)
    if not sp.issparse(A):
        a = np.asarray(A)
        if a.ndim != 2:
            raise ValueError(f"A must be a 2-D matrix, got {a.ndim} dimension(s)")
        square_size(a.shape)
        A = sp.csr_array(a.astype(dtype, copy=False))
    n = square_size(A.shape)
    fmt = A.format
    if fmt not in ("csr", "csc", "coo"):
        A = A.tocsr()
        fmt = "csr"
    if A.nnz > INT32_MAX:
        raise ValueError(f"A has {A.nnz} entries, more than 2**31 - 1")
    if fmt == "coo":
        # Only a COO matrix SciPy knows to be canonical is passed on: duplicates
        # mean sums in SciPy, which a preconditioner would not see.
        if not A.has_canonical_format:
            A = A.tocsr()
            fmt = "csr"
    if fmt in ("csr", "csc") and not A.has_canonical_format:
        A = A.copy()
        A.sum_duplicates()
    if A.dtype != dtype:
        A = A.astype(dtype)
    if fmt == "coo":
        rows, cols = A.coords if hasattr(A, "coords") else (A.row, A.col)
        return Operand(n=n, dtype=dtype, kind="coo", values=np.ascontiguousarray(A.data),
                       index1=_index32(rows, "row indices"), index2=_index32(cols, "column indices"), matrix=A)
    return Operand(n=n, dtype=dtype, kind=fmt, values=np.ascontiguousarray(A.data),
                   index1=_index32(A.indptr if fmt == "csr" else A.indices, "indices"),
                   index2=_index32(A.indices if fmt == "csr" else A.indptr, "indices"), matrix=A)


def vector(v: Any, n: int, dtype: np.dtype, what: str) -> np.ndarray:
    """A contiguous 1-D array of n values of the working dtype (a view when it already is one)."""
    a = np.asarray(v)
    if a.ndim == 2 and 1 in a.shape:
        a = a.reshape(-1)
    if a.ndim != 1:
        raise ValueError(f"{what} must be a vector, got shape {a.shape}")
    if a.shape[0] != n:
        raise ValueError(f"{what} has length {a.shape[0]}, A has {n} rows")
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{what}: unsupported dtype {a.dtype}")
    if a.dtype.kind == "c" and dtype.kind != "c":
        raise TypeError(f"{what} is complex but the solve runs in {dtype}")
    return np.ascontiguousarray(a, dtype=dtype)


def operator_function(op: LinearOperator, n: int, dtype: np.dtype) -> Callable[[str, np.ndarray], np.ndarray]:
    """fn(op, x) for the library's callbacks: 'N' A·x, 'T' Aᵀ·x, 'C' Aᴴ·x."""

    def apply(code: str, x: np.ndarray) -> np.ndarray:
        if code == "N":
            y = op.matvec(x)
        elif code == "C":
            y = op.rmatvec(x)
        else:
            y = np.conj(op.rmatvec(np.conj(x)))
        y = np.asarray(y).reshape(-1)
        if y.shape[0] != n:
            raise ValueError(f"the operator returned {y.shape[0]} values for a vector of {n}")
        return np.ascontiguousarray(y, dtype=dtype)

    return apply


def user_preconditioner(M: Any, n: int, dtype: np.dtype) -> LinearOperator:
    """A LinearOperator for M⁻¹ given as a LinearOperator, a matrix or a callable."""
    if callable(M) and not isinstance(M, LinearOperator) and not sp.issparse(M) and not isinstance(M, np.ndarray):
        M = LinearOperator((n, n), matvec=M, dtype=dtype)
    op = aslinearoperator(M)
    if op.shape != (n, n):
        raise ValueError(f"the preconditioner has shape {op.shape}, A has {(n, n)}")
    return op
