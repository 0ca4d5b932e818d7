#include "data/CsrKernels.h"

#include "data/Complex.h"
#include "data/KernelSums.h"
#include "data/ParallelWork.h"

#include <omp.h>

#include "data/ScalarTypes.h"
#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace Iterative::kernels {

namespace {

// First row of part t out of `parts`, balancing entries plus rows: the weight
// rowPtr[r] - rowPtr[0] + r grows strictly, so a binary search finds the split
// without a pass over the rows, and runs of empty rows still spread out.
int splitRow(const int* rowPtr, int m, int t, int parts) {
    if (t <= 0) return 0;
    if (t >= parts) return m;
    const long long total = static_cast<long long>(rowPtr[m]) - rowPtr[0] + m;
    const long long target = total * t / parts;
    int lo = 0;
    int hi = m;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (static_cast<long long>(rowPtr[mid]) - rowPtr[0] + mid < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

template <bool Conj, typename T> inline T maybeConj(const T& v) {
    if constexpr (Conj && vexa::isComplex<T>)
        return vexa::conj(v);
    else
        return v;
}

// y <- beta*y over n elements; with beta == 0 y is overwritten, never read.
template <typename T> void scaleOutput(int n, T beta, T* y) {
    if (beta == T(0))
        std::fill(y, y + n, T(0));
    else if (beta != T(1))
        for (int i = 0; i < n; ++i)
            y[i] = beta * y[i];
}

// The index base, 0 or 1, as a constant where the caller can dispatch on it: the
// per-entry index arithmetic then folds into the address (Base < 0: the runtime
// value).
template <int Base> inline int baseOf(int base) {
    return Base >= 0 ? Base : base;
}

// Calls body(integral constant of the base), specialised for bases 0 and 1.
template <typename Body> decltype(auto) withBase(int base, Body body) {
    if (base == 0) return body(std::integral_constant<int, 0>());
    if (base == 1) return body(std::integral_constant<int, 1>());
    return body(std::integral_constant<int, -1>());
}

// Row i of A x, x_j being xAt(j).
template <int Base, typename T, typename XAt>
inline T rowSumOf(int i, const T* values, const int* rowPtr, const int* colInd, int base, XAt xAt) {
    const int b = baseOf<Base>(base);
    T sum = T(0);
    const int end = rowPtr[i + 1] - b;
    for (int p = rowPtr[i] - b; p < end; ++p)
        sum += values[p] * xAt(colInd[p] - b);
    return sum;
}

// Row i of A x.
template <int Base, typename T>
inline T rowSum(int i, const T* values, const int* rowPtr, const int* colInd, int base, const T* x) {
    return rowSumOf<Base>(i, values, rowPtr, colInd, base, [x](int j) { return x[j]; });
}

template <typename T, bool UnitAlpha, bool ZeroBeta, int Base>
void rowProducts(int r0, int r1, T alpha, const T* values, const int* rowPtr, const int* colInd, int base,
                 const T* x, T beta, T* y) {
    for (int i = r0; i < r1; ++i) {
        T sum = rowSum<Base>(i, values, rowPtr, colInd, base, x);
        if constexpr (!UnitAlpha) sum = alpha * sum;
        if constexpr (ZeroBeta)
            y[i] = sum;
        else
            y[i] = sum + beta * y[i];
    }
}

// The accumulator of x^H y: double for single precision, as the vector kernels sum.
template <typename T> using Acc = Wide<T>;

template <typename T> inline Acc<T> conjProduct(const T& x, const T& y) {
    return static_cast<Acc<T>>(maybeConj<true>(x)) * static_cast<Acc<T>>(y);
}

// Rows [r0, r1) of y = A x and their part of x^H y.
template <typename T>
Acc<T> rowProductsDot(int r0, int r1, const T* values, const int* rowPtr, const int* colInd, int base,
                      const T* x, T* y) {
    return withBase(base, [&](auto constant) {
        constexpr int Base = decltype(constant)::value;
        return sumTerms<Acc<T>>(r0, r1, [=](int i) {
            const T sum = rowSum<Base>(i, values, rowPtr, colInd, base, x);
            y[i] = sum;
            return conjProduct(x[i], sum);
        });
    });
}

template <typename T>
void rowProductsRange(int r0, int r1, T alpha, const T* values, const int* rowPtr, const int* colInd,
                      int base, const T* x, T beta, T* y) {
    const bool unitAlpha = alpha == T(1);
    const bool zeroBeta = beta == T(0);
    withBase(base, [&](auto constant) {
        constexpr int Base = decltype(constant)::value;
        if (unitAlpha && zeroBeta)
            rowProducts<T, true, true, Base>(r0, r1, alpha, values, rowPtr, colInd, base, x, beta, y);
        else if (unitAlpha)
            rowProducts<T, true, false, Base>(r0, r1, alpha, values, rowPtr, colInd, base, x, beta, y);
        else if (zeroBeta)
            rowProducts<T, false, true, Base>(r0, r1, alpha, values, rowPtr, colInd, base, x, beta, y);
        else
            rowProducts<T, false, false, Base>(r0, r1, alpha, values, rowPtr, colInd, base, x, beta, y);
    });
}

// acc[col] += op(a) * alpha * x[row] over rows [r0, r1): the transposed product
// scatters each row of A into the columns it touches.
template <bool Conj, typename T>
void rowScatter(int r0, int r1, T alpha, const T* values, const int* rowPtr, const int* colInd, int base,
                const T* x, T* acc) {
    const bool unitAlpha = alpha == T(1);
    for (int i = r0; i < r1; ++i) {
        const T xi = unitAlpha ? x[i] : alpha * x[i];
        const int end = rowPtr[i + 1] - base;
        for (int p = rowPtr[i] - base; p < end; ++p)
            acc[colInd[p] - base] += maybeConj<Conj>(values[p]) * xi;
    }
}

template <bool Conj, typename T>
void transposedProduct(int m, int k, T alpha, const T* values, const int* rowPtr, const int* colInd, int base,
                       const T* x, T beta, T* y) {
    const long long nnz = static_cast<long long>(rowPtr[m]) - rowPtr[0];
    // Each extra thread owns a private k-vector to scatter into, zeroed and then
    // added into y: that pays only when the matrix outweighs those passes.
    const int nt = nnz >= 2LL * k ? threadsFor(nnz + m, kScatterProductWork) : 1;
    if (nt == 1) {
        scaleOutput(k, beta, y);
        rowScatter<Conj>(0, m, alpha, values, rowPtr, colInd, base, x, y);
        return;
    }
    const std::size_t len = static_cast<std::size_t>(k);
    const auto partial = std::make_unique_for_overwrite<T[]>(len * static_cast<std::size_t>(nt - 1));
#pragma omp parallel num_threads(nt)
    {
        const int t = omp_get_thread_num();
        const int parts = omp_get_num_threads();
        T* acc = t == 0 ? y : partial.get() + (t - 1) * len;
        if (t == 0)
            scaleOutput(k, beta, y);
        else
            std::fill(acc, acc + len, T(0));
        rowScatter<Conj>(splitRow(rowPtr, m, t, parts), splitRow(rowPtr, m, t + 1, parts), alpha, values,
                         rowPtr, colInd, base, x, acc);
#pragma omp barrier
        const int c0 = static_cast<int>(static_cast<long long>(k) * t / parts);
        const int c1 = static_cast<int>(static_cast<long long>(k) * (t + 1) / parts);
        for (int c = c0; c < c1; ++c) {
            T sum = y[c];
            for (int u = 1; u < parts; ++u)
                sum += partial[(u - 1) * len + c];
            y[c] = sum;
        }
    }
}

// Row-oriented substitution for op "N": y_i = (alpha*x_i - sum_j a_ij*y_j) / a_ii,
// rows in increasing order for the lower triangle, decreasing for the upper.
template <typename T, bool Lower, bool Unit>
void solveRows(int m, T alpha, const T* values, const int* rowPtr, const int* colInd, int base, const T* x,
               T* y) {
    for (int s = 0; s < m; ++s) {
        const int i = Lower ? s : m - 1 - s;
        T sum = alpha * x[i];
        T diag = T(0);
        const int end = rowPtr[i + 1] - base;
        for (int p = rowPtr[i] - base; p < end; ++p) {
            const int j = colInd[p] - base;
            if (Lower ? j < i : j > i)
                sum -= values[p] * y[j];
            else if (!Unit && j == i)
                diag += values[p];
        }
        y[i] = Unit ? sum : sum / diag;
    }
}

// Column-oriented substitution for op "T"/"C": row i of A is column i of op(A),
// so once y_i is final it is subtracted from the unknowns row i touches. The
// transpose of a lower triangle is upper, so rows run in decreasing order.
template <typename T, bool Lower, bool Unit, bool Conj>
void solveColumns(int m, T alpha, const T* values, const int* rowPtr, const int* colInd, int base, const T* x,
                  T* y) {
    for (int i = 0; i < m; ++i)
        y[i] = alpha * x[i];
    for (int s = 0; s < m; ++s) {
        const int i = Lower ? m - 1 - s : s;
        const int begin = rowPtr[i] - base;
        const int end = rowPtr[i + 1] - base;
        if constexpr (!Unit) {
            T diag = T(0);
            for (int p = begin; p < end; ++p)
                if (colInd[p] - base == i) diag += values[p];
            y[i] = y[i] / maybeConj<Conj>(diag);
        }
        const T yi = y[i];
        for (int p = begin; p < end; ++p) {
            const int j = colInd[p] - base;
            if (Lower ? j < i : j > i) y[j] -= maybeConj<Conj>(values[p]) * yi;
        }
    }
}

template <typename T, bool Lower, bool Unit>
void solveDispatch(TransOp op, int m, T alpha, const T* values, const int* rowPtr, const int* colInd,
                   int base, const T* x, T* y) {
    switch (op) {
    case TransOp::NoTrans:
        solveRows<T, Lower, Unit>(m, alpha, values, rowPtr, colInd, base, x, y);
        return;
    case TransOp::Trans:
        solveColumns<T, Lower, Unit, false>(m, alpha, values, rowPtr, colInd, base, x, y);
        return;
    case TransOp::ConjTrans:
        solveColumns<T, Lower, Unit, true>(m, alpha, values, rowPtr, colInd, base, x, y);
        return;
    }
    InternalException::raise("");
}

} // namespace

template <typename T>
void csrmv(TransOp op, int m, int k, T alpha, const T* values, const int* rowPtr, const int* colInd, int base,
           const T* x, T beta, T* y) {
    const int outLen = op == TransOp::NoTrans ? m : k;
    if (outLen <= 0) return;
    if (alpha == T(0)) {
        scaleOutput(outLen, beta, y);
        return;
    }
    switch (op) {
    case TransOp::NoTrans: {
        const long long work = static_cast<long long>(rowPtr[m]) - rowPtr[0] + m;
        const int nt = threadsFor(work, kRowProductWork);
        if (nt == 1) {
            rowProductsRange(0, m, alpha, values, rowPtr, colInd, base, x, beta, y);
            return;
        }
        // Each row comes out the same either way the timer picks.
        static TeamTimer timer;
        timer.timed(timer.useTeam(), work, [&](bool team) {
            if (!team) {
                rowProductsRange(0, m, alpha, values, rowPtr, colInd, base, x, beta, y);
                return;
            }
#pragma omp parallel num_threads(nt)
            {
                const int t = omp_get_thread_num();
                const int parts = omp_get_num_threads();
                rowProductsRange(splitRow(rowPtr, m, t, parts), splitRow(rowPtr, m, t + 1, parts), alpha,
                                 values, rowPtr, colInd, base, x, beta, y);
            }
        });
        return;
    }
    case TransOp::Trans:
        transposedProduct<false>(m, k, alpha, values, rowPtr, colInd, base, x, beta, y);
        return;
    case TransOp::ConjTrans:
        transposedProduct<true>(m, k, alpha, values, rowPtr, colInd, base, x, beta, y);
        return;
    }
    InternalException::raise("");
}

template <typename T>
void csrsv(TransOp op, SideType uplo, DiagType diag, int m, T alpha, const T* values, const int* rowPtr,
           const int* colInd, int base, const T* x, T* y) {
    if (m <= 0) return;
    const bool lower = uplo == SideType::Lower;
    const bool unit = diag == DiagType::Unit;
    if (lower && unit)
        solveDispatch<T, true, true>(op, m, alpha, values, rowPtr, colInd, base, x, y);
    else if (lower)
        solveDispatch<T, true, false>(op, m, alpha, values, rowPtr, colInd, base, x, y);
    else if (unit)
        solveDispatch<T, false, true>(op, m, alpha, values, rowPtr, colInd, base, x, y);
    else
        solveDispatch<T, false, false>(op, m, alpha, values, rowPtr, colInd, base, x, y);
}

template <typename T>
void csrTranspose(int m, int k, const T* values, const int* rowPtr, const int* colInd, int inBase,
                  T* outValues, int* outRowPtr, int* outColInd, int outBase, bool conjugate) {
    if (k < 0) return;
    if (m <= 0) {
        std::fill(outRowPtr, outRowPtr + k + 1, outBase);
        return;
    }
    std::fill(outRowPtr, outRowPtr + k + 1, 0);
    const int first = rowPtr[0] - inBase;
    const int last = rowPtr[m] - inBase;
    // Count the entries of each column into outRowPtr[c + 1], then turn the
    // counts into starts: outRowPtr[c] is where column c begins.
    for (int p = first; p < last; ++p)
        ++outRowPtr[colInd[p] - inBase + 1];
    for (int c = 0; c < k; ++c)
        outRowPtr[c + 1] += outRowPtr[c];
    // Scatter with outRowPtr[c] as the cursor of column c; afterwards it holds
    // the end of column c, that is the start of column c + 1.
    for (int i = 0; i < m; ++i) {
        const int end = rowPtr[i + 1] - inBase;
        for (int p = rowPtr[i] - inBase; p < end; ++p) {
            const int q = outRowPtr[colInd[p] - inBase]++;
            outColInd[q] = i + outBase;
            if (outValues) {
                if constexpr (vexa::isComplex<T>)
                    outValues[q] = conjugate ? vexa::conj(values[p]) : values[p];
                else
                    outValues[q] = values[p];
            }
        }
    }
    for (int c = k; c > 0; --c)
        outRowPtr[c] = outRowPtr[c - 1] + outBase;
    outRowPtr[0] = outBase;
}

template <typename T> void diagmv(TransOp op, int m, T alpha, const T* values, const T* x, T beta, T* y) {
    const bool conjugate = op == TransOp::ConjTrans;
    const bool accumulate = !(beta == T(0));
    const auto run = [&](int threads) {
#pragma omp parallel for num_threads(threads) schedule(static)
        for (int i = 0; i < m; ++i) {
            const T d = conjugate ? vexa::conj(values[i]) : values[i];
            const T v = alpha * (d * x[i]);
            y[i] = accumulate ? v + beta * y[i] : v;
        }
    };
    const int nt = threadsFor(m, kPointwiseWork);
    if (nt == 1) return run(1);
    static TeamTimer timer;
    timer.timed(timer.useTeam(), m, [&](bool team) { run(team ? nt : 1); });
}

template <typename T>
T csrmvDot(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* x, T* y) {
    if (m <= 0) return T(0);
    const long long work = static_cast<long long>(rowPtr[m]) - rowPtr[0] + m;
    static TeamTimer timer;
    return static_cast<T>(sumOfParts<Acc<T>>(
        timer, work, threadsFor(work, kRowProductWork),
        [rowPtr, m](int t, int parts) { return splitRow(rowPtr, m, t, parts); },
        [=](int r0, int r1) { return rowProductsDot(r0, r1, values, rowPtr, colInd, base, x, y); }));
}

template <typename T> T diagmvDot(int m, const T* values, const T* x, T* y) {
    if (m <= 0) return T(0);
    static TeamTimer timer;
    return static_cast<T>(sumOfParts<Acc<T>>(
        timer, m, threadsFor(m, kPointwiseWork),
        [m](int t, int parts) { return static_cast<int>(static_cast<long long>(m) * t / parts); },
        [=](int r0, int r1) {
            return sumTerms<Acc<T>>(r0, r1, [=](int i) {
                const T v = values[i] * x[i];
                y[i] = v;
                return conjProduct(x[i], v);
            });
        }));
}

namespace {

// body(r0, r1) over the rows of an m-row matrix, split by entries among the threads
// the work is worth (each row comes out the same however it is split).
template <typename Body> void forRowParts(int m, const int* rowPtr, Body body) {
    if (m <= 0) return;
    const long long work = static_cast<long long>(rowPtr[m]) - rowPtr[0] + m;
    const int nt = threadsFor(work, kRowProductWork);
    if (nt == 1) return body(0, m);
    static TeamTimer timer;
    timer.timed(timer.useTeam(), work, [&](bool team) {
        if (!team) return body(0, m);
#pragma omp parallel num_threads(nt)
        {
            const int t = omp_get_thread_num();
            const int parts = omp_get_num_threads();
            body(splitRow(rowPtr, m, t, parts), splitRow(rowPtr, m, t + 1, parts));
        }
    });
}

} // namespace

template <typename T>
void csrResidual(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                 const T* b, const T* x, T s, T* r, T* d) {
    forRowParts(m, rowPtr, [=](int r0, int r1) {
        withBase(base, [=](auto constant) {
            constexpr int Base = decltype(constant)::value;
            for (int i = r0; i < r1; ++i) {
                T v = b[i] - rowSum<Base>(i, values, rowPtr, colInd, base, x);
                if (w) v = w[i] * v;
                r[i] = v;
                if (d) d[i] = s * v;
            }
        });
    });
}

template <typename T>
void csrSmoothStep(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                   const T* d, T c1, T c2, bool addD, bool last, T* r, T* dn, T* x) {
    forRowParts(m, rowPtr, [=](int r0, int r1) {
        withBase(base, [=](auto constant) {
            constexpr int Base = decltype(constant)::value;
            for (int i = r0; i < r1; ++i) {
                const T ri = r[i] - w[i] * rowSum<Base>(i, values, rowPtr, colInd, base, d);
                const T di = c1 * d[i] + c2 * ri;
                x[i] = (addD ? x[i] + d[i] : x[i]) + di;
                if (!last) {
                    r[i] = ri;
                    dn[i] = di;
                }
            }
        });
    });
}

template <typename T>
void csrSmoothStart(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                    const T* b, T c0, T c1, T c2, bool last, T* r, T* dn, T* x) {
    forRowParts(m, rowPtr, [=](int r0, int r1) {
        withBase(base, [=](auto constant) {
            constexpr int Base = decltype(constant)::value;
            for (int i = r0; i < r1; ++i) {
                // d0 is not stored: the row sums A (w .* b) and scales the sum by c0.
                const T sum =
                    rowSumOf<Base>(i, values, rowPtr, colInd, base, [=](int j) { return w[j] * b[j]; });
                const T r0i = w[i] * b[i];
                const T d0i = c0 * r0i;
                const T ri = r0i - w[i] * (c0 * sum);
                const T di = c1 * d0i + c2 * ri;
                x[i] = d0i + di;
                if (!last) {
                    r[i] = ri;
                    dn[i] = di;
                }
            }
        });
    });
}

namespace {

// Rows [r0, r1) of a Gauss-Seidel sweep. With Blocked, columns outside the part read
// `before` (or 0 when before is null); otherwise the part is every row. With zero x
// starts at 0: only the rows already updated count, and x is not read before it is
// written.
//
// The couplings to the rows just updated (below i going forward, above going backward)
// are summed apart, without a branch, and taken last. Going forward a row's entries are
// visited from its end, going backward from its start: in a row sorted by column the
// entry of the row updated just before then comes after the others of the diagonal's
// side, so that the chain from one row's new value to the next row's is a few
// additions long and the sweep runs near the speed of a product.
template <bool Blocked, int Base, typename T>
void gaussSeidelPart(int r0, int r1, const T* values, const int* rowPtr, const int* colInd, int base,
                     const T* w, const T* b, bool forward, bool zero, T* x, const T* before) {
    const int bb = baseOf<Base>(base);
    const int step = forward ? 1 : -1;
    const int last = forward ? r1 : r0 - 1;
    for (int i = forward ? r0 : r1 - 1; i != last; i += step) {
        T recent = T(0), rest = T(0);
        const auto visit = [&](int p) {
            const int j = colInd[p] - bb;
            if constexpr (Blocked) {
                if (j < r0 || j >= r1) {
                    if (before) rest += values[p] * before[j];
                    return;
                }
            }
            const bool updated = forward ? j < i : j > i;
            if (zero) {
                if (updated) recent += values[p] * x[j];
                return;
            }
            const T prod = values[p] * x[j];
            recent += updated ? prod : T(0);
            rest += updated ? T(0) : prod;
        };
        const int start = rowPtr[i] - bb, end = rowPtr[i + 1] - bb;
        if (forward)
            for (int p = end - 1; p >= start; --p)
                visit(p);
        else
            for (int p = start; p < end; ++p)
                visit(p);
        x[i] = ((zero ? T(0) : x[i]) + w[i] * (b[i] - rest)) - w[i] * recent;
    }
}

} // namespace

template <typename T>
void csrGaussSeidel(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                    const T* b, bool forward, bool zero, T* x, T* snapshot) {
    if (m <= 0) return;
    const long long work = static_cast<long long>(rowPtr[m]) - rowPtr[0] + m;
    const int nt = threadsFor(work, kRowProductWork);
    withBase(base, [&](auto constant) {
        constexpr int Base = decltype(constant)::value;
        if (nt == 1)
            return gaussSeidelPart<false, Base>(0, m, values, rowPtr, colInd, base, w, b, forward, zero, x,
                                                static_cast<const T*>(nullptr));
        const T* before = nullptr;
        if (!zero) {
#pragma omp parallel for schedule(static) num_threads(nt)
            for (int i = 0; i < m; ++i)
                snapshot[i] = x[i];
            before = snapshot;
        }
#pragma omp parallel num_threads(nt)
        {
            const int t = omp_get_thread_num();
            const int parts = omp_get_num_threads();
            gaussSeidelPart<true, Base>(splitRow(rowPtr, m, t, parts), splitRow(rowPtr, m, t + 1, parts),
                                        values, rowPtr, colInd, base, w, b, forward, zero, x, before);
        }
    });
}

#define VEXA_CSR_KERNELS(T)                                                                                  \
    template T csrmvDot(int, const T*, const int*, const int*, int, const T*, T*);                           \
    template T diagmvDot(int, const T*, const T*, T*);                                                       \
    template void csrResidual(int, const T*, const int*, const int*, int, const T*, const T*, const T*, T,   \
                              T*, T*);                                                                       \
    template void csrSmoothStart(int, const T*, const int*, const int*, int, const T*, const T*, T, T, T,    \
                                 bool, T*, T*, T*);                                                          \
    template void csrSmoothStep(int, const T*, const int*, const int*, int, const T*, const T*, T, T, bool,  \
                                bool, T*, T*, T*);                                                           \
    template void csrGaussSeidel(int, const T*, const int*, const int*, int, const T*, const T*, bool, bool, \
                                 T*, T*);                                                                    \
    template void diagmv(TransOp, int, T, const T*, const T*, T, T*);                                        \
    template void csrmv<T>(TransOp, int, int, T, const T*, const int*, const int*, int, const T*, T, T*);    \
    template void csrsv<T>(TransOp, SideType, DiagType, int, T, const T*, const int*, const int*, int,       \
                           const T*, T*);                                                                    \
    template void csrTranspose<T>(int, int, const T*, const int*, const int*, int, T*, int*, int*, int, bool);
VEXA_FOR_EACH_SCALAR(VEXA_CSR_KERNELS)
#undef VEXA_CSR_KERNELS

} // namespace Iterative::kernels
