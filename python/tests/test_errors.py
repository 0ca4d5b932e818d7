"""Every failure path: Python-side checks before any work, and library statuses as exceptions."""
import numpy as np
import pytest
import scipy.sparse as sp

import vexasparse
import vexasparse.linalg as vla
from vexasparse import Status
from vexasparse import _core
from vexasparse._errors import error_for

A3 = sp.csr_array(np.array([[4.0, 1, 0], [1, 4, 1], [0, 1, 4]]))
B3 = np.ones(3)


# (call, exception, text in the message)
INPUT_ERRORS = {
    "non-square": (lambda: vexasparse.solve(sp.csr_array(np.ones((2, 3))), np.ones(2)), ValueError, "square"),
    "b length": (lambda: vexasparse.solve(A3, np.ones(4)), ValueError, "length 4"),
    "b matrix": (lambda: vexasparse.solve(A3, np.ones((3, 2))), ValueError, "vector"),
    "x0 length": (lambda: vexasparse.solve(A3, B3, x0=np.ones(2)), ValueError, "x0 has length 2"),
    "3-d A": (lambda: vexasparse.solve(np.ones((3, 3, 3)), B3), ValueError, "2-D"),
    "long double": (lambda: vexasparse.solve(A3.astype(np.longdouble), B3), TypeError, "extended precision"),
    "object b": (lambda: vexasparse.solve(A3, np.array(["a", "b", "c"])), TypeError, "dtype"),
    "complex b, real A": (lambda: vexasparse.Solver(A3).solve(B3 + 1j), TypeError, "complex"),
    "solver": (lambda: vexasparse.solve(A3, B3, "lsqr"), ValueError, "unknown solver"),
    "preconditioner": (lambda: vexasparse.solve(A3, B3, "cg", "ilut"), ValueError, "unknown preconditioner"),
    "platform": (lambda: vexasparse.solve(A3, B3, platform="tpu"), ValueError, "unknown platform"),
    "option": (lambda: vexasparse.solve(A3, B3, "cg", "jacobi", restart=5), TypeError, "restart"),
    "reordering": (lambda: vexasparse.solve(A3, B3, reordering="rcm"), ValueError, "reordering"),
    "maxiter": (lambda: vexasparse.solve(A3, B3, maxiter=-1), ValueError, "maxiter"),
    "huge": (lambda: vexasparse.solve(sp.coo_array(([1.0], ([0], [0])), shape=(2**31, 2**31)), np.ones(1)),
             ValueError, r"2\*\*31 - 1"),
    "scipy b length": (lambda: vla.cg(A3, np.ones(2)), ValueError, "length 2"),
    "scipy rtol": (lambda: vla.cg(A3, B3, rtol=-1.0), ValueError, "rtol"),
    "scipy M shape": (lambda: vla.cg(A3, B3, M=sp.identity(4)), ValueError, "preconditioner has shape"),
    "scipy M name": (lambda: vla.cg(A3, B3, M="ilut"), ValueError, "unknown preconditioner"),
    "gmres callback_type": (lambda: vla.gmres(A3, B3, callback=print, callback_type="y"), ValueError, "callback_type"),
}


@pytest.mark.parametrize("case", INPUT_ERRORS)
def test_input_errors_before_any_work(case):
    call, exc, text = INPUT_ERRORS[case]
    with pytest.raises(exc, match=text):
        call()


# Library statuses: (call, exception class, status, the library's text)
LIBRARY_ERRORS = {
    "relative tolerance": (lambda: vexasparse.solve(A3, B3, rtol=0.0), vexasparse.ArgumentError,
                           Status.ARGUMENT_ERROR, "argument error: config.relativeTolerance > 0.0"),
    "absolute tolerance": (lambda: vexasparse.solve(A3, B3, atol=0.0), vexasparse.ArgumentError,
                           Status.ARGUMENT_ERROR, "argument error: config.absoluteTolerance > 0.0"),
    "divergence tolerance": (lambda: vexasparse.solve(A3, B3, divergence_tolerance=0.5), vexasparse.ArgumentError,
                             Status.ARGUMENT_ERROR, "argument error: config.divergenceTolerance >= 1.0"),
    "restart": (lambda: vexasparse.solve(A3, B3, "gmres", restart=-1), vexasparse.ArgumentError,
                Status.ARGUMENT_ERROR, "argument error: solverOpts.restart >= 0"),
    "block size": (lambda: vexasparse.solve(A3, B3, "cg", "blockjacobi", block_size=0), vexasparse.ArgumentError,
                   Status.ARGUMENT_ERROR, "argument error: precondOpts.blockSize > 0"),
    "classical threshold": (lambda: vexasparse.solve(A3, B3, "cg", "amg", coarsening=1, classical_threshold=1.0),
                            vexasparse.ArgumentError, Status.ARGUMENT_ERROR,
                            "argument error: 0 <= precondOpts.classicalThreshold < 1"),
    "debug": (lambda: vexasparse.solve(A3, B3, debug=2), vexasparse.ArgumentError, Status.ARGUMENT_ERROR,
              "argument error: platformOpts.debug != {0, 1}"),
    "zero pivot": (lambda: vexasparse.solve(sp.csr_array(np.array([[0.0, 1], [1, 0]])), np.ones(2), "gmres", "ilu0"),
                   vexasparse.PreconditionerError, Status.PRECONDITIONER_ERROR, "preconditioner error: "),
    "gpu": (lambda: vexasparse.solve(A3, B3, platform="cuda"), vexasparse.VexaSparseError, None, ""),
}


@pytest.mark.parametrize("case", LIBRARY_ERRORS)
def test_library_status_raises_with_its_text(case):
    call, exc, status, text = LIBRARY_ERRORS[case]
    with pytest.raises(exc) as e:
        call()
    assert isinstance(e.value, vexasparse.VexaSparseError)
    if status is not None:
        assert e.value.status is status
    assert e.value.text.startswith(text)
    assert e.value.status is not Status.NO_ERROR


def test_data_format_error_from_bad_csr_arrays():
    """Arrays SciPy cannot even sort: the library's own check reports them at execution
    (through the binding, which hands over the status and the text)."""
    s = _core.Session()
    s.set_solver("cg", {})
    bad_ptr = np.array([0, 3, 2], dtype=np.int32)  # decreasing row pointer
    s.set_sparse("csr", 2, 2, 2, np.ones(2), bad_ptr, np.array([0, 1], dtype=np.int32), np.zeros(2), np.ones(2), [])
    status, text, result_text, fields = s.execute(1e-6, 1e-50, 1e5, 10, 0.0, None, False, False, True, True)
    assert status == Status.DATA_FORMAT_ERROR
    assert text == "error: csr row pointers must not decrease"
    assert result_text == "error: solver did not successfully execute\n"
    assert isinstance(error_for(status, text), vexasparse.DataFormatError)


def test_every_status_has_its_exception_class():
    seen = set()
    for status in Status:
        if status is Status.NO_ERROR:
            continue
        err = error_for(int(status), "text")
        assert isinstance(err, vexasparse.VexaSparseError) and err.status is status and err.text == "text"
        seen.add(type(err))
    assert len(seen) == len(Status) - 1
    assert error_for(99, "odd").status is Status.UNSPECIFIED_ERROR
