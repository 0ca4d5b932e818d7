// Shared pieces of the host kernel tests: the four scalar types, random values,
// precision-derived tolerances and random sparse matrices as entry lists.
#pragma once

#include "TestScalarTypes.h"
#include "data/Complex.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kernel_test {

using ScalarTypes = vexa::test::ScalarTypes;

template <typename T> using R = vexa::Real<T>;

template <typename T> R<T> eps() {
    return std::numeric_limits<R<T>>::epsilon();
}

// Tolerance of a computation with k rounding steps per result: k*eps, times
// sqrt(2) for complex arithmetic.
template <typename T> R<T> tolerance(double k) {
    return static_cast<R<T>>(k * (vexa::isComplex<T> ? std::sqrt(2.0) : 1.0)) * eps<T>();
}

// re + im*i for complex T, re alone for real T.
template <typename T> T scalar(double re, double im = 0.0) {
    if constexpr (vexa::isComplex<T>)
        return T(static_cast<R<T>>(re), static_cast<R<T>>(im));
    else
        return static_cast<T>(re);
}

template <typename T> T nan() {
    const R<T> q = std::numeric_limits<R<T>>::quiet_NaN();
    if constexpr (vexa::isComplex<T>)
        return T(q, q);
    else
        return q;
}

template <typename T> bool isNan(const T& v) {
    return std::isnan(static_cast<double>(vexa::real(v))) || std::isnan(static_cast<double>(vexa::imag(v)));
}

// Values with both parts in [-1, 1].
template <typename T> T random(std::mt19937& rng) {
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    if constexpr (vexa::isComplex<T>) {
        const double re = d(rng);
        return T(static_cast<R<T>>(re), static_cast<R<T>>(d(rng)));
    } else {
        return static_cast<T>(d(rng));
    }
}

template <typename T> std::vector<T> randomVector(std::mt19937& rng, int n) {
    std::vector<T> v(n);
    for (T& e : v)
        e = random<T>(rng);
    return v;
}

template <typename T> T conjugated(const T& v, bool conj) {
    return conj ? vexa::conj(v) : v;
}

template <typename T> struct Entry {
    int row;
    int col;
    T value;
};

// A CSR matrix with its entries also kept as a plain list, the independent
// description the references compute from.
template <typename T> struct TestCsr {
    int m = 0;
    int k = 0;
    int base = 0;
    std::vector<Entry<T>> entries; // zero-based, in storage order
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<T> values;
};

// Stores the entries row by row in the given base; with `shuffle` the entries
// of each row come in random order instead of by increasing column.
template <typename T>
TestCsr<T> makeCsr(int m, int k, std::vector<Entry<T>> entries, int base, bool shuffle, std::mt19937& rng) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry<T>& a, const Entry<T>& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    TestCsr<T> a;
    a.m = m;
    a.k = k;
    a.base = base;
    a.rowPtr.assign(m + 1, 0);
    for (const auto& e : entries)
        ++a.rowPtr[e.row + 1];
    for (int i = 0; i < m; ++i)
        a.rowPtr[i + 1] += a.rowPtr[i];
    if (shuffle)
        for (int i = 0; i < m; ++i)
            std::shuffle(entries.begin() + a.rowPtr[i], entries.begin() + a.rowPtr[i + 1], rng);
    for (int& p : a.rowPtr)
        p += base;
    for (const auto& e : entries) {
        a.colInd.push_back(e.col + base);
        a.values.push_back(e.value);
    }
    a.entries = std::move(entries);
    return a;
}

// Each row gets up to perRow entries at random columns (duplicates possible);
// rows listed in `emptyRows` get none.
template <typename T>
std::vector<Entry<T>> randomEntries(int m, int k, int perRow, std::mt19937& rng,
                                    const std::vector<int>& emptyRows = {}) {
    std::vector<Entry<T>> entries;
    if (k == 0) return entries;
    std::uniform_int_distribution<int> col(0, k - 1);
    std::uniform_int_distribution<int> count(0, perRow);
    for (int i = 0; i < m; ++i) {
        if (std::find(emptyRows.begin(), emptyRows.end(), i) != emptyRows.end()) continue;
        const int c = count(rng);
        for (int q = 0; q < c; ++q)
            entries.push_back({i, col(rng), random<T>(rng)});
    }
    return entries;
}

// Dense row-major m x k copy of an entry list; duplicates add up.
template <typename T> std::vector<T> dense(int m, int k, const std::vector<Entry<T>>& entries) {
    std::vector<T> d(static_cast<std::size_t>(m) * k, T(0));
    for (const auto& e : entries)
        d[static_cast<std::size_t>(e.row) * k + e.col] += e.value;
    return d;
}

// |a - b| <= tol * scale, both parts of a complex value together.
template <typename T>::testing::AssertionResult near(const T& a, const T& b, R<T> tol, R<T> scale) {
    const R<T> diff = vexa::abs(a - b);
    if (diff <= tol * std::max(scale, R<T>(1)) && !isNan(a) && !isNan(b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << vexa::real(a) << ", " << vexa::imag(a) << "), expected (" << vexa::real(b) << ", "
           << vexa::imag(b) << "), diff " << diff << " > " << tol << " * " << scale;
}

// The OpenMP thread count set for a scope.
class ThreadCount {
public:
    explicit ThreadCount(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(saved_); }

private:
    int saved_;
};

} // namespace kernel_test
