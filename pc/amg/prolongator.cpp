#include "pc/amg/prolongator.h"
#include "data/ScalarTypes.h"

#include "pc/amg/sparse_ops.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace pc::amg {

using Iterative::HostArray;

template <typename T>
Tentative<T> tentativeProlongator(const std::vector<int>& aggregates, int count, const std::vector<T>& B,
                                  int k) {
    using R = vexa::Real<T>;
    const int n = static_cast<int>(aggregates.size());
    // Members of each aggregate, by a counting sort.
    std::vector<int> start(static_cast<std::size_t>(count) + 1, 0);
    for (int a : aggregates)
        if (a >= 0) ++start[a + 1];
    for (int a = 0; a < count; ++a)
        start[a + 1] += start[a];
    std::vector<int> members(static_cast<std::size_t>(start[count]));
    {
        std::vector<int> cursor(start.begin(), start.end() - 1);
        for (int i = 0; i < n; ++i)
            if (aggregates[i] >= 0) members[cursor[aggregates[i]]++] = i;
    }
    // Per aggregate: Q (its members x k, column-major within the aggregate's slice)
    // and R (k x k), and which columns survived.
    std::vector<T> Q(static_cast<std::size_t>(start[count]) * k, T(0));
    std::vector<T> Rf(static_cast<std::size_t>(count) * k * k, T(0));
    std::vector<int> rank(static_cast<std::size_t>(count), 0);
    const R tolerance = std::sqrt(std::numeric_limits<R>::epsilon());
#pragma omp parallel for schedule(dynamic, 256)
    for (int a = 0; a < count; ++a) {
        const int s = start[a + 1] - start[a];
        T* q = Q.data() + static_cast<std::size_t>(start[a]) * k;
        T* r = Rf.data() + static_cast<std::size_t>(a) * k * k; // row-major: r[row * k + col]
        int kept = 0;
        for (int c = 0; c < k; ++c) {
            T* v = q + static_cast<std::size_t>(kept) * s;
            R original = 0;
            for (int t = 0; t < s; ++t) {
                v[t] = B[static_cast<std::size_t>(c) * n + members[start[a] + t]];
                original += vexa::real(vexa::conj(v[t]) * v[t]);
            }
            // v -= q_p (q_p^H v) for each kept column p
            for (int p = 0; p < kept; ++p) {
                const T* qp = q + static_cast<std::size_t>(p) * s;
                T dot(0);
                for (int t = 0; t < s; ++t)
                    dot += vexa::conj(qp[t]) * v[t];
                for (int t = 0; t < s; ++t)
                    v[t] -= dot * qp[t];
                r[p * k + c] = dot;
            }
            R norm2 = 0;
            for (int t = 0; t < s; ++t)
                norm2 += vexa::real(vexa::conj(v[t]) * v[t]);
            const R norm = std::sqrt(norm2);
            if (original > 0 && norm > tolerance * std::sqrt(original)) {
                for (int t = 0; t < s; ++t)
                    v[t] = v[t] / T(norm);
                r[kept * k + c] = T(norm);
                ++kept;
            } else {
                for (int t = 0; t < s; ++t)
                    v[t] = T(0);
            }
        }
        rank[a] = kept;
    }
    std::vector<int> offset(static_cast<std::size_t>(count) + 1, 0);
    for (int a = 0; a < count; ++a)
        offset[a + 1] = offset[a] + rank[a];
    const int nc = offset[count];

    Tentative<T> result;
    Csr<T>& P = result.P;
    P.m = n;
    P.n = nc;
    P.rowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        P.rowPtr[i + 1] = P.rowPtr[i] + (aggregates[i] >= 0 ? rank[aggregates[i]] : 0);
    P.colInd.resize(static_cast<std::size_t>(P.nnz()));
    P.val.resize(static_cast<std::size_t>(P.nnz()));
#pragma omp parallel for schedule(dynamic, 256)
    for (int a = 0; a < count; ++a) {
        const int s = start[a + 1] - start[a];
        const T* q = Q.data() + static_cast<std::size_t>(start[a]) * k;
        for (int t = 0; t < s; ++t) {
            const int i = members[start[a] + t];
            for (int p = 0; p < rank[a]; ++p) {
                P.colInd[P.rowPtr[i] + p] = offset[a] + p;
                P.val[P.rowPtr[i] + p] = q[static_cast<std::size_t>(p) * s + t];
            }
        }
    }
    result.coarseNullSpace.assign(static_cast<std::size_t>(nc) * k, T(0));
    for (int a = 0; a < count; ++a)
        for (int p = 0; p < rank[a]; ++p)
            for (int c = 0; c < k; ++c)
                result.coarseNullSpace[static_cast<std::size_t>(c) * nc + offset[a] + p] =
                    Rf[static_cast<std::size_t>(a) * k * k + p * k + c];
    return result;
}

