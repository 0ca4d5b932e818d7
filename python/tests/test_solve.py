"""The one-call solve, the reusable Solver and the inputs they accept."""
import numpy as np
import pytest
import scipy.sparse as sp
from scipy.sparse.linalg import LinearOperator

import vexasparse
from vexasparse import Flag, Status
from conftest import eps, in_dtype, load, poisson2d, rhs


def test_solve_reports_a_complete_info(dtype):
    A = in_dtype(load("gr_30_30"), dtype)
    b = rhs(A.shape[0], dtype)
    rtol = 1e-4 if dtype in (np.float32, np.complex64) else 1e-10
    x, info = vexasparse.solve(A, b, "cg", "jacobi", rtol=rtol)
    assert x.dtype == dtype
    assert info.flag is Flag.RELATIVE_CONVERGENCE and info.converged
    assert info.flag_text == "the solver converged to the relative tolerance"
    assert info.status is Status.NO_ERROR
    assert info.status_text.startswith("cg with jacobi converged at iteration")
    assert info.solver == "cg" and info.preconditioner == "jacobi"
    h = info.residual_history
    assert h.shape == (info.iterations + 1,) and h[0] == 1.0 and h[-1] == info.relative_residual
    assert info.relative_residual <= rtol
    # The recomputed residual is independent of the library's recurrence.
    r = b.astype(np.complex128) - A.astype(np.complex128) @ x
    assert info.true_residual == pytest.approx(np.linalg.norm(r), rel=1e-6)
    assert info.true_relative_residual <= 2 * rtol + 2000 * eps(dtype)
    assert info.total_time == pytest.approx(info.solver_time + info.preconditioner_time + info.overhead_time)


@pytest.mark.parametrize("solver,pc", [("gmres", "ilu0"), ("bicgstab", "blockjacobi"), ("bicgstabl", "ilu0"),
                                       ("bicg", "jacobi"), ("minres", "none"), ("cg", "ainv"), ("cg", "fainv")])
def test_every_solver_and_preconditioner(solver, pc):
    A = load("Laplace3D10")
    b = rhs(A.shape[0], np.float64)
    x, info = vexasparse.solve(A, b, solver, pc, rtol=1e-9)
    assert info.converged, info.status_text
    assert np.linalg.norm(b - A @ x) <= 1e-8 * np.linalg.norm(b)


def test_classical_multigrid_takes_fewer_iterations_on_a_2d_poisson_grid():
    # Classical coarsening suits the 5-point Laplacian better than the default smoothed
    # aggregation; the hybrid Gauss-Seidel smoother keeps the cycle symmetric for CG.
    A = poisson2d(128)
    b = rhs(A.shape[0], np.float64)
    rtol = 1e-8
    x, info = vexasparse.solve(A, b, "cg", "amg", rtol=rtol, coarsening=1, smoother=3)
    assert info.converged, info.status_text
    assert info.preconditioner == "amg (classical coarsening, V-cycle, hybrid gauss-seidel, 1 sweep)"
    assert np.linalg.norm(b - A @ x) <= 2 * rtol * np.linalg.norm(b)
    _, default = vexasparse.solve(A, b, "cg", "amg", rtol=rtol)
    assert default.converged, default.status_text
    assert info.iterations < default.iterations


def test_non_convergence_is_a_result_unless_checked():
    A = load("gr_30_30")
    b = rhs(A.shape[0], np.float64)
    x, info = vexasparse.solve(A, b, "cg", "none", rtol=1e-12, maxiter=2)
    assert info.flag is Flag.MAX_ITERATIONS_REACHED and not info.converged
    assert info.status is Status.NON_CONVERGENCE and info.iterations == 2
    with pytest.raises(vexasparse.NonConvergenceError) as e:
        vexasparse.solve(A, b, "cg", "none", rtol=1e-12, maxiter=2, check=True)
    assert e.value.status is Status.NON_CONVERGENCE
    assert np.array_equal(e.value.x, x) and e.value.info.iterations == 2


# Every input form of one matrix gives the same answer.
FORMS = {
    "csr": lambda A: A.tocsr(),
    "csc": lambda A: A.tocsc(),
    "coo": lambda A: A.tocoo(),
    "coo canonical": lambda A: sp.coo_array(A.tocsr()).tocsr().tocoo(),
    "csr matrix": lambda A: sp.csr_matrix(A),
    "bsr": lambda A: A.tobsr(),
    "dia": lambda A: A.todia(),
    "lil": lambda A: sp.lil_matrix(A),
    "dense": lambda A: A.toarray(),
    "csr int64": lambda A: sp.csr_array((A.data, A.indices.astype(np.int64), A.indptr.astype(np.int64)),
                                        shape=A.shape),
    "unsorted csr": lambda A: unsorted(A),
    "operator": lambda A: LinearOperator(A.shape, matvec=lambda v: A @ v, dtype=A.dtype),
}


