// The thin layer between Python and the exported C interface: one Session is one
// library handle with one plan. Argument normalisation, option names and the result
// objects live in the Python package; this file only forwards arrays without copying,
// runs executions with the GIL released, and carries Python callbacks across the
// handle's worker thread.
#include "Catalogue.h"
#include "vexasparse.h"

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/string.h>

#include <algorithm>
#include <atomic>
#include <complex>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace nb = nanobind;
namespace catalogue = vexasparse::catalogue;

namespace {

using AnyArray = nb::ndarray<nb::c_contig, nb::device::cpu, nb::ndim<1>>;

// Scalar codes shared with the Python layer: float, double, complex float, complex double.
enum Scalar { S = 1, D = 2, C = 3, Z = 4 };

template <typename F> decltype(auto) byScalar(int scalar, F&& f) {
    switch (scalar) {
    case S:
        return f(static_cast<float*>(nullptr));
    case D:
        return f(static_cast<double*>(nullptr));
    case C:
        return f(static_cast<std::complex<float>*>(nullptr));
    case Z:
        return f(static_cast<std::complex<double>*>(nullptr));
    }
    throw nb::value_error("unknown scalar code");
}

// Per precision: the library's scalar type (its complex records have the layout of
// std::complex) and its data setters.
template <typename T> struct CType;
template <> struct CType<float> {
    using type = float;
    static constexpr auto csr = vexaSparseSetScsrData;
    static constexpr auto csc = vexaSparseSetScscData;
    static constexpr auto coo = vexaSparseSetScooData;
    static constexpr auto matrixFree = vexaSparseSetSmatrixfreeData;
};
template <> struct CType<double> {
    using type = double;
    static constexpr auto csr = vexaSparseSetDcsrData;
    static constexpr auto csc = vexaSparseSetDcscData;
    static constexpr auto coo = vexaSparseSetDcooData;
    static constexpr auto matrixFree = vexaSparseSetDmatrixfreeData;
};
template <> struct CType<std::complex<float>> {
    using type = vexaSparseComplexFloat;
    static constexpr auto csr = vexaSparseSetCcsrData;
    static constexpr auto csc = vexaSparseSetCcscData;
    static constexpr auto coo = vexaSparseSetCcooData;
    static constexpr auto matrixFree = vexaSparseSetCmatrixfreeData;
};
template <> struct CType<std::complex<double>> {
    using type = vexaSparseComplexDouble;
    static constexpr auto csr = vexaSparseSetZcsrData;
    static constexpr auto csc = vexaSparseSetZcscData;
    static constexpr auto coo = vexaSparseSetZcooData;
    static constexpr auto matrixFree = vexaSparseSetZmatrixfreeData;
};
template <typename T> using CT = typename CType<T>::type;
static_assert(sizeof(vexaSparseComplexDouble) == sizeof(std::complex<double>));

template <typename T> T* dataOf(const AnyArray& a, const char* name) {
    if (a.dtype() != nb::dtype<T>()) throw nb::type_error((std::string(name) + ": wrong dtype").c_str());
    return static_cast<T*>(a.data());
}

std::string lastStatus(vexaSparseHandle h) {
    char buf[1024];
    if (vexaSparseGetLastStatusString(h, buf, sizeof buf) != vexaSparseNoError) return "";
    return buf;
}

// Raises vexasparse.VexaSparseError (the subclass for the status) with the library's text.
[[noreturn]] void raiseStatus(int status, const std::string& text) {
    nb::object error = nb::module_::import_("vexasparse._errors").attr("error_for")(status, text);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw nb::python_error();
}

// The handle interrupted by Ctrl-C: the solve running on the main thread, if any.
std::atomic<vexaSparseHandle> sigintTarget{nullptr};
volatile std::sig_atomic_t sigintSeen = 0;

extern "C" void onSigint(int) {
    sigintSeen = 1;
#ifdef VEXASPARSE_HAS_MONITOR
    if (vexaSparseHandle h = sigintTarget.load()) vexaSparseInterrupt(h);
#endif
}

class Session;

// A Python callable called from the worker thread: a matrix-free product, a user
// preconditioner or a monitor.
struct Callback {
    Session* owner;
    nb::object fn;
    int n;
    int scalar;
};

class Session {
public:
    Session() {
        if (vexaSparseCreate(&handle_) != vexaSparseNoError)
            raiseStatus(vexaSparseUnspecifiedError, "cannot create a library handle");
        if (vexaSparseCreatePlan(handle_, &plan_) != vexaSparseNoError) {
            const std::string text = lastStatus(handle_);
            vexaSparseDestroy(handle_);
            raiseStatus(vexaSparsePlanError, text);
        }
    }
    ~Session() {
        // The worker is idle between calls: destroying waits for nothing.
        vexaSparseDestroyPlan(plan_);
        vexaSparseDestroy(handle_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void check(vexaSparseStatus s) const {
        if (s != vexaSparseNoError) raiseStatus(s, lastStatus(handle_));
    }

    void setPlatform(const std::string& name, nb::dict o) {
        setComponent(catalogue::Kind::Platform, "platform", name, o);
    }
    void setSolver(const std::string& name, nb::dict o) {
        setComponent(catalogue::Kind::Solver, "solver", name, o);
    }
    void setPreconditioner(const std::string& name, nb::dict o) {
        setComponent(catalogue::Kind::Preconditioner, "preconditioner", name, o);
    }

    // fn(op, x) -> M^-1 x (op 'N') or M^-H x (op 'C'), called on the worker thread.
    void setUserPreconditioner(int scalar, int n, nb::object fn) {
        auto cb = std::make_unique<Callback>(Callback{this, fn, n, scalar});
        vexaSparseUserDefinedOptions opts;
        check(vexaSparseUserDefinedOptionsInit(handle_, &opts));
        byScalar(scalar, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            assign<T>(opts);
        });
        check(vexaSparseSetUserDefinedPreconditioner(handle_, plan_, &opts, cb.get()));
        preconditioner_ = std::move(cb);
    }

    // kind: "csr" (values, rowPtr, colInd), "csc" (values, rowInd, colPtr), "coo" (values, rowInd, colInd).
    void setSparse(const std::string& kind, int scalar, int n, int nnz, AnyArray values, AnyArray i1,
                   AnyArray i2, AnyArray x, AnyArray b, nb::list keep) {
        const int* p = dataOf<int>(i1, "index array");
        const int* q = dataOf<int>(i2, "index array");
        byScalar(scalar, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            auto* a = reinterpret_cast<const CT<T>*>(dataOf<T>(values, "values"));
            auto* xp = reinterpret_cast<CT<T>*>(dataOf<T>(x, "x"));
            auto* bp = reinterpret_cast<const CT<T>*>(dataOf<T>(b, "b"));
            check(setData<T>(kind, n, nnz, a, p, q, xp, bp));
        });
        keep_ = keep;
    }