template <typename T>
Csr<T> smoothProlongator(CsrView<T> A, const HostArray<T>& dinv, double omega, const Csr<T>& tentative) {
    const T w(static_cast<vexa::Real<T>>(omega));
    // Where each row's first diagonal entry is: P = (I - omega D^-1 A) T, the identity
    // added once to a duplicated diagonal.
    std::vector<int> diagonalAt(static_cast<std::size_t>(A.m), -1);
    int missing = 0;
#pragma omp parallel for schedule(static) reduction(+ : missing)
    for (int i = 0; i < A.m; ++i) {
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1] && diagonalAt[i] < 0; ++q)
            if (A.colInd[q] == i) diagonalAt[i] = q;
        missing += diagonalAt[i] < 0 ? 1 : 0;
    }
    if (missing == 0) return multiplySmoothed(A, dinv, w, diagonalAt, CsrView<T>(tentative));
    // Rows storing no diagonal get a zero one, the place of their identity entry.
    Csr<T> full;
    full.m = full.n = A.m;
    full.rowPtr.assign(static_cast<std::size_t>(A.m) + 1, 0);
    for (int i = 0; i < A.m; ++i)
        full.rowPtr[i + 1] = full.rowPtr[i] + A.rowPtr[i + 1] - A.rowPtr[i] + (diagonalAt[i] < 0 ? 1 : 0);
    full.colInd.resize(static_cast<std::size_t>(full.nnz()));
    full.val.resize(static_cast<std::size_t>(full.nnz()));
    for (int i = 0; i < A.m; ++i) {
        const int out = full.rowPtr[i], shift = out - A.rowPtr[i];
        std::copy(A.colInd.begin() + A.rowPtr[i], A.colInd.begin() + A.rowPtr[i + 1],
                  full.colInd.begin() + out);
        std::copy(A.val.begin() + A.rowPtr[i], A.val.begin() + A.rowPtr[i + 1], full.val.begin() + out);
        if (diagonalAt[i] >= 0) {
            diagonalAt[i] += shift;
        } else {
            diagonalAt[i] = full.rowPtr[i + 1] - 1;
            full.colInd[diagonalAt[i]] = i;
            full.val[diagonalAt[i]] = T(0);
        }
    }
    return multiplySmoothed(CsrView<T>(full), dinv, w, diagonalAt, CsrView<T>(tentative));
}

namespace {

// The smoothers' margin against the estimate's shortfall.
constexpr double kMargin = 1.1;

} // namespace

template <typename T> double SpectralEstimate<T>::upper() const {
    const double margin = estimate * kMargin;
    return margin > 0 && margin < gershgorin ? margin : gershgorin;
}

namespace {

// The largest eigenvalue of the symmetric tridiagonal matrix (diagonal a, off-diagonal
// b), by bisection on Sturm sequence counts.
double largestEigenvalue(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t k = a.size();
    double high = 0;
    for (std::size_t i = 0; i < k; ++i)
        high = std::max(high, a[i] + (i > 0 ? std::fabs(b[i - 1]) : 0) + (i + 1 < k ? std::fabs(b[i]) : 0));
    double low = 0;
    for (int step = 0; step < 100 && high - low > 1e-12 * high; ++step) {
        const double mid = (low + high) / 2;
        // Eigenvalues above mid: sign changes of the pivots of T - mid I.
        int above = 0;
        double pivot = 1;
        for (std::size_t i = 0; i < k; ++i) {
            const double off = i > 0 ? b[i - 1] * b[i - 1] : 0;
            pivot = a[i] - mid - (i > 0 ? off / (pivot != 0 ? pivot : 1e-300) : 0);
            if (pivot > 0) ++above;
        }
        (above > 0 ? low : high) = mid;
    }
    return high;
}

// A reproducible start vector in [-1/2, 1/2): each entry comes from its index alone
// (splitmix64's output function), so that the threads fill it in any order.
double startValue(int i) {
    std::uint64_t z = (static_cast<std::uint64_t>(i) + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53 - 0.5;
}

template <typename T> double dotReal(int n, const T* x, const T* y) {
    double sum = 0;
#pragma omp parallel for schedule(static) reduction(+ : sum)
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(vexa::real(vexa::conj(x[i]) * y[i]));
    return sum;
}

// y = A x and the real part of x^H y, in one pass. With `bound`, the same pass also
// gives Gershgorin's bound on D^-1 A, max_i sum_j |dinv_i a_ij|.
template <bool withBound, typename T>
double productDot(CsrView<T> A, const T* x, T* y, const T* dinv = nullptr, double* bound = nullptr) {
    double dot = 0, largest = 0;
#pragma omp parallel for schedule(static) reduction(+ : dot) reduction(max : largest)
    for (int i = 0; i < A.m; ++i) {
        T sum(0);
        double row = 0;
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
            sum += A.val[q] * x[A.colInd[q]];
            if constexpr (withBound) row += static_cast<double>(vexa::abs(dinv[i] * A.val[q]));
        }
        y[i] = sum;
        dot += static_cast<double>(vexa::real(vexa::conj(x[i]) * sum));
        if constexpr (withBound) largest = std::max(largest, row);
    }
    if constexpr (withBound) *bound = largest;
    return dot;
}

} // namespace

