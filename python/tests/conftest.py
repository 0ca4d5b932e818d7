"""Shared fixtures: the repository's real matrices and the four precisions."""
import pathlib

import numpy as np
import pytest
import scipy.io
import scipy.sparse as sp

ROOT = pathlib.Path(__file__).resolve().parents[2]
DTYPES = [np.float32, np.float64, np.complex64, np.complex128]


def matrices_dir() -> pathlib.Path:
    """The repository's test matrices (tests/matrices)."""
    folder = ROOT / "tests" / "matrices"
    if not (folder / "gr_30_30.mtx").exists():
        raise RuntimeError(f"the test matrices are missing from {folder}")
    return folder


def load(name: str) -> sp.csr_array:
    return sp.csr_array(scipy.io.mmread(str(matrices_dir() / f"{name}.mtx")))


def in_dtype(A: sp.csr_array, dtype) -> sp.csr_array:
    """A in the given precision; a real symmetric A becomes a genuinely complex Hermitian
    matrix D·A·Dᴴ with D = diag(exp(iθ)), which keeps its spectrum (and definiteness)."""
    dtype = np.dtype(dtype)
    if dtype.kind != "c" or np.iscomplexobj(A.data):
        return sp.csr_array(A.astype(dtype))
    theta = np.random.default_rng(7).uniform(0, 2 * np.pi, A.shape[0])
    D = sp.diags_array(np.exp(1j * theta))
    return sp.csr_array((D @ A @ D.conj()).astype(dtype))


def rhs(n: int, dtype, seed: int = 1) -> np.ndarray:
    rng = np.random.default_rng(seed)
    b = rng.standard_normal(n)
    if np.dtype(dtype).kind == "c":
        b = b + 1j * rng.standard_normal(n)
    return b.astype(dtype)


def eps(dtype) -> float:
    return float(np.finfo(np.dtype(dtype)).eps)


@pytest.fixture(params=DTYPES, ids=lambda d: np.dtype(d).name)
def dtype(request):
    return np.dtype(request.param)


def poisson2d(m: int) -> sp.csr_array:
    """The 5-point Laplacian of an m x m grid with Dirichlet boundaries."""
    t = sp.diags_array([-np.ones(m - 1), 2 * np.ones(m), -np.ones(m - 1)], offsets=[-1, 0, 1])
    return sp.csr_array(sp.kronsum(t, t)).astype(np.float64)


@pytest.fixture
def poisson():
    """2-D Poisson matrix of a 12 x 12 grid: small, SPD, well conditioned."""
    return poisson2d(12)
