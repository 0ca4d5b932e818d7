// Shared pieces of the preconditioner tests: the four precisions with
// precision-derived tolerances, small CSR matrices built from entry lists (kept
// in the order given, so rows may be unsorted), dense references computed in
// double complex, and the host matrix and vector wrappers.
#pragma once

#include "TestScalarTypes.h"
#include "api/Context.h"
#include "api/Exceptions.h"
#include "data/Complex.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "platform/HostPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace pctest {

using Precisions = vexa::test::ScalarTypes;
using Wide = std::complex<double>;

template <typename T> double eps() {
    return std::numeric_limits<vexa::Real<T>>::epsilon();
}
// k units of rounding of T; complex arithmetic rounds like two real operations.
template <typename T> double tolerance(double k) {
    return k * eps<T>() * (vexa::isComplex<T> ? std::sqrt(2.0) : 1.0);
}

template <typename T> T scalar(Wide v) {
    if constexpr (vexa::isComplex<T>)
        return T(static_cast<vexa::Real<T>>(v.real()), static_cast<vexa::Real<T>>(v.imag()));
    else
        return static_cast<T>(v.real());
}
template <typename T> Wide wide(const T& v) {
    return Wide(static_cast<double>(vexa::real(v)), static_cast<double>(vexa::imag(v)));
}

struct Entry {
    int row;
    int col;
    Wide value;
};

// A square CSR matrix whose rows keep their entries in the order given.
template <typename T> struct Csr {
    int n = 0;
    int base = 0;
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<T> val;
    int nnz() const { return static_cast<int>(colInd.size()); }

    // The matrix class over these arrays (which must outlive it).
    std::shared_ptr<Iterative::HostCsrMatrixRef<T>> matrix() {
        return std::make_shared<Iterative::HostCsrMatrixRef<T>>(
            n, n, nnz(), val.data(), rowPtr.data(), colInd.data(),
            base == 1 ? Iterative::IndexType::OneBased : Iterative::IndexType::ZeroBased);
    }
};

// Entries are grouped by row, keeping their order within a row; `sorted` also
// orders each row by column.
template <typename T>
Csr<T> fromEntries(int n, std::vector<Entry> entries, bool sorted = true, int base = 0) {
    std::stable_sort(entries.begin(), entries.end(), [sorted](const Entry& a, const Entry& b) {
        return a.row != b.row ? a.row < b.row : sorted && a.col < b.col;
    });
    Csr<T> A;
    A.n = n;
    A.base = base;
    A.rowPtr.assign(static_cast<size_t>(n) + 1, 0);
    for (const Entry& e : entries) {
        ++A.rowPtr[static_cast<size_t>(e.row) + 1];
        A.colInd.push_back(e.col + base);
        A.val.push_back(scalar<T>(e.value));
    }
    std::partial_sum(A.rowPtr.begin(), A.rowPtr.end(), A.rowPtr.begin());
    for (int& p : A.rowPtr)
        p += base;
    return A;
}

// Zero-based entries of a CSR matrix in storage order.
template <typename T>
std::vector<Entry> entriesOf(int n, int base, const int* rowPtr, const int* colInd, const T* val) {
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i)
        for (int k = rowPtr[i] - base; k < rowPtr[i + 1] - base; ++k)
            e.push_back({i, colInd[k] - base, wide(val[k])});
    return e;
}
template <typename T> std::vector<Entry> entriesOf(const Iterative::HostCsrMatrix<T>& M) {
    return entriesOf(M.m(), M.index().toInt(), M.rowPtr(), M.colInd(), M.val());
}

// Dense n x n matrices, row-major, in double complex.
struct Dense {
    int n = 0;
    std::vector<Wide> a;
    explicit Dense(int size = 0) : n(size), a(static_cast<size_t>(size) * size) {}
    Wide& operator()(int i, int j) { return a[static_cast<size_t>(i) * n + j]; }
    Wide operator()(int i, int j) const { return a[static_cast<size_t>(i) * n + j]; }
};

// Duplicates add up, as in the products.
inline Dense dense(int n, const std::vector<Entry>& entries) {
    Dense D(n);
    for (const Entry& e : entries)
        D(e.row, e.col) += e.value;
    return D;
}
template <typename T> Dense dense(const Csr<T>& A) {
    return dense(A.n, entriesOf(A.n, A.base, A.rowPtr.data(), A.colInd.data(), A.val.data()));
}

inline Dense multiply(const Dense& A, const Dense& B) {
    Dense C(A.n);
    for (int i = 0; i < A.n; ++i)
        for (int k = 0; k < A.n; ++k)
            for (int j = 0; j < A.n; ++j)
                C(i, j) += A(i, k) * B(k, j);
    return C;
}

inline Dense adjoint(const Dense& A, bool conjugate = true) {
    Dense B(A.n);
    for (int i = 0; i < A.n; ++i)
        for (int j = 0; j < A.n; ++j)
            B(j, i) = conjugate ? std::conj(A(i, j)) : A(i, j);
    return B;
}

// Solves A x = b by Gaussian elimination with partial pivoting.
inline std::vector<Wide> solve(Dense A, std::vector<Wide> b) {
    const int n = A.n;
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(A(i, k)) > std::abs(A(p, k))) p = i;
        for (int j = 0; j < n; ++j)
            std::swap(A(k, j), A(p, j));
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < n; ++i) {
            const Wide l = A(i, k) / A(k, k);
            for (int j = k; j < n; ++j)
                A(i, j) -= l * A(k, j);
            b[i] -= l * b[k];
        }
    }
    std::vector<Wide> x(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        Wide s = b[i];
        for (int j = i + 1; j < n; ++j)
            s -= A(i, j) * x[j];
        x[i] = s / A(i, i);
    }
    return x;
}

