"""Callbacks with SciPy's semantics, Python exceptions inside callbacks and operators, Ctrl-C."""
import os
import signal
import threading
import time

import numpy as np
import pytest
import scipy.sparse.linalg as sla
from scipy.sparse.linalg import LinearOperator

import vexasparse
import vexasparse.linalg as vla
from conftest import load, rhs

pytestmark = pytest.mark.skipif(not vexasparse._core.has_monitor, reason="library built without monitors")


@pytest.fixture(scope="module")
def system():
    A = load("gr_30_30")
    return A, rhs(A.shape[0], np.float64)


@pytest.mark.parametrize("method", ["cg", "bicg", "bicgstab", "minres"])
def test_iterate_callback_once_per_iteration(method, system):
    A, b = system
    iterates = []
    x, info = getattr(vla, method)(A, b, rtol=1e-8, callback=lambda xk: iterates.append(xk))
    assert info == 0
    # The library counts its iterations as SciPy does for these methods: compare the counts
    # (not for minres, where SciPy stops on estimates and so earlier).
    if method != "minres":
        ref = []
        getattr(sla, method)(A, b, rtol=1e-8, callback=lambda xk: ref.append(1))
        assert abs(len(iterates) - len(ref)) <= max(2, len(ref) // 10)
    assert all(xk.shape == b.shape and xk.dtype == b.dtype for xk in iterates)
    assert np.array_equal(iterates[-1], x)
    # Each is a copy: they differ from one iteration to the next.
    assert not np.array_equal(iterates[0], iterates[-1])


@pytest.mark.parametrize("callback_type", [None, "pr_norm", "legacy"])
def test_gmres_residual_callback_once_per_cycle(callback_type, system):
    A, b = system
    norms = []
    x, info = vla.gmres(A, b, rtol=1e-10, restart=10, callback=norms.append, callback_type=callback_type)
    assert info == 0 and len(norms) >= 2
    assert all(isinstance(v, float) for v in norms)
    # Without a preconditioner the value after the last cycle is the true relative residual.
    assert norms[-1] == pytest.approx(np.linalg.norm(b - A @ x) / np.linalg.norm(b), rel=1e-3)
    assert norms[-1] <= 1e-10


def test_gmres_x_callback_once_per_cycle(system):
    A, b = system
    iterates = []
    x, info = vla.gmres(A, b, rtol=1e-10, restart=10, callback=iterates.append, callback_type="x")
    assert info == 0 and np.array_equal(iterates[-1], x)


def test_legacy_gmres_counts_inner_steps(system):
    A, b = system
    norms = []
    x, info = vla.gmres(A, b, rtol=1e-14, restart=10, maxiter=25, callback=norms.append, callback_type="legacy")
    assert info > 0 and len(norms) == 3  # 25 inner steps: 3 cycles of 10


class Boom(Exception):
    pass


def test_exception_in_callback_stops_the_solve_and_is_reraised(system):
    A, b = system
    calls = []

    def callback(xk):
        calls.append(1)
        if len(calls) == 3:
            raise Boom("from the callback")

    with pytest.raises(Boom, match="from the callback"):
        vla.cg(A, b, rtol=1e-12, callback=callback)
    assert len(calls) == 3


@pytest.mark.parametrize("where", ["operator", "preconditioner"])
def test_exception_in_operator_or_preconditioner_is_reraised(where, system):
    A, b = system
    calls = []

    def failing(v):
        calls.append(1)
        if len(calls) == 4:
            raise Boom(where)
        return A @ v if where == "operator" else v / A.diagonal()

    op = LinearOperator(A.shape, matvec=failing, dtype=A.dtype)
    with pytest.raises(Boom, match=where):
        if where == "operator":
            vla.cg(op, b, rtol=1e-12)
        else:
            vla.cg(A, b, rtol=1e-12, M=op)
    # Stopped at the next exit test: at most a few more products, not the whole solve.
    assert len(calls) <= 6


def test_operator_returning_the_wrong_length_is_an_error(system):
    A, b = system
    op = LinearOperator(A.shape, matvec=lambda v: np.ones(3), dtype=A.dtype)
    with pytest.raises(ValueError):
        vla.cg(op, b)


def test_ctrl_c_interrupts_a_solve(system):
    """SIGINT during a solve on the main thread: KeyboardInterrupt, the solve stopped early,
    and the next solve on the same Solver runs normally."""
    A, b = system
    products = []

    def slow(v):
        products.append(1)
        time.sleep(0.005)
        return A @ v

    s = vexasparse.Solver(LinearOperator(A.shape, matvec=slow, dtype=A.dtype), "cg", "none", stagnation_check=False)
    timer = threading.Timer(0.1, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            s.solve(b, rtol=1e-300, atol=1e-300, maxiter=100000)
    finally:
        timer.cancel()
    # Uninterrupted, the solve would run about 150 iterations (until CG breaks down at r = 0).
    assert len(products) < 100
    x, info = s.solve(b, rtol=1e-8)
    assert info.converged


def test_ctrl_c_from_inside_a_callback(system):
    A, b = system
    calls = []

    def callback(xk):
        calls.append(1)
        if len(calls) == 5:
            os.kill(os.getpid(), signal.SIGINT)
        elif len(calls) > 5:
            time.sleep(0.01)  # the signal arrives asynchronously: give it time

    with pytest.raises(KeyboardInterrupt):
        vla.cg(A, b, rtol=1e-300, maxiter=10**6, callback=callback)
    # Uninterrupted, about 150 iterations (until CG breaks down at r = 0).
    assert len(calls) <= 40


def test_solver_solves_normally_after_an_exception_in_its_preconditioner(system):
    A, b = system
    state = {"fail": True}

    def precond(v):
        if state["fail"]:
            raise Boom("once")
        return v / A.diagonal()

    s = vexasparse.Solver(A, "cg", precond)
    with pytest.raises(Boom):
        s.solve(b, rtol=1e-10)
    state["fail"] = False
    x, info = s.solve(b, rtol=1e-10)
    assert info.converged and info.iterations > 0
    assert np.linalg.norm(b - A @ x) <= 2e-10 * np.linalg.norm(b)
