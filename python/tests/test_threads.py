"""Solves in several Python threads run at the same time (the GIL is released)."""
import threading

import numpy as np
import pytest

import vexasparse
from conftest import load, rhs


def test_threads_give_the_serial_answers():
    A = load("Laplace3D10")
    bs = [rhs(A.shape[0], np.float64, seed) for seed in range(4)]
    serial = [vexasparse.solve(A, b, "bicgstab", "ilu0", rtol=1e-10)[0] for b in bs]
    results = [None] * len(bs)

    def work(i):
        results[i] = vexasparse.solve(A, bs[i], "bicgstab", "ilu0", rtol=1e-10)[0]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(bs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, want in zip(results, serial):
        np.testing.assert_allclose(got, want, rtol=1e-12, atol=0)


@pytest.mark.skipif(not vexasparse._core.has_monitor, reason="library built without monitors")
def test_two_solves_are_in_progress_at_once():
    """Solve 1 waits inside its callback until solve 2 (another thread) has run an
    iteration: only possible when both run at the same time."""
    A = load("gr_30_30")
    b = rhs(A.shape[0], np.float64)
    second_running = threading.Event()
    outcome = {}

    def first():
        def wait(it, rr, xk):
            if it == 1:
                outcome["overlap"] = second_running.wait(timeout=60)
            return False
        outcome["first"] = vexasparse.solve(A, b, "cg", "none", rtol=1e-8, callback=wait)[1].converged

    def second():
        def signal(it, rr, xk):
            second_running.set()
            return False
        outcome["second"] = vexasparse.solve(A, b, "cg", "none", rtol=1e-8, callback=signal)[1].converged

    t1 = threading.Thread(target=first)
    t1.start()
    t2 = threading.Thread(target=second)
    t2.start()
    t1.join()
    t2.join()
    assert outcome == {"overlap": True, "first": True, "second": True}


def test_one_solver_is_not_shared_by_two_running_solves():
    A = load("gr_30_30")
    b = rhs(A.shape[0], np.float64)
    s = vexasparse.Solver(A, "cg", "none")
    entered, release = threading.Event(), threading.Event()
    errors = []

    def hold(it, rr, xk):
        entered.set()
        release.wait(timeout=60)
        return True

    t = threading.Thread(target=lambda: s.solve(b, callback=hold) if vexasparse._core.has_monitor else None)
    if not vexasparse._core.has_monitor:
        pytest.skip("library built without monitors")
    t.start()
    entered.wait(timeout=60)
    try:
        s.solve(b)
    except RuntimeError as e:
        errors.append(e)
    release.set()
    t.join()
    assert errors and "another thread" in str(errors[0])
