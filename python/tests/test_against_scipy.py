"""The drop-ins against SciPy on the repository's matrices, in the four precisions.

Both answers are checked on their recomputed residual ‖b − A·x‖ and against each
other; the tolerance on the solutions is the residual tolerance times the matrix's
condition number (from the matrices' manifest) with a factor of 4 to spare."""
import numpy as np
import pytest
import scipy.sparse as sp
import scipy.sparse.linalg as sla
from scipy.sparse.linalg import LinearOperator

import vexasparse.linalg as vla
from conftest import DTYPES, eps, in_dtype, load, rhs

# name -> (2-norm condition number, methods that apply)
MATRICES = {
    "gr_30_30": (195.0, ["cg", "bicg", "bicgstab", "gmres", "minres"]),
    "Laplace3D10": (48.0, ["cg", "bicg", "bicgstab", "gmres", "minres"]),
    "Si2": (171.0, ["minres", "gmres"]),
    "young1c": (415.0, ["bicg", "bicgstab", "gmres"]),
}
CASES = [(m, meth) for m, (_, methods) in MATRICES.items() for meth in methods]


def rtol_for(dtype) -> float:
    # Far enough above the rounding level of the precision that both methods reach it.
    return 1e-4 if np.dtype(dtype) in (np.float32, np.complex64) else 1e-10


def run_both(method, A, b, **kw):
    x_ours, info_ours = getattr(vla, method)(A, b, **kw)
    if method == "minres" and np.iscomplexobj(A.data):
        # SciPy's minres rejects complex Hermitian systems ("indefinite preconditioner"):
        # the reference is then a direct solve.
        return x_ours, info_ours, sla.spsolve(A.tocsc().astype(np.complex128), b), 0
    x_ref, info_ref = getattr(sla, method)(A, b, **kw)
    return x_ours, info_ours, x_ref, info_ref


@pytest.mark.parametrize("name,method", CASES)
@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
def test_same_solution_as_scipy(name, method, dtype):
    A0 = load(name)
    if np.iscomplexobj(A0.data) and np.dtype(dtype).kind != "c":
        pytest.skip("complex matrix")
    cond = MATRICES[name][0]
    A = in_dtype(A0, dtype)
    b = rhs(A.shape[0], dtype)
    rtol = rtol_for(dtype)
    kw = {"rtol": rtol, "maxiter": 20000}
    if method == "gmres":
        kw["restart"] = 40
    x, info, x_ref, info_ref = run_both(method, A, b, **kw)
    assert info_ref == 0, "SciPy itself must converge for the comparison to mean anything"
    assert info == 0
    assert x.dtype == np.dtype(dtype)
    bnorm = np.linalg.norm(b.astype(np.complex128))
    A64 = A.astype(np.complex128)
    true_rel = np.linalg.norm(b - A64 @ x) / bnorm
    # The recurrence residual the methods test drifts from the true one by about eps·cond.
    assert true_rel <= 2 * rtol + 10 * cond * eps(dtype)
    err = np.linalg.norm(x.astype(np.complex128) - x_ref) / np.linalg.norm(x_ref)
    assert err <= 4 * cond * (rtol + 10 * cond * eps(dtype))


@pytest.mark.parametrize("method", ["cg", "bicgstab", "gmres", "minres"])
@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
def test_linear_operator_and_user_preconditioner_as_in_scipy(method, dtype):
    """A as a matrix-free LinearOperator, M as a Jacobi LinearOperator: the library sees
    only products, as SciPy does."""
    A = in_dtype(load("gr_30_30"), dtype)
    n = A.shape[0]
    d = A.diagonal()
    A_op = LinearOperator(A.shape, matvec=lambda v: A @ v, rmatvec=lambda v: A.conj().T @ v, dtype=A.dtype)
    M = LinearOperator(A.shape, matvec=lambda v: v / d, rmatvec=lambda v: v / np.conj(d), dtype=A.dtype)
    b = rhs(n, dtype, seed=3)
    rtol = rtol_for(dtype)
    x, info = getattr(vla, method)(A_op, b, rtol=rtol, M=M, maxiter=5000)
    if method == "minres" and np.dtype(dtype).kind == "c":
        x_ref, info_ref = sla.spsolve(A.tocsc().astype(np.complex128), b), 0  # see run_both
    else:
        x_ref, info_ref = getattr(sla, method)(A, b, rtol=rtol, M=M, maxiter=5000)
    assert info == 0 and info_ref == 0
    assert x.dtype == np.dtype(dtype)
    err = np.linalg.norm(x - x_ref) / np.linalg.norm(x_ref)
    assert err <= 4 * 195 * (rtol + 2000 * eps(dtype))