    // fn(op, x) -> A x ('N'), A^T x ('T') or A^H x ('C'), called on the worker thread.
    void setMatrixFree(int scalar, int n, nb::object fn, AnyArray x, AnyArray b, nb::list keep) {
        auto cb = std::make_unique<Callback>(Callback{this, fn, n, scalar});
        byScalar(scalar, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            auto* xp = reinterpret_cast<CT<T>*>(dataOf<T>(x, "x"));
            auto* bp = reinterpret_cast<const CT<T>*>(dataOf<T>(b, "b"));
            check(setMatrixFreeData<T>(n, &product<T>, cb.get(), xp, bp));
        });
        operator_ = std::move(cb);
        keep_ = keep;
    }

    // fn(iteration, relative residual[, x]) -> bool stop; None removes the monitor.
    void setMonitor(nb::object fn, bool withIterate, int scalar, int n) {
#ifdef VEXASPARSE_HAS_MONITOR
        if (fn.is_none()) {
            monitor_.reset();
            check(vexaSparseSetMonitor(handle_, plan_, nullptr, nullptr));
            check(vexaSparseSetIterateMonitor(handle_, plan_, nullptr, nullptr));
            return;
        }
        auto cb = std::make_unique<Callback>(Callback{this, fn, n, scalar});
        if (withIterate) {
            byScalar(scalar, [&](auto* tag) {
                using T = std::remove_pointer_t<decltype(tag)>;
                check(vexaSparseSetIterateMonitor(handle_, plan_, &iterateMonitor<T>, cb.get()));
            });
        } else {
            check(vexaSparseSetMonitor(handle_, plan_, &residualMonitor, cb.get()));
        }
        monitor_ = std::move(cb);
#else
        (void)withIterate;
        (void)scalar;
        (void)n;
        if (!fn.is_none()) throw nb::type_error("this build of the library has no monitors");
#endif
    }