def unsorted(A):
    B = sp.csr_array(A, copy=True)
    for i in range(B.shape[0]):
        s = slice(B.indptr[i], B.indptr[i + 1])
        B.indices[s] = B.indices[s][::-1]
        B.data[s] = B.data[s][::-1]
    B.has_sorted_indices = False
    return B


@pytest.mark.parametrize("form", FORMS)
def test_input_forms(form, poisson):
    b = rhs(poisson.shape[0], np.float64)
    A = FORMS[form](poisson)
    x, info = vexasparse.solve(A, b, "cg", "none" if form == "operator" else "ilu0", rtol=1e-12)
    assert info.converged
    assert np.linalg.norm(b - poisson @ x) <= 1e-11 * np.linalg.norm(b)


def test_csr_double_int32_is_not_copied(poisson):
    s = vexasparse.Solver(poisson, "cg", "jacobi")
    op = s._operand
    assert np.shares_memory(op.values, poisson.data)
    assert np.shares_memory(op.index1, poisson.indptr) and np.shares_memory(op.index2, poisson.indices)


@pytest.mark.parametrize("in_type,b_type,out_type", [
    (np.float32, np.float32, np.float32), (np.float32, np.float64, np.float64), (np.float16, np.float16, np.float32),
    (np.int64, np.int32, np.float64), (np.float32, np.int32, np.float64), (np.float64, np.complex64, np.complex128),
    (np.complex64, np.complex64, np.complex64), (np.float32, np.complex64, np.complex64)])
def test_working_dtype(in_type, b_type, out_type, poisson):
    # SciPy's sparse formats have no float16: a dense array then.
    A = poisson.toarray().astype(in_type) if in_type == np.float16 else poisson.astype(in_type)
    b = np.ones(A.shape[0], dtype=b_type)
    x, info = vexasparse.solve(A, b, "cg", "jacobi", rtol=1e-3)
    assert x.dtype == out_type and info.converged


def test_reusable_solver_generates_the_preconditioner_once():
    A = load("gr_30_30")
    s = vexasparse.Solver(A, "gmres", "ilu0", restart=30)
    times = []
    for seed in range(4):
        b = rhs(A.shape[0], np.float64, seed)
        x, info = s.solve(b, rtol=1e-10)
        assert info.converged and info is s.info
        assert np.linalg.norm(b - A @ x) <= 1e-9 * np.linalg.norm(b)
        times.append((info.preconditioner_time, info.overhead_time))
    first_pc, first_overhead = times[0]
    assert first_pc > 0
    for pc, overhead in times[1:]:
        # Nothing is generated or prepared again: the library's own counters show it.
        assert pc < 0.1 * first_pc
        assert overhead <= first_overhead


def test_reusable_solver_with_user_preconditioner_and_matrix_free_operator():
    A = load("gr_30_30")
    calls = {"A": 0, "M": 0}

    def matvec(v):
        calls["A"] += 1
        return A @ v

    def precond(v):
        calls["M"] += 1
        return v / A.diagonal()

    s = vexasparse.Solver(LinearOperator(A.shape, matvec=matvec, dtype=A.dtype), "cg", precond)
    b = rhs(A.shape[0], np.float64)
    x, info = s.solve(b, rtol=1e-10)
    assert info.converged and s.plan.splitlines()[0].endswith("matrix free")
    # At least one product and one preconditioner application per iteration went through Python.
    assert calls["M"] >= info.iterations and calls["A"] >= info.iterations
    assert np.linalg.norm(b - A @ x) <= 1e-9 * np.linalg.norm(b)


@pytest.mark.skipif(not vexasparse._core.has_monitor, reason="library built without monitors")
def test_callback_of_solve_sees_each_iteration_and_can_stop():
    A = load("gr_30_30")
    b = rhs(A.shape[0], np.float64)
    seen = []
    x, info = vexasparse.solve(A, b, "cg", "none", rtol=1e-10,
                               callback=lambda it, rr, xk: seen.append((it, rr, xk)) or it == 5)
    assert info.flag is Flag.USER_INTERRUPTED and info.iterations == 5
    assert [s[0] for s in seen] == list(range(6))
    assert np.array_equal(seen[-1][2], x)
    # The same norm, summed once by the solver's fused update and once more for the result.
    assert seen[-1][1] == pytest.approx(info.relative_residual, rel=1e-13)