inline Dense inverse(const Dense& A) {
    Dense X(A.n);
    for (int j = 0; j < A.n; ++j) {
        std::vector<Wide> e(static_cast<size_t>(A.n));
        e[j] = 1.0;
        const std::vector<Wide> x = solve(A, e);
        for (int i = 0; i < A.n; ++i)
            X(i, j) = x[i];
    }
    return X;
}

inline double normMax(const Dense& A) {
    double m = 0;
    for (const Wide& v : A.a)
        m = std::max(m, std::abs(v));
    return m;
}

template <typename T> double maxDistance(const std::vector<T>& x, const std::vector<Wide>& y) {
    double d = 0;
    for (size_t i = 0; i < x.size(); ++i)
        d = std::max(d, std::abs(wide(x[i]) - y[i]));
    return d;
}
inline double normMax(const std::vector<Wide>& v) {
    double m = 0;
    for (const Wide& e : v)
        m = std::max(m, std::abs(e));
    return m;
}

// A value with a random real part in [lo, hi] and, for complex T, an imaginary
// part in [-(hi - lo) / 2, (hi - lo) / 2].
template <typename T> Wide randomValue(std::mt19937& rng, double lo, double hi) {
    std::uniform_real_distribution<double> d(lo, hi);
    const double re = d(rng);
    return vexa::isComplex<T> ? Wide(re, d(rng) - (lo + hi) / 2) : Wide(re);
}

// A random sparse n x n matrix with about perRow off-diagonal entries in each row
// and a dominant diagonal, so that it is well conditioned and ILU(0) meets no
// zero pivot. With `symmetric` the pattern is symmetric and the values Hermitian
// (real symmetric for real T) positive definite.
template <typename T> std::vector<Entry> randomEntries(std::mt19937& rng, int n, int perRow, bool symmetric) {
    std::uniform_int_distribution<int> col(0, n - 1);
    Dense A(n);
    std::vector<std::vector<bool>> stored(n, std::vector<bool>(n, false));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < perRow; ++k) {
            const int j = col(rng);
            if (j == i || stored[i][j]) continue;
            const Wide v = randomValue<T>(rng, -1.0, 1.0);
            stored[i][j] = true;
            A(i, j) = v;
            if (symmetric) {
                stored[j][i] = true;
                A(j, i) = std::conj(v);
            }
        }
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i) {
        double rowSum = 0;
        for (int j = 0; j < n; ++j)
            rowSum += std::abs(A(i, j));
        for (int j = 0; j < n; ++j) {
            if (j == i)
                e.push_back({i, i, Wide(1.5 * rowSum + 1.0)});
            else if (stored[i][j])
                e.push_back({i, j, A(i, j)});
        }
    }
    return e;
}

// The 5-point Laplacian on a side x side grid.
template <typename T> Csr<T> poisson(int side) {
    std::vector<Entry> e;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int i = r * side + c;
            e.push_back({i, i, 4.0});
            if (c > 0) e.push_back({i, i - 1, -1.0});
            if (c + 1 < side) e.push_back({i, i + 1, -1.0});
            if (r > 0) e.push_back({i, i - side, -1.0});
            if (r + 1 < side) e.push_back({i, i + side, -1.0});
        }
    return fromEntries<T>(side * side, e);
}

template <typename T> std::vector<T> randomVector(std::mt19937& rng, int n) {
    std::vector<T> v(static_cast<size_t>(n));
    for (T& x : v)
        x = scalar<T>(randomValue<T>(rng, -1.0, 1.0));
    return v;
}

template <typename T> std::vector<Wide> widen(const std::vector<T>& v) {
    std::vector<Wide> w;
    for (const T& x : v)
        w.push_back(wide(x));
    return w;
}

// y = op(A) x in double complex.
inline std::vector<Wide> apply(const Dense& A, const std::vector<Wide>& x, char op = 'N') {
    std::vector<Wide> y(static_cast<size_t>(A.n));
    for (int i = 0; i < A.n; ++i)
        for (int j = 0; j < A.n; ++j) {
            if (op == 'N')
                y[i] += A(i, j) * x[j];
            else
                y[i] += (op == 'C' ? std::conj(A(j, i)) : A(j, i)) * x[j];
        }
    return y;
}

// Runs f and expects the library exception of status S with the message given.
template <vexaSparseStatus S> void expectFailure(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (const Iterative::VexaSparseException& e) {
        EXPECT_EQ(e.code(), S) << e.what();
        EXPECT_EQ(e.what(), message);
    }
}

// A context and a host platform for generating preconditioner objects directly.
struct HostSetting {
    Iterative::Context context;
    Iterative::HostPlatform platform{context, nullptr};
};

// Preconditioner P's set-up of the host matrix A, through a host platform.
template <typename P, typename T, typename Options>
std::shared_ptr<Iterative::Matrix<T>> setUpOnHost(const Iterative::Matrix<T>& A, const Options& options) {
    HostSetting host;
    return P::setUp(host.platform, A, options);
}

inline std::string opName(Iterative::TransOp op) {
    return op == Iterative::TransOp::NoTrans ? "N" : op == Iterative::TransOp::Trans ? "T" : "C";
}

} // namespace pctest