    // Runs the plan with the GIL released. Returns (status, status text, result text, fields).
    nb::tuple execute(double rtol, double atol, double dtol, int maxit, double maxRuntime, nb::object history,
                      bool useInitialGuess, bool useBest, bool stagnation, bool mainThread) {
        vexaSparseConfig config;
        check(vexaSparseConfigInit(handle_, &config));
        config.relativeTolerance = rtol;
        config.absoluteTolerance = atol;
        config.divergenceTolerance = dtol;
        config.maxIterations = maxit;
        config.maxRuntime = maxRuntime;
        config.useInitialGuess = useInitialGuess;
        config.useBestAnswer = useBest;
        config.useStagnationCheck = stagnation;
        if (!history.is_none()) {
            auto h = nb::cast<nb::ndarray<double, nb::c_contig, nb::device::cpu, nb::ndim<1>>>(history);
            if (static_cast<long long>(h.shape(0)) < static_cast<long long>(maxit) + 1)
                throw nb::value_error("history: fewer than maxit + 1 elements");
            config.residualVector = h.data();
        }
        vexaSparseResult result;
        std::memset(&result, 0, sizeof result);
        failed_.store(false);

        struct sigaction ours {};
        struct sigaction previous {};
        bool watching = false;
        // Ctrl-C is watched only where Python handles it: on the main thread, unless ignored.
        if (mainThread && sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigintSeen = 0;
            ours.sa_handler = onSigint;
            sigemptyset(&ours.sa_mask);
            watching = sigaction(SIGINT, &ours, &previous) == 0;
            if (watching) sigintTarget.store(handle_);
        }
        vexaSparseStatus status;
        std::string statusText;
        std::string resultText;
        auto run = [&] {
            nb::gil_scoped_release released;
            status = vexaSparseExecutePlan(handle_, plan_, &config, &result);
            statusText = lastStatus(handle_);
            char buf[2048];
            if (vexaSparseGetResultString(handle_, &result, buf, sizeof buf) == vexaSparseNoError)
                resultText = buf;
        };
        run();
        // A Ctrl-C that came after the previous solve had passed its last exit test left its
        // request behind; it stops this solve at iteration 0 and is consumed there: run again.
        if (stalePending_ && !(watching && sigintSeen) && !failed_.load() &&
            result.flag == vexaSparseUserInterrupted && result.iterations == 0)
            run();
        stalePending_ = false;
        if (interrupted_ && result.flag != vexaSparseUserInterrupted) stalePending_ = true;
        interrupted_ = false;
        std::unique_ptr<nb::python_error> callbackError = std::move(pending_);
        if (watching) {
            sigintTarget.store(nullptr);
            sigaction(SIGINT, &previous, nullptr);
            if (sigintSeen) {
                if (result.flag != vexaSparseUserInterrupted) stalePending_ = true;
                // Hand the signal to Python's own handler: KeyboardInterrupt by default.
                std::raise(SIGINT);
                if (PyErr_CheckSignals() != 0) throw nb::python_error();
            }
        }
        if (callbackError) {
            callbackError->restore();
            throw nb::python_error();
        }
        nb::dict r;
        r["flag"] = static_cast<int>(result.flag);
        r["iterations"] = result.iterations;
        r["initial_residual"] = result.initialResidual;
        r["relative_residual"] = result.relativeResidual;
        r["absolute_residual"] = result.absoluteResidual;
        r["solver_time"] = result.solverTime;
        r["preconditioner_time"] = result.preconditionerTime;
        r["overhead_time"] = result.overheadTime;
        r["total_time"] = result.totalTime;
        return nb::make_tuple(static_cast<int>(status), statusText, resultText, r);
    }

    std::string planString() const {
        char buf[1024];
        check(vexaSparseGetPlanString(handle_, plan_, buf, sizeof buf));
        return buf;
    }

    std::string lastStatusText() const {
        return lastStatus(handle_);
    }