template <typename T>
SpectralEstimate<T> estimateSpectralRadius(CsrView<T> A, const HostArray<T>& dinv, int steps) {
    using R = vexa::Real<T>;
    SpectralEstimate<T> e;
    const int n = A.m;
    if (n == 0) return e;

    // Lanczos through the coefficients of conjugate gradients on A with D as the
    // preconditioner: for Hermitian A with a positive diagonal its Ritz values
    // approach the extreme eigenvalues of D^-1 A much faster than a power iteration.
    // The work vectors are first touched by the threads that use them.
    Iterative::HostBuffer<T> r(static_cast<std::size_t>(n)), z(r.size()), p(r.size()), w(r.size());
    const T* d = dinv.data();
    double rz = 0;
#pragma omp parallel for schedule(static) reduction(+ : rz)
    for (int i = 0; i < n; ++i) {
        const T ri(static_cast<R>(startValue(i)));
        const T zi = d[i] * ri;
        r.data()[i] = ri;
        z.data()[i] = p.data()[i] = zi;
        rz += static_cast<double>(vexa::real(vexa::conj(ri) * zi));
    }
    // The first product also finds Gershgorin's bound.
    bool bounded = false;
    std::vector<double> diagonal, offDiagonal;
    double alphaOld = 0, betaOld = 0;
    for (int s = 0; s < steps && rz > 0 && std::isfinite(rz); ++s) {
        const double pw = bounded ? productDot<false>(A, p.data(), w.data())
                                  : productDot<true>(A, p.data(), w.data(), d, &e.gershgorin);
        bounded = true;
        if (!(pw > 0) || !std::isfinite(pw)) break;
        const double alpha = rz / pw;
        diagonal.push_back(1 / alpha + (s > 0 ? betaOld / alphaOld : 0));
        if (s > 0) offDiagonal.push_back(std::sqrt(betaOld) / alphaOld);
        // The largest Ritz value only grows with the steps: once its margin reaches
        // Gershgorin's bound, upper() is that bound whatever the remaining steps find
        // (on stencil-like finest levels after a few steps).
        if (diagonal.size() >= 3 && kMargin * largestEigenvalue(diagonal, offDiagonal) >= e.gershgorin) break;
        const T a(static_cast<R>(alpha));
        double rzNew = 0;
#pragma omp parallel for schedule(static) reduction(+ : rzNew)
        for (int i = 0; i < n; ++i) {
            const T ri = r.data()[i] - a * w.data()[i];
            r.data()[i] = ri;
            z.data()[i] = d[i] * ri;
            rzNew += static_cast<double>(vexa::real(vexa::conj(ri) * z.data()[i]));
        }
        const double beta = rzNew / rz;
        const T b(static_cast<R>(beta));
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i)
            p.data()[i] = z.data()[i] + b * p.data()[i];
        rz = rzNew;
        alphaOld = alpha;
        betaOld = beta;
    }
    if (!bounded) productDot<true>(A, p.data(), w.data(), d, &e.gershgorin);
    offDiagonal.push_back(0);
    if (!diagonal.empty()) e.estimate = largestEigenvalue(diagonal, offDiagonal);
    // A matrix that is not Hermitian positive definite can break the recurrence at
    // once: a power iteration then gives the (lower) estimate.
    if (diagonal.size() < 3) {
        T* x = r.data();
        T* y = w.data();
        for (int i = 0; i < n; ++i)
            x[i] = T(static_cast<R>(startValue(i)));
        for (int s = 0; s < steps; ++s) {
            productDot<false>(A, x, y);
            for (int i = 0; i < n; ++i)
                y[i] = d[i] * y[i];
            const double xx = dotReal(n, x, x), yy = dotReal(n, y, y);
            if (!(yy > 0) || !(xx > 0) || !std::isfinite(yy)) break;
            e.estimate = std::max(e.estimate, std::sqrt(yy / xx));
            const T scale(static_cast<R>(1 / std::sqrt(yy)));
            for (int i = 0; i < n; ++i)
                x[i] = y[i] * scale;
        }
    }
    return e;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template Tentative<T> tentativeProlongator(const std::vector<int>&, int, const std::vector<T>&, int);    \
    template Csr<T> smoothProlongator(CsrView<T>, const HostArray<T>&, double, const Csr<T>&);               \
    template struct SpectralEstimate<T>;                                                                     \
    template SpectralEstimate<T> estimateSpectralRadius(CsrView<T>, const HostArray<T>&, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::amg
