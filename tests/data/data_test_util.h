// Shared pieces of the vector and matrix tests, beside those of the kernel tests:
// naive dense references, comparisons, the not-implemented check and a vector kind
// with only the pure operations.
#pragma once

#include "KernelTestSupport.h"

#include "api/Exceptions.h"
#include "data/Complex.h"
#include "data/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace datatest {

using kernel_test::random;
using kernel_test::randomVector;
using kernel_test::scalar;
using kernel_test::tolerance;
using Scalars = kernel_test::ScalarTypes;

template <typename T> double magnitude(const T& v) {
    return static_cast<double>(vexa::abs(v));
}

template <typename T> std::string show(const T& v) {
    std::ostringstream s;
    s.precision(10);
    if constexpr (vexa::isComplex<T>)
        s << "(" << v.re << ", " << v.im << ")";
    else
        s << v;
    return s.str();
}

// |actual - expected| <= tol * max(1, scale)
template <typename T>
::testing::AssertionResult close(const T& actual, const T& expected, double tol, double scale = 1) {
    const double bound = tol * std::max(1.0, scale);
    if (magnitude(T(actual - expected)) <= bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << show(actual) << " differs from " << show(expected) << " by more than " << bound;
}

// A dense m x n matrix, row-major, as the reference for the products and solves.
template <typename T> struct Dense {
    int m = 0;
    int n = 0;
    std::vector<T> a;

    Dense(int rows, int cols) : m(rows), n(cols), a(static_cast<std::size_t>(rows) * cols, T(0)) {}
    T& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
    const T& operator()(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }

    // op(A) as a new dense matrix, op 'N', 'T' or 'C'.
    Dense apply(char op) const {
        if (op == 'N') return *this;
        Dense t(n, m);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j)
                t(j, i) = op == 'C' ? vexa::conj((*this)(i, j)) : (*this)(i, j);
        return t;
    }
};

// A random m x n matrix with about `density` of its entries stored.
template <typename T> Dense<T> randomDense(int m, int n, double density, std::mt19937& g) {
    Dense<T> d(m, n);
    std::bernoulli_distribution keep(density);
    for (auto& e : d.a)
        if (keep(g)) e = random<T>(g);
    return d;
}

// A product alpha*op(A)*x + beta*y together with the size of its terms, the
// scale against which rounding is measured.
template <typename T> struct Reference {
    std::vector<T> y;
    std::vector<double> scale;
};

template <typename T>
Reference<T> denseMvm(const Dense<T>& A, char op, T alpha, const std::vector<T>& x, T beta,
                      const std::vector<T>& y) {
    const Dense<T> B = A.apply(op);
    Reference<T> r{std::vector<T>(B.m), std::vector<double>(B.m)};
    // As in BLAS, y is not read when beta is 0.
    const bool readY = beta != T(0);
    for (int i = 0; i < B.m; ++i) {
        T sum(0);
        double scale = readY ? magnitude(beta) * magnitude(y[i]) : 0;
        for (int j = 0; j < B.n; ++j) {
            sum += B(i, j) * x[j];
            scale += magnitude(alpha) * magnitude(B(i, j)) * magnitude(x[j]);
        }
        r.y[i] = readY ? alpha * sum + beta * y[i] : alpha * sum;
        r.scale[i] = scale;
    }
    return r;
}

// The triangle of A named by lower (with ones on the diagonal when unit), the
// rest zero: what a triangular solve may read of A.
template <typename T> Dense<T> triangle(const Dense<T>& A, bool lower, bool unit) {
    Dense<T> t(A.m, A.n);
    for (int i = 0; i < A.m; ++i)
        for (int j = 0; j < A.n; ++j)
            if (i == j)
                t(i, j) = unit ? T(1) : A(i, j);
            else if (lower ? j < i : j > i)
                t(i, j) = A(i, j);
    return t;
}

// Checks that z solves B z = x to within the backward error of a substitution:
// |(B z - x)_i| <= tol * sum_j |B_ij| |z_j|.
template <typename T>
void expectSolves(const Dense<T>& B, const std::vector<T>& z, const std::vector<T>& x, double tol) {
    const Reference<T> r = denseMvm(B, 'N', T(1), z, T(0), std::vector<T>(B.m, T(0)));
    for (int i = 0; i < B.m; ++i)
        EXPECT_TRUE(close(r.y[i], x[i], tol, r.scale[i])) << "row " << i;
}

// Plain CSR arrays of a dense matrix in the given base, entries of each row in
// reversed column order when `reversed`, to show that order does not matter.
template <typename T> struct Csr {
    int m = 0;
    int n = 0;
    std::vector<T> val;
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    int nnz() const { return static_cast<int>(val.size()); }
};

template <typename T> Csr<T> toCsr(const Dense<T>& d, int base, bool reversed = false) {
    Csr<T> c;
    c.m = d.m;
    c.n = d.n;
    c.rowPtr.push_back(base);
    for (int i = 0; i < d.m; ++i) {
        for (int k = 0; k < d.n; ++k) {
            const int j = reversed ? d.n - 1 - k : k;
            if (d(i, j) == T(0)) continue;
            c.val.push_back(d(i, j));
            c.colInd.push_back(j + base);
        }
        c.rowPtr.push_back(static_cast<int>(c.val.size()) + base);
    }
    return c;
}

// Runs f and checks that it raises the library exception with status 6 and the message.
inline ::testing::AssertionResult raisesNotImplemented(const std::function<void()>& f,
                                                       const std::string& message) {
    try {
        f();
    } catch (const Iterative::VexaSparseException& e) {
        if (e.code() == vexaSparseFeatureNotImplemented && e.what() == message)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised status " << e.code() << " \"" << e.what() << "\"";
    }
    return ::testing::AssertionFailure() << "raised nothing, expected \"" << message << "\"";
}

// A vector kind that provides only the pure operations.
template <typename T> class BareVector : public Iterative::Vector<T> {
public:
    int n() const override { return 1; }
    int inc() const override { return 1; }
    Iterative::PlatformType platform() const override { return Iterative::PlatformType::Cuda; }
    T* val() override { return &v_; }
    const T* val() const override { return &v_; }
    std::string name() const override { return "bare"; }

private:
    T v_ = T(0);
};

} // namespace datatest