    // A Python exception in a callback: keep the first, stop the solve.
    // Operators and preconditioners cannot stop the solve themselves: they interrupt it;
    // a monitor stops it by its return value.
    void fail(nb::python_error&& e, bool interrupt) {
        if (!failed_.exchange(true)) pending_ = std::make_unique<nb::python_error>(std::move(e));
#ifdef VEXASPARSE_HAS_MONITOR
        if (interrupt) {
            interrupted_ = true;
            vexaSparseInterrupt(handle_);
        }
#else
        (void)interrupt;
#endif
    }
    bool failed() const {
        return failed_.load();
    }

private:
    // Builds the catalogue entry `name` with the options of o that it reads.
    void setComponent(catalogue::Kind kind, const char* what, const std::string& name, nb::dict o) {
        const catalogue::Entry* e = catalogue::find(kind, name);
        if (!e) throw nb::value_error(("unknown " + std::string(what) + " " + name).c_str());
        catalogue::Settings settings;
        for (const catalogue::Option* option : e->options) {
            if (!option || !o.contains(option->name)) continue;
            if (option->integer)
                settings.*option->integer = nb::cast<int>(o[option->name]);
            else
                settings.*option->real = nb::cast<double>(o[option->name]);
        }
        check(e->set(handle_, plan_, settings));
    }

    template <typename T>
    vexaSparseStatus setData(const std::string& kind, int n, int nnz, const CT<T>* a, const int* p,
                             const int* q, CT<T>* x, const CT<T>* b) {
        // Zero-based indices: SciPy's convention.
        if (kind == "csr") {
            vexaSparseCsrOptions o{0};
            return CType<T>::csr(handle_, plan_, &o, n, nnz, a, p, q, x, b);
        }
        if (kind == "csc") {
            vexaSparseCscOptions o{0};
            return CType<T>::csc(handle_, plan_, &o, n, nnz, a, p, q, x, b);
        }
        if (kind == "coo") {
            vexaSparseCooOptions o{0};
            return CType<T>::coo(handle_, plan_, &o, n, nnz, a, p, q, x, b);
        }
        throw nb::value_error(("unknown sparse format " + kind).c_str());
    }

    template <typename T>
    vexaSparseStatus setMatrixFreeData(int n, void (*f)(char, const CT<T>*, CT<T>*, void*), void* user,
                                       CT<T>* x, const CT<T>* b) {
        return CType<T>::matrixFree(handle_, plan_, nullptr, n, f, user, x, b);
    }

    template <typename T> static void assign(vexaSparseUserDefinedOptions& o) {
        if constexpr (std::is_same_v<T, float>) o.singleFunction = &product<T>;
        if constexpr (std::is_same_v<T, double>) o.doubleFunction = &product<T>;
        if constexpr (std::is_same_v<T, std::complex<float>>) o.singleComplexFunction = &product<T>;
        if constexpr (std::is_same_v<T, std::complex<double>>) o.doubleComplexFunction = &product<T>;
    }

    // y = fn(op, copy of x). The copy: Python code may keep the array after the call.
    template <typename T> static void product(char op, const CT<T>* xc, CT<T>* yc, void* user) {
        const T* x = reinterpret_cast<const T*>(xc);
        T* y = reinterpret_cast<T*>(yc);
        auto* cb = static_cast<Callback*>(user);
        const std::size_t n = static_cast<std::size_t>(cb->n);
        if (cb->owner->failed()) {
            std::fill(y, y + n, T(0));
            return;
        }
        nb::gil_scoped_acquire gil;
        try {
            T* copy = new T[n];
            std::copy(x, x + n, copy);
            nb::capsule owner(copy, [](void* p) noexcept { delete[] static_cast<T*>(p); });
            nb::ndarray<nb::numpy, T, nb::ndim<1>> in(copy, {n}, owner);
            nb::object out = cb->fn(std::string(1, op), in);
            auto arr = nb::cast<nb::ndarray<const T, nb::c_contig, nb::device::cpu>>(out);
            if (arr.size() != n) throw nb::value_error("the operator returned a vector of the wrong length");
            std::copy(arr.data(), arr.data() + n, y);
        } catch (nb::python_error& e) {
            cb->owner->fail(std::move(e), true);
            std::fill(y, y + n, T(0));
        } catch (const std::exception& e) {
            // Wrong dtype or shape of the returned array: a Python error like any other.
            PyErr_SetString(PyExc_ValueError, e.what());
            cb->owner->fail(nb::python_error(), true);
            std::fill(y, y + n, T(0));
        }
    }

#ifdef VEXASPARSE_HAS_MONITOR
    static int residualMonitor(void* user, int iteration, double relres) {
        auto* cb = static_cast<Callback*>(user);
        if (cb->owner->failed()) return 1;
        nb::gil_scoped_acquire gil;
        try {
            return nb::cast<bool>(cb->fn(iteration, relres)) ? 1 : 0;
        } catch (nb::python_error& e) {
            cb->owner->fail(std::move(e), false);
            return 1;
        }
    }

