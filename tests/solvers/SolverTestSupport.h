// Shared pieces of the solver tests: the exported setters by precision, a plan
// session, CSR systems with naive products and residuals computed in double, the
// shared matrix files and a generated 2D Poisson problem.
#pragma once

#include "TestScalarTypes.h"
#include "api/Context.h"
#include "api/Texts.h"
#include "data/Complex.h"
#include "mmio.h"
#include "vexasparse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace solvertest {

using Precisions = vexa::test::ScalarTypes;
using Wide = std::complex<double>;

template <typename T> double eps() {
    return std::numeric_limits<vexa::Real<T>>::epsilon();
}

// k units of rounding of T; a complex operation rounds like two real ones, hence sqrt(2).
template <typename T> double tolerance(double k) {
    return k * eps<T>() * (vexa::isComplex<T> ? std::sqrt(2.0) : 1.0);
}

// A relative tolerance a solve in T can reach on a moderately conditioned system.
template <typename T> double reachable() {
    return std::max(1e-10, 1e3 * eps<T>());
}

template <typename T> T scalar(double re, double im = 0) {
    if constexpr (vexa::isComplex<T>)
        return T(static_cast<vexa::Real<T>>(re), static_cast<vexa::Real<T>>(im));
    else
        return static_cast<T>(re);
}
template <typename T> T narrow(const Wide& v) {
    return scalar<T>(v.real(), v.imag());
}
template <typename T> Wide wide(const T& v) {
    return Wide(static_cast<double>(vexa::real(v)), static_cast<double>(vexa::imag(v)));
}

// The exported functions and public element type of each precision.
template <typename T> struct Api;
template <> struct Api<float> {
    using Public = float;
    static constexpr auto csr = &vexaSparseSetScsrData;
    static constexpr auto csc = &vexaSparseSetScscData;
    static constexpr auto coo = &vexaSparseSetScooData;
    static constexpr auto matrixFree = &vexaSparseSetSmatrixfreeData;
    static auto& userFunction(vexaSparseUserDefinedOptions& o) { return o.singleFunction; }
};
template <> struct Api<double> {
    using Public = double;
    static constexpr auto csr = &vexaSparseSetDcsrData;
    static constexpr auto csc = &vexaSparseSetDcscData;
    static constexpr auto coo = &vexaSparseSetDcooData;
    static constexpr auto matrixFree = &vexaSparseSetDmatrixfreeData;
    static auto& userFunction(vexaSparseUserDefinedOptions& o) { return o.doubleFunction; }
};
template <> struct Api<vexa::Complex<float>> {
    using Public = vexaSparseComplexFloat;
    static constexpr auto csr = &vexaSparseSetCcsrData;
    static constexpr auto csc = &vexaSparseSetCcscData;
    static constexpr auto coo = &vexaSparseSetCcooData;
    static constexpr auto matrixFree = &vexaSparseSetCmatrixfreeData;
    static auto& userFunction(vexaSparseUserDefinedOptions& o) { return o.singleComplexFunction; }
};
template <> struct Api<vexa::Complex<double>> {
    using Public = vexaSparseComplexDouble;
    static constexpr auto csr = &vexaSparseSetZcsrData;
    static constexpr auto csc = &vexaSparseSetZcscData;
    static constexpr auto coo = &vexaSparseSetZcooData;
    static constexpr auto matrixFree = &vexaSparseSetZmatrixfreeData;
    static auto& userFunction(vexaSparseUserDefinedOptions& o) { return o.doubleComplexFunction; }
};

template <typename T> using Public = typename Api<T>::Public;
template <typename T> Public<T>* pub(T* p) {
    return reinterpret_cast<Public<T>*>(p);
}
template <typename T> const Public<T>* pub(const T* p) {
    return reinterpret_cast<const Public<T>*>(p);
}

