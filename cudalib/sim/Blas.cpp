// Level-1 BLAS of the simulated device, with the reference BLAS conventions for
// strides: a negative stride walks the vector from its last element, which
// still starts at the pointer given; nrm2 and scal do nothing for a stride
// below 1. Scalars and results are host memory (the default pointer mode).
// Statuses are cuBLAS's: an unknown handle answers 1 (not initialized), an
// array or scalar in the wrong memory or too short 7 (invalid value); both are
// violations.
#include "cudalib/sim/Check.h"
#include "cudalib/sim/SimState.h"

#include "cudalib/DeviceApi.h"

#include "data/ScalarTypes.h"
#include <cmath>
#include <cstdint>
#include <memory>

namespace cudalib::device {

namespace {

using sim::Library;
using sim::detail::Check;

enum BlasStatus : int { BlasSuccess = 0, BlasNotInitialized = 1, BlasInvalidValue = 7 };

class BlasContext : public sim::detail::Object {};

// Elements a vector of n elements with stride inc spans.
std::int64_t span(int n, int inc) {
    if (n <= 0) return 0;
    const std::int64_t step = inc < 0 ? -std::int64_t{inc} : inc;
    return (std::int64_t{n} - 1) * step + 1;
}

// Position of element i of such a vector.
std::int64_t at(int i, int n, int inc) {
    return inc >= 0 ? std::int64_t{i} * inc : (std::int64_t{n} - 1 - i) * -std::int64_t{inc};
}

// The status of a call that must not run, 0 when it may.
int refusal(const char* call, BlasHandle h) {
    if (const int s = sim::detail::injectedStatus(Library::Blas, call)) return s;
    if (!Check(call).that(sim::detail::find<BlasContext>(h) != nullptr,
                          "the handle is not a live cuBLAS handle"))
        return BlasNotInitialized;
    return BlasSuccess;
}

template <typename T> T conjugate(const T& v) {
    if constexpr (vexa::isComplex<T>)
        return vexa::conj(v);
    else
        return v;
}

// sum of squares as scale^2 * ssq, scaled so that it neither overflows nor
// underflows (the reference BLAS algorithm).
template <typename R> void accumulateSquare(R v, R& scale, R& ssq) {
    if (v == R(0)) return;
    const R a = std::fabs(v);
    if (!(a <= scale)) {
        const R ratio = scale / a;
        ssq = R(1) + ssq * ratio * ratio;
        scale = a;
    } else {
        // Equal magnitudes add one exactly, infinities included.
        const R ratio = a == scale ? R(1) : a / scale;
        ssq += ratio * ratio;
    }
}

} // namespace

int blasCreate(BlasHandle* handle) {
    if (const int s = sim::detail::injectedStatus(Library::Blas, "blasCreate")) return s;
    if (!Check("blasCreate").that(handle != nullptr, "the result pointer is null")) return BlasInvalidValue;
    if (sim::detail::deviceCount() == 0) return BlasNotInitialized;
    *handle = sim::detail::registerObject(std::make_shared<BlasContext>());
    return BlasSuccess;
}

int blasDestroy(BlasHandle handle) {
    if (const int s = sim::detail::injectedStatus(Library::Blas, "blasDestroy")) return s;
    if (handle == nullptr) return BlasSuccess;
    if (!Check("blasDestroy")
             .that(sim::detail::take<BlasContext>(handle) != nullptr,
                   "the handle is not a live cuBLAS handle"))
        return BlasNotInitialized;
    return BlasSuccess;
}

template <typename T>
int blasAxpy(BlasHandle h, int n, const T* alpha, const T* x, int incx, T* y, int incy) {
    if (const int s = refusal("blasAxpy", h)) return s;
    if (!Check("blasAxpy")
             .hostValue("alpha", alpha)
             .device("x", x, span(n, incx))
             .device("y", y, span(n, incy)))
        return BlasInvalidValue;
    const T a = *alpha;
    for (int i = 0; i < n; ++i)
        y[at(i, n, incy)] += a * x[at(i, n, incx)];
    return BlasSuccess;
}

template <typename T> int blasCopy(BlasHandle h, int n, const T* x, int incx, T* y, int incy) {
    if (const int s = refusal("blasCopy", h)) return s;
    if (!Check("blasCopy").device("x", x, span(n, incx)).device("y", y, span(n, incy)))
        return BlasInvalidValue;
    for (int i = 0; i < n; ++i)
        y[at(i, n, incy)] = x[at(i, n, incx)];
    return BlasSuccess;
}

template <typename T>
int blasDot(BlasHandle h, int n, const T* x, int incx, const T* y, int incy, T* result) {
    if (const int s = refusal("blasDot", h)) return s;
    if (!Check("blasDot")
             .device("x", x, span(n, incx))
             .device("y", y, span(n, incy))
             .hostValue("result", result))
        return BlasInvalidValue;
    T sum = T(0);
    for (int i = 0; i < n; ++i)
        sum += conjugate(x[at(i, n, incx)]) * y[at(i, n, incy)];
    *result = sum;
    return BlasSuccess;
}

template <typename T> int blasNrm2(BlasHandle h, int n, const T* x, int incx, vexa::Real<T>* result) {
    using R = vexa::Real<T>;
    if (const int s = refusal("blasNrm2", h)) return s;
    const int count = incx > 0 ? n : 0;
    if (!Check("blasNrm2").device("x", x, span(count, incx)).hostValue("result", result))
        return BlasInvalidValue;
    R scale = 0;
    R ssq = 1;
    for (int i = 0; i < count; ++i) {
        const T v = x[std::int64_t{i} * incx];
        accumulateSquare(vexa::real(v), scale, ssq);
        if constexpr (vexa::isComplex<T>) accumulateSquare(vexa::imag(v), scale, ssq);
    }
    *result = scale * std::sqrt(ssq);
    return BlasSuccess;
}

template <typename T> int blasScal(BlasHandle h, int n, const T* alpha, T* x, int incx) {
    if (const int s = refusal("blasScal", h)) return s;
    const int count = incx > 0 ? n : 0;
    if (!Check("blasScal").hostValue("alpha", alpha).device("x", x, span(count, incx)))
        return BlasInvalidValue;
    const T a = *alpha;
    for (int i = 0; i < count; ++i)
        x[std::int64_t{i} * incx] = a * x[std::int64_t{i} * incx];
    return BlasSuccess;
}

#define VEXA_SIM_BLAS(T)                                                                                     \
    template int blasAxpy<T>(BlasHandle, int, const T*, const T*, int, T*, int);                             \
    template int blasCopy<T>(BlasHandle, int, const T*, int, T*, int);                                       \
    template int blasDot<T>(BlasHandle, int, const T*, int, const T*, int, T*);                              \
    template int blasNrm2<T>(BlasHandle, int, const T*, int, vexa::Real<T>*);                                \
    template int blasScal<T>(BlasHandle, int, const T*, T*, int);
VEXA_FOR_EACH_SCALAR(VEXA_SIM_BLAS)
#undef VEXA_SIM_BLAS

} // namespace cudalib::device
