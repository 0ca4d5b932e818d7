#include "data/VectorKernels.h"

#include "data/KernelSums.h"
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
// Calls on the calling thread when the team timer finds that a team loses.
template <typename Body> void forRange(int n, Body body) {
    static TeamTimer timer;
    const int nt = threadsFor(n, kPointwiseWork);
    if (nt == 1) {
        body(0, n);
        return;
    }
    timer.timed(timer.useTeam(), n, [&](bool team) {
        if (!team) {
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
    });
}

// The sum of part(begin, end) over [0, n) in equal parts, added in thread order so
// that a given thread count always gives the same result.
template <typename S, typename Part> S sumRange(int n, Part part) {
    static TeamTimer timer;
    return sumOfParts<S>(
        timer, n, threadsFor(n, kPointwiseWork),
        [n](int t, int count) { return static_cast<int>(static_cast<long long>(n) * t / count); }, part);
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

// The accumulator of an inner product: single precision products are summed in
// double (as the provider's single precision dot does), so that the methods' inner
// products lose no more than their norms.

template <typename T> Wide<T> widen(const T& v) {
    return static_cast<Wide<T>>(v);
}

template <typename T> T narrow(const Wide<T>& v) {
    return static_cast<T>(v);
}

// A sum of squares and an inner product, summed together part by part.
template <typename T> struct SquaresAndProduct {
    SquareSum<T> squares = SquareSum<T>(0);
    Wide<T> product = Wide<T>(0);
    SquaresAndProduct() = default;
    explicit SquaresAndProduct(Wide<T> zero) : squares(0), product(zero) {}
    SquaresAndProduct(SquareSum<T> s, Wide<T> p) : squares(s), product(p) {}
    SquaresAndProduct& operator+=(const SquaresAndProduct& o) {
        squares += o.squares;
        product += o.product;
        return *this;
    }
};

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

// The pointwise kernels compute in Wide<T> and round once at the store: single
// precision results then carry one rounding, as with fused multiply-adds.
template <typename T> void scal(int n, T alpha, T* x) {
    const Wide<T> a = widen(alpha);
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            x[i] = narrow<T>(a * widen(x[i]));
    });
}

template <typename T> void axpy(int n, T alpha, const T* x, T* y) {
    const Wide<T> a = widen(alpha);
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            y[i] = narrow<T>(widen(y[i]) + a * widen(x[i]));
    });
}

template <typename T> void xpay(int n, T alpha, const T* x, T* y) {
    const Wide<T> a = widen(alpha);
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            y[i] = narrow<T>(a * widen(y[i]) + widen(x[i]));
    });
}

template <typename T> T dot(int n, const T* x, const T* y) {
    return narrow<T>(sumRange<Wide<T>>(n, [=](int b, int e) {
        return sumTerms<Wide<T>>(b, e, [=](int i) { return widen(conjugate(x[i])) * widen(y[i]); });
    }));
}

template <typename T> bool nrm2(int n, const T* x, vexa::Real<T>& norm) {
    const SquareSum<T> sum = sumRange<SquareSum<T>>(
        n, [=](int b, int e) { return sumTerms<SquareSum<T>>(b, e, [=](int i) { return square(x[i]); }); });
    return rootOf<T>(sum, norm);
}

template <typename T> T axpyDot(int n, T alpha, const T* x, T* y, const T* w) {
    const Wide<T> a = widen(alpha);
    return narrow<T>(sumRange<Wide<T>>(n, [=](int b, int e) {
        return sumTerms<Wide<T>>(b, e, [=](int i) {
            const T v = narrow<T>(widen(y[i]) + a * widen(x[i]));
            y[i] = v;
            return widen(conjugate(w[i])) * widen(v);
        });
    }));
}

template <typename T> void waxpy(int n, const T* x, T alpha, const T* y, T* w) {
    const Wide<T> a = widen(alpha);
    forRange(n, [=](int b, int e) {
        for (int i = b; i < e; ++i)
            w[i] = narrow<T>(widen(x[i]) + a * widen(y[i]));
    });
}

template <typename T> bool waxpyNrm2(int n, const T* x, T alpha, const T* y, T* w, vexa::Real<T>& norm) {
    const Wide<T> a = widen(alpha);
    const SquareSum<T> sum = sumRange<SquareSum<T>>(n, [=](int b, int e) {
        return sumTerms<SquareSum<T>>(b, e, [=](int i) {
            const T v = narrow<T>(widen(x[i]) + a * widen(y[i]));
            w[i] = v;
            return square(v);
        });
    });
    return rootOf<T>(sum, norm);
}