// One handle with one plan, released in the right order.
class Session {
public:
    Session() {
        EXPECT_EQ(vexaSparseCreate(&handle), vexaSparseNoError);
        EXPECT_EQ(vexaSparseCreatePlan(handle, &plan), vexaSparseNoError);
    }
    ~Session() {
        if (plan) vexaSparseDestroyPlan(plan);
        if (handle) vexaSparseDestroy(handle);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string lastStatus() const {
        char buf[1024] = {};
        vexaSparseGetLastStatusString(handle, buf, sizeof buf);
        return buf;
    }
    vexaSparseConfig config() const {
        vexaSparseConfig c{};
        vexaSparseConfigInit(handle, &c);
        return c;
    }
    void host(int reordering) {
        vexaSparseHostOptions o{};
        vexaSparseHostOptionsInit(handle, &o);
        o.reordering = reordering;
        ASSERT_EQ(vexaSparseSetHostPlatform(handle, plan, &o), vexaSparseNoError) << lastStatus();
    }
    void cg() { ASSERT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError) << lastStatus(); }
    void jacobi() {
        ASSERT_EQ(vexaSparseSetJacobiPreconditioner(handle, plan, nullptr), vexaSparseNoError)
            << lastStatus();
    }
    void interrupt() { Iterative::getContext(handle).setInterrupt(); }
    vexaSparseStatus execute(const vexaSparseConfig& c, vexaSparseResult& r) {
        return vexaSparseExecutePlan(handle, plan, &c, &r);
    }

    vexaSparseHandle handle = nullptr;
    vexaSparsePlan plan = nullptr;
};

// The summary an execution leaves as the last status text: the library's sentence
// for its result (the sentences themselves are checked in tests/api/texts_test.cpp).
inline std::string summary(const std::string& solver, const std::string& preconditioner,
                           const vexaSparseResult& r) {
    return Iterative::resultSummary(solver, preconditioner, &r);
}

// A square zero-based CSR matrix, rows sorted by column (duplicates kept).
template <typename T> struct Csr {
    int n = 0;
    std::vector<int> rowPtr{0};
    std::vector<int> colInd;
    std::vector<T> val;
    int nnz() const { return static_cast<int>(colInd.size()); }
};

struct Entry {
    int row;
    int col;
    Wide value;
};

template <typename T> Csr<T> fromEntries(int n, std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    Csr<T> A;
    A.n = n;
    A.rowPtr.assign(static_cast<size_t>(n) + 1, 0);
    for (const Entry& e : entries) {
        ++A.rowPtr[static_cast<size_t>(e.row) + 1];
        A.colInd.push_back(e.col);
        A.val.push_back(narrow<T>(e.value));
    }
    std::partial_sum(A.rowPtr.begin(), A.rowPtr.end(), A.rowPtr.begin());
    return A;
}

template <typename T> Csr<T> diagonal(const std::vector<double>& d) {
    std::vector<Entry> e;
    for (int i = 0; i < static_cast<int>(d.size()); ++i)
        e.push_back({i, i, d[static_cast<size_t>(i)]});
    return fromEntries<T>(static_cast<int>(d.size()), e);
}

// The 5-point Laplacian on an m x m grid. In the complex precisions the horizontal
// couplings carry a phase (-e^{i theta} one way, its conjugate the other): the
// matrix stays Hermitian positive definite but is no longer real. Without the
// phase every entry is a small integer.
template <typename T> Csr<T> poisson2D(int m, bool phased = true) {
    const Wide phase = vexa::isComplex<T> && phased ? std::polar(1.0, 0.7) : Wide(1.0);
    std::vector<Entry> e;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c) {
            const int i = r * m + c;
            e.push_back({i, i, 4.0});
            if (c > 0) e.push_back({i, i - 1, -std::conj(phase)});
            if (c + 1 < m) e.push_back({i, i + 1, -phase});
            if (r > 0) e.push_back({i, i - m, -1.0});
            if (r + 1 < m) e.push_back({i, i + m, -1.0});
        }
    return fromEntries<T>(m * m, e);
}

// A matrix of the shared collection, symmetric and Hermitian files expanded.
template <typename T> Csr<T> loadShared(const std::string& name) {
    const std::string path = std::string(VEXASPARSE_TEST_MATRICES) + "/" + name;
    DataType::Enum kind = DataType::Unset;
    mmio::peekMmio(path, kind);
    int n = 0, nnz = 0;
    std::vector<int> rows, cols;
    std::vector<Entry> e;
    if (kind == DataType::ComplexValued) {
        std::vector<vexaSparseComplexDouble> v;
        mmio::readMmio(path, &n, &nnz, rows, cols, v);
        for (int k = 0; k < nnz; ++k)
            e.push_back({rows[k] - 1, cols[k] - 1, Wide(v[k].re, v[k].im)});
    } else {
        std::vector<double> v;
        mmio::readMmio(path, &n, &nnz, rows, cols, v);
        for (int k = 0; k < nnz; ++k)
            e.push_back({rows[k] - 1, cols[k] - 1, v[k]});
    }
    return fromEntries<T>(n, e);
}

