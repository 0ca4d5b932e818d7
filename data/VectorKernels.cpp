#include "data/VectorKernels.h"

#include "data/ParallelWork.h"
#include "data/ScalarTypes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Iterative::kernels {

namespace {

// Calls body(begin, end) on [0, n): once on this thread for small n, else on one
// contiguous part per team thread.
template <typename Body> void forRange(int n, Body body) {
    const int nt = threadsFor(n, kPointwiseWork);
    if (nt == 1) {
        body(0, n);
        return;
    }
#pragma omp parallel num_threads(nt)
    {
        const int t = omp_get_thread_num();
        const int parts = omp_get_num_threads();
        body(static_cast<int>(static_cast<long long>(n) * t / parts),
             static_cast<int>(static_cast<long long>(n) * (t + 1) / parts));
    }
}

// The sum of part(begin, end) over [0, n), the parts added in thread order so
// that a given thread count always gives the same result.
template <typename S, typename Part> S sumRange(int n, Part part) {
    const int nt = threadsFor(n, kPointwiseWork);
    if (nt == 1) return part(0, n);
    constexpr int kMaxParts = 64;
    S partial[kMaxParts];
    const int teamSize = std::min(nt, kMaxParts);
    int parts = 1;
#pragma omp parallel num_threads(teamSize)
    {
        const int t = omp_get_thread_num();
        const int count = omp_get_num_threads();
        partial[t] = part(static_cast<int>(static_cast<long long>(n) * t / count),
                          static_cast<int>(static_cast<long long>(n) * (t + 1) / count));
#pragma omp single
        parts = count;
    }
    S sum = partial[0];
    for (int t = 1; t < parts; ++t)
        sum += partial[t];
    return sum;
}

// sum of term(i) over [b, e) in four interleaved partial sums, so that the adds
// do not wait on one another (and real ones vectorise).
template <typename S, typename Term> S sumTerms(int b, int e, Term term) {
    S s0 = S(0), s1 = S(0), s2 = S(0), s3 = S(0);
    int i = b;
    for (; i + 3 < e; i += 4) {
        s0 += term(i);
        s1 += term(i + 1);
        s2 += term(i + 2);
        s3 += term(i + 3);
    }
    for (; i < e; ++i)
        s0 += term(i);
    s0 += s1;
    s2 += s3;
    s0 += s2;
    return s0;
}

template <typename T> constexpr T conjugate(const T& v) {
    if constexpr (vexa::isComplex<T>)
        return vexa::conj(v);
    else
        return v;
}

// The accumulator of a sum of squares: double for float data.
template <typename T>
using SquareSum = std::conditional_t<std::is_same_v<vexa::Real<T>, float>, double, vexa::Real<T>>;

template <typename T> SquareSum<T> square(const T& v) {
    if constexpr (vexa::isComplex<T>)
        return static_cast<SquareSum<T>>(v.re) * v.re + static_cast<SquareSum<T>>(v.im) * v.im;
    else
        return static_cast<SquareSum<T>>(v) * v;
}

// The square root of a sum of squares, when that sum can be trusted: a double sum
// of float squares always can (no float square overflows or underflows a double);
// a double sum can where it neither overflows nor falls below the smallest normal
// number divided by epsilon (where squares lost to underflow could matter; a zero
// sum may be all squares lost). NaN and infinity fail the test too.
template <typename T> bool rootOf(SquareSum<T> sum, vexa::Real<T>& norm) {
    using S = SquareSum<T>;
    if constexpr (std::is_same_v<vexa::Real<T>, double>) {
        constexpr S smallest = std::numeric_limits<S>::min() / std::numeric_limits<S>::epsilon();
        if (!(sum >= smallest && sum <= std::numeric_limits<S>::max())) return false;
    }
    norm = static_cast<vexa::Real<T>>(std::sqrt(sum));
    return true;
}

} // namespace

template <typename T> void copy(int n, const T* x, T* y) {
    forRange(n, [=](int b, int e) { std::copy(x + b, x + e, y + b); });
}

template <typename T> void scal(int n, T alpha, T* x) {
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            x[i] = alpha * x[i];
    });
}

template <typename T> void axpy(int n, T alpha, const T* x, T* y) {
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            y[i] += alpha * x[i];
    });
}

template <typename T> void xpay(int n, T alpha, const T* x, T* y) {
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            y[i] = alpha * y[i] + x[i];
    });
}

template <typename T> T dot(int n, const T* x, const T* y) {
    return sumRange<T>(
        n, [=](int b, int e) { return sumTerms<T>(b, e, [=](int i) { return conjugate(x[i]) * y[i]; }); });
}

template <typename T> bool nrm2(int n, const T* x, vexa::Real<T>& norm) {
    const SquareSum<T> sum = sumRange<SquareSum<T>>(
        n, [=](int b, int e) { return sumTerms<SquareSum<T>>(b, e, [=](int i) { return square(x[i]); }); });
    return rootOf<T>(sum, norm);
}

template <typename T> bool axpyNrm2(int n, T alpha, const T* x, T* y, vexa::Real<T>& norm) {
    const SquareSum<T> sum = sumRange<SquareSum<T>>(n, [=](int b, int e) {
        return sumTerms<SquareSum<T>>(b, e, [=](int i) {
            const T v = y[i] + alpha * x[i];
            y[i] = v;
            return square(v);
        });
    });
    return rootOf<T>(sum, norm);
}

template <typename T> T axpyDot(int n, T alpha, const T* x, T* y, const T* w) {
    return sumRange<T>(n, [=](int b, int e) {
        return sumTerms<T>(b, e, [=](int i) {
            const T v = y[i] + alpha * x[i];
            y[i] = v;
            return conjugate(w[i]) * v;
        });
    });
}

template <typename T> void waxpy(int n, const T* x, T alpha, const T* y, T* w) {
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            w[i] = x[i] + alpha * y[i];
    });
}

template <typename T> void axpbypcz(int n, T a, const T* x, T b, const T* y, T c, T* z) {
    forRange(n, [=](int lo, int hi) {
        for (int i = lo; i < hi; ++i)
            z[i] = a * x[i] + b * y[i] + c * z[i];
    });
}

template <typename T> std::array<T, 2> dot2(int n, const T* y, const T* u, const T* v) {
    struct Pair {
        T a = T(0);
        T b = T(0);
        Pair() = default;
        explicit Pair(T zero) : a(zero), b(zero) {}
        Pair(T first, T second) : a(first), b(second) {}
        Pair& operator+=(const Pair& o) {
            a += o.a;
            b += o.b;
            return *this;
        }
    };
    const Pair sum = sumRange<Pair>(n, [=](int lo, int hi) {
        return sumTerms<Pair>(lo, hi, [=](int i) {
            const T cy = conjugate(y[i]);
            return Pair(cy * u[i], cy * v[i]);
        });
    });
    return {sum.a, sum.b};
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void copy(int, const T*, T*);                                                                   \
    template void scal(int, T, T*);                                                                          \
    template void axpy(int, T, const T*, T*);                                                                \
    template void xpay(int, T, const T*, T*);                                                                \
    template T dot(int, const T*, const T*);                                                                 \
    template bool nrm2(int, const T*, vexa::Real<T>&);                                                       \
    template bool axpyNrm2(int, T, const T*, T*, vexa::Real<T>&);                                            \
    template T axpyDot(int, T, const T*, T*, const T*);                                                      \
    template void waxpy(int, const T*, T, const T*, T*);                                                     \
    template void axpbypcz(int, T, const T*, T, const T*, T, T*);                                            \
    template std::array<T, 2> dot2(int, const T*, const T*, const T*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative::kernels