@pytest.mark.parametrize("method, M", [("bicgstab", "ilu0"), ("gmres", "sparse")])
def test_nonsymmetric_with_preconditioner_matches_direct_solve(method, M):
    """orsirr_1 (nonsymmetric, cond 7.7e4): BiCGSTAB with ILU(0) by name, GMRES(50) with
    a sparse matrix as M (Jacobi), compared with a direct solve. (BiCGSTAB with Jacobi
    comes within rounding of a breakdown here: its rho falls to 1e-17 of |r||r~|.)"""
    A = load("orsirr_1")
    b = rhs(A.shape[0], np.float64)
    if M == "sparse":
        M = sp.diags_array(1.0 / A.diagonal()).tocsr()
    options = {"restart": 50} if method == "gmres" else {}
    x, info = getattr(vla, method)(A, b, rtol=1e-11, maxiter=20000, M=M, **options)
    assert info == 0
    x_direct = sla.spsolve(A.tocsc(), b)
    assert np.linalg.norm(b - A @ x) <= 2e-11 * np.linalg.norm(b)
    assert np.linalg.norm(x - x_direct) <= 4 * 7.7e4 * 2e-11 * np.linalg.norm(x_direct)


@pytest.mark.parametrize("method", ["cg", "bicg", "bicgstab", "gmres", "minres"])
def test_x0_is_used_and_never_modified(method):
    A = load("gr_30_30")
    b = rhs(A.shape[0], np.float64)
    x0 = sla.spsolve(A.tocsc(), b) + 1e-3
    kept = x0.copy()
    x, info = getattr(vla, method)(A, b, x0=x0, rtol=1e-10)
    assert info == 0
    assert np.array_equal(x0, kept)
    # SciPy's test is against ||b||, also with x0: the residual must reach rtol·||b||.
    assert np.linalg.norm(b - A @ x) <= 2e-10 * np.linalg.norm(b)


def test_not_converged_is_positive_and_breakdown_negative():
    A = load("gr_30_30")
    b = rhs(A.shape[0], np.float64)
    x, info = vla.cg(A, b, rtol=1e-12, maxiter=3)
    assert info > 0
    # CG on a symmetric indefinite matrix breaks down (pᴴAp <= 0) far from the solution.
    S = sp.csr_array(sp.diags_array([1.0, -1.0]))
    x, info = vla.cg(S, np.array([1.0, 1.0]), rtol=1e-10)
    assert info < 0


def test_zero_rhs_gives_zero_solution():
    A = load("gr_30_30").astype(np.float32)
    x, info = vla.cg(A, np.zeros(A.shape[0], dtype=np.float32))
    assert info == 0 and not x.any() and x.dtype == np.float32


@pytest.mark.parametrize("operator", [False, True])
def test_minres_shift(operator):
    A = load("Laplace3D10")
    b = rhs(A.shape[0], np.float64)
    A_in = LinearOperator(A.shape, matvec=lambda v: A @ v, dtype=A.dtype) if operator else A
    x, info = vla.minres(A_in, b, rtol=1e-10, shift=0.5)
    assert info == 0
    shifted = A - 0.5 * sp.identity(A.shape[0])
    assert np.linalg.norm(b - shifted @ x) <= 2e-10 * np.linalg.norm(b)