// y = A x with every product and sum in double.
template <typename T> std::vector<Wide> multiply(const Csr<T>& A, const std::vector<T>& x) {
    std::vector<Wide> y(static_cast<size_t>(A.n));
    for (int i = 0; i < A.n; ++i)
        for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
            y[i] += wide(A.val[k]) * wide(x[A.colInd[k]]);
    return y;
}

template <typename T> double norm(const std::vector<T>& v) {
    double s = 0;
    for (const T& e : v)
        s += std::norm(wide(e));
    return std::sqrt(s);
}

// ||b - A x|| / ||b||, recomputed in double.
template <typename T> double trueResidual(const Csr<T>& A, const std::vector<T>& x, const std::vector<T>& b) {
    const std::vector<Wide> Ax = multiply(A, x);
    double r = 0, s = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        r += std::norm(wide(b[i]) - Ax[i]);
        s += std::norm(wide(b[i]));
    }
    return std::sqrt(r / s);
}

// max_i sum_j |a_ij|
template <typename T> double normInf(const Csr<T>& A) {
    double best = 0;
    for (int i = 0; i < A.n; ++i) {
        double s = 0;
        for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
            s += std::abs(wide(A.val[k]));
        best = std::max(best, s);
    }
    return best;
}

// A right-hand side with some variety, complex in the complex precisions.
template <typename T> std::vector<T> rhs(int n) {
    std::vector<T> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[i] = scalar<T>(1.0 + (i % 7) / 7.0, vexa::isComplex<T> ? (i % 5) / 5.0 - 0.4 : 0.0);
    return b;
}

// The relative distance ||x - y|| / ||y||.
template <typename T> double distance(const std::vector<T>& x, const std::vector<T>& y) {
    double d = 0, s = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        d += std::norm(wide(x[i]) - wide(y[i]));
        s += std::norm(wide(y[i]));
    }
    return std::sqrt(d / s);
}

enum class Form { CsrZero, CsrOne, Csc, Coo, MatrixFree };

inline std::string formName(Form f) {
    switch (f) {
    case Form::CsrZero:
        return "CsrZero";
    case Form::CsrOne:
        return "CsrOne";
    case Form::Csc:
        return "Csc";
    case Form::Coo:
        return "Coo";
    default:
        return "MatrixFree";
    }
}

// The caller's product for matrix-free data: y = op(A) x, with counters and
// planted faults (NaN results, a slow call) to steer the solver.
template <typename T> struct Product {
    const Csr<T>* A = nullptr;
    int calls = 0;
    int nanFrom = 0;  // calls numbered from this one on (1-based) return NaN; 0 never
    int slowCall = 0; // this call (1-based) sleeps for slowSeconds
    double slowSeconds = 0;

    static void apply(char op, const Public<T>* xp, Public<T>* yp, void* user) {
        auto& self = *static_cast<Product*>(user);
        const Csr<T>& A = *self.A;
        const T* x = reinterpret_cast<const T*>(xp);
        T* y = reinterpret_cast<T*>(yp);
        ++self.calls;
        if (self.calls == self.slowCall)
            std::this_thread::sleep_for(std::chrono::duration<double>(self.slowSeconds));
        std::vector<T> out(static_cast<size_t>(A.n), T(0));
        for (int i = 0; i < A.n; ++i)
            for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k) {
                if (op == 'N')
                    out[i] += A.val[k] * x[A.colInd[k]];
                else
                    out[A.colInd[k]] += (op == 'C' ? vexa::conj(A.val[k]) : A.val[k]) * x[i];
            }
        if (self.nanFrom > 0 && self.calls >= self.nanFrom)
            std::fill(out.begin(), out.end(), scalar<T>(std::nan(""), 0.0));
        std::copy(out.begin(), out.end(), y);
    }
};