    template <typename T> static int iterateMonitor(void* user, int iteration, double relres, const void* x) {
        auto* cb = static_cast<Callback*>(user);
        if (cb->owner->failed()) return 1;
        nb::gil_scoped_acquire gil;
        try {
            const std::size_t n = static_cast<std::size_t>(cb->n);
            T* copy = new T[n];
            std::copy(static_cast<const T*>(x), static_cast<const T*>(x) + n, copy);
            nb::capsule owner(copy, [](void* p) noexcept { delete[] static_cast<T*>(p); });
            nb::ndarray<nb::numpy, T, nb::ndim<1>> xk(copy, {n}, owner);
            return nb::cast<bool>(cb->fn(iteration, relres, xk)) ? 1 : 0;
        } catch (nb::python_error& e) {
            cb->owner->fail(std::move(e), false);
            return 1;
        }
    }
#endif

    vexaSparseHandle handle_ = nullptr;
    vexaSparsePlan plan_ = nullptr;
    nb::list keep_; // the arrays the plan's data refer to
    std::unique_ptr<Callback> operator_;
    std::unique_ptr<Callback> preconditioner_;
    std::unique_ptr<Callback> monitor_;
    std::atomic<bool> failed_{false};
    bool stalePending_ = false; // an interrupt request may be left on the handle
    bool interrupted_ = false;  // a callback asked for an interrupt (worker thread, under the GIL)
    std::unique_ptr<nb::python_error> pending_;
};

} // namespace

NB_MODULE(_core, m) {
    m.doc() = "Low-level binding of the VexaSparse C interface (use the vexasparse package instead).";
    // Solvers kept in module globals live until the interpreter ends: not a leak worth a warning.
    nb::set_leak_warnings(false);
#ifdef VEXASPARSE_HAS_MONITOR
    m.attr("has_monitor") = true;
#else
    m.attr("has_monitor") = false;
#endif
    m.def("version", [] {
        vexaSparseHandle h = nullptr;
        int v = 0;
        if (vexaSparseCreate(&h) != vexaSparseNoError)
            raiseStatus(vexaSparseUnspecifiedError, "cannot create a handle");
        vexaSparseGetVersion(h, &v);
        vexaSparseDestroy(h);
        return v;
    });
    // (kind, name, description, option names) of every platform, solver and preconditioner.
    m.def("catalogue", [] {
        nb::list entries;
        for (const catalogue::Entry& e : catalogue::Entries) {
            const char* kind = e.kind == catalogue::Kind::Platform ? "platform"
                               : e.kind == catalogue::Kind::Solver ? "solver"
                                                                   : "preconditioner";
            nb::list options;
            for (const catalogue::Option* option : e.options)
                if (option) options.append(option->name);
            entries.append(nb::make_tuple(kind, e.name, e.description, nb::tuple(options)));
        }
        return entries;
    });
    nb::class_<Session>(m, "Session")
        .def(nb::init<>())
        .def("set_platform", &Session::setPlatform)
        .def("set_solver", &Session::setSolver)
        .def("set_preconditioner", &Session::setPreconditioner)
        .def("set_user_preconditioner", &Session::setUserPreconditioner)
        .def("set_sparse", &Session::setSparse)
        .def("set_matrix_free", &Session::setMatrixFree)
        .def("set_monitor", &Session::setMonitor, nb::arg("fn").none(), nb::arg("with_iterate"),
             nb::arg("scalar"), nb::arg("n"))
        .def("execute", &Session::execute, nb::arg("rtol"), nb::arg("atol"), nb::arg("dtol"),
             nb::arg("maxit"), nb::arg("max_runtime"), nb::arg("history").none(),
             nb::arg("use_initial_guess"), nb::arg("use_best"), nb::arg("stagnation"), nb::arg("main_thread"))
        .def("plan_string", &Session::planString)
        .def("last_status", &Session::lastStatusText);
}