// In place: each element is read before it is written (as fast as a loop of its own).
template <typename T> bool axpyNrm2(int n, T alpha, const T* x, T* y, vexa::Real<T>& norm) {
    return waxpyNrm2(n, y, alpha, x, y, norm);
}

template <typename T>
bool waxpyNrm2Dot(int n, const T* x, T alpha, const T* y, T* w, const T* u, vexa::Real<T>& norm, T& dot) {
    using W = Wide<T>;
    using Sums = SquaresAndProduct<T>;
    const W a = widen(alpha);
    const Sums sum = sumRange<Sums>(n, [=](int b, int e) {
        return sumTerms<Sums>(b, e, [=](int i) {
            const T v = narrow<T>(widen(x[i]) + a * widen(y[i]));
            w[i] = v;
            return Sums(square(v), widen(conjugate(u[i])) * widen(v));
        });
    });
    dot = narrow<T>(sum.product);
    return rootOf<T>(sum.squares, norm);
}

template <typename T>
bool axpyScaleDot(int n, T alpha, const T* q, T* r, const T* d, T* z, vexa::Real<T>& norm, T& dot) {
    using W = Wide<T>;
    using Sums = SquaresAndProduct<T>;
    const W a = widen(alpha);
    const Sums sum = sumRange<Sums>(n, [=](int b, int e) {
        return sumTerms<Sums>(b, e, [=](int i) {
            const T v = narrow<T>(widen(r[i]) + a * widen(q[i]));
            r[i] = v;
            const T s = d[i] * v; // as the diagonal product computes it
            z[i] = s;
            return Sums(square(v), widen(conjugate(v)) * widen(s));
        });
    });
    dot = narrow<T>(sum.product);
    return rootOf<T>(sum.squares, norm);
}

template <typename T> void axpySum(int n, int k, const T* a, const T* const* x, T* y) {
    // A block of y stays in the first-level cache while the k vectors stream past it.
    constexpr int block = 512;
    forRange(n, [=](int b, int e) {
        for (int lo = b; lo < e; lo += block) {
            const int hi = std::min(e, lo + block);
            for (int j = 0; j < k; ++j) {
                const Wide<T> aj = widen(a[j]);
                const T* xj = x[j];
                for (int i = lo; i < hi; ++i)
                    y[i] = narrow<T>(widen(y[i]) + aj * widen(xj[i]));
            }
        }
    });
}

template <typename T> void axpbypcz(int n, T a, const T* x, T b, const T* y, T c, T* z) {
    const Wide<T> wa = widen(a), wb = widen(b), wc = widen(c);
    forRange(n, [=](int lo, int hi) {
        for (int i = lo; i < hi; ++i)
            z[i] = narrow<T>(wa * widen(x[i]) + wb * widen(y[i]) + wc * widen(z[i]));
    });
}

template <typename T> std::array<T, 2> dot2(int n, const T* y, const T* u, const T* v) {
    using W = Wide<T>;
    struct Pair {
        W a = W(0);
        W b = W(0);
        Pair() = default;
        explicit Pair(W zero) : a(zero), b(zero) {}
        Pair(W first, W second) : a(first), b(second) {}
        Pair& operator+=(const Pair& o) {
            a += o.a;
            b += o.b;
            return *this;
        }
    };
    const Pair sum = sumRange<Pair>(n, [=](int lo, int hi) {
        return sumTerms<Pair>(lo, hi, [=](int i) {
            const W cy = widen(conjugate(y[i]));
            return Pair(cy * widen(u[i]), cy * widen(v[i]));
        });
    });
    return {narrow<T>(sum.a), narrow<T>(sum.b)};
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
    template bool waxpyNrm2(int, const T*, T, const T*, T*, vexa::Real<T>&);                                 \
    template bool waxpyNrm2Dot(int, const T*, T, const T*, T*, const T*, vexa::Real<T>&, T&);                \
    template bool axpyScaleDot(int, T, const T*, T*, const T*, T*, vexa::Real<T>&, T&);                      \
    template void axpySum(int, int, const T*, const T* const*, T*);                                          \
    template void axpbypcz(int, T, const T*, T, const T*, T, T*);                                            \
    template std::array<T, 2> dot2(int, const T*, const T*, const T*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative::kernels