// A system as the caller hands it over: the arrays of one data form, kept alive
// for the plan's executions, with x and b.
template <typename T> struct System {
    Csr<T> A;
    std::vector<T> x, b;
    std::vector<T> val;
    std::vector<int> first, second; // row pointer / column pointer / row index, by form
    Product<T> product;

    System(Csr<T> matrix, std::vector<T> rhs) : A(std::move(matrix)), x(rhs.size(), T(0)), b(std::move(rhs)) {
        product.A = &A;
    }
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Attaches the system to the plan in the given form; the caller's arrays are
    // built here and must not move afterwards.
    vexaSparseStatus attach(Session& s, Form form) {
        const int n = A.n, nnz = A.nnz();
        val.clear();
        first.clear();
        second.clear();
        switch (form) {
        case Form::CsrZero:
        case Form::CsrOne: {
            const int base = form == Form::CsrOne ? 1 : 0;
            val = A.val;
            for (int p : A.rowPtr)
                first.push_back(p + base);
            for (int c : A.colInd)
                second.push_back(c + base);
            vexaSparseCsrOptions o{base};
            return Api<T>::csr(s.handle, s.plan, &o, n, nnz, pub(val.data()), first.data(), second.data(),
                               pub(x.data()), pub(b.data()));
        }
        case Form::Csc: {
            // The transpose's CSR arrays are A's CSC arrays.
            std::vector<Entry> t;
            for (int i = 0; i < n; ++i)
                for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
                    t.push_back({A.colInd[k], i, wide(A.val[k])});
            const Csr<T> At = fromEntries<T>(n, t);
            val = At.val;
            first = At.colInd;  // row indices
            second = At.rowPtr; // column pointers
            vexaSparseCscOptions o{0};
            return Api<T>::csc(s.handle, s.plan, &o, n, nnz, pub(val.data()), first.data(), second.data(),
                               pub(x.data()), pub(b.data()));
        }
        case Form::Coo: {
            // One-based, entries in a scrambled order.
            std::vector<int> order(static_cast<size_t>(nnz));
            std::iota(order.begin(), order.end(), 0);
            for (size_t k = 0; k + 1 < order.size(); k += 2)
                std::swap(order[k], order[order.size() - 1 - k]);
            std::vector<int> rowOf(static_cast<size_t>(nnz));
            for (int i = 0; i < n; ++i)
                for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
                    rowOf[k] = i;
            for (int k : order) {
                val.push_back(A.val[k]);
                first.push_back(rowOf[k] + 1);
                second.push_back(A.colInd[k] + 1);
            }
            vexaSparseCooOptions o{1};
            return Api<T>::coo(s.handle, s.plan, &o, n, nnz, pub(val.data()), first.data(), second.data(),
                               pub(x.data()), pub(b.data()));
        }
        default:
            return Api<T>::matrixFree(s.handle, s.plan, nullptr, n, &Product<T>::apply, &product,
                                      pub(x.data()), pub(b.data()));
        }
    }

    double residual() const { return trueResidual(A, x, b); }
};

// Conjugate gradients in double on the same system, for the exact sequence of
// relative recurrence residuals ||r_k|| / ||r_0|| (r_0 = b, x_0 = 0) and the
// first iteration whose p^H A p is not positive (-1 when none within the limit).
struct Reference {
    std::vector<double> history;
    int breakdownAt = -1;
};
template <typename T> Reference referenceCg(const Csr<T>& A, const std::vector<T>& b, int iterations) {
    const size_t n = b.size();
    std::vector<Wide> x(n), r(n), p(n);
    for (size_t i = 0; i < n; ++i)
        r[i] = wide(b[i]);
    auto dot = [](const std::vector<Wide>& u, const std::vector<Wide>& v) {
        Wide s = 0;
        for (size_t i = 0; i < u.size(); ++i)
            s += std::conj(v[i]) * u[i];
        return s;
    };
    auto apply = [&](const std::vector<Wide>& v) {
        std::vector<Wide> y(n);
        for (int i = 0; i < A.n; ++i)
            for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
                y[i] += wide(A.val[k]) * v[A.colInd[k]];
        return y;
    };
    Reference ref;
    const double r0 = std::sqrt(dot(r, r).real());
    ref.history.push_back(1.0);
    Wide rhoPrev = 0;
    for (int k = 0; k < iterations; ++k) {
        const Wide rho = dot(r, r);
        for (size_t i = 0; i < n; ++i)
            p[i] = k == 0 ? r[i] : r[i] + (rho / rhoPrev) * p[i];
        const std::vector<Wide> q = apply(p);
        const Wide pi = dot(q, p);
        if (pi.real() <= 0) {
            ref.breakdownAt = k;
            break;
        }
        const Wide alpha = rho / pi;
        for (size_t i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
        }
        ref.history.push_back(std::sqrt(dot(r, r).real()) / r0);
        rhoPrev = rho;
    }
    return ref;
}

} // namespace solvertest
