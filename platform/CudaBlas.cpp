/*
 * Typed wrappers over the device's level-1 BLAS calls, plus the lifetime of one cuBLAS handle.
 * Each call's status goes through CublasErrorChecker::check, and scalar arguments and results pass
 * through host locals by address. Context records the device that was current when the handle was
 * made.
 */
#include "platform/CudaBlas.h"

#include "cudalib/Device.h"
#include "cudalib/ErrorCheckers.h"
#include "data/ScalarTypes.h"

namespace Iterative {

using cudalib::CublasErrorChecker;
using cudalib::CudaErrorChecker;
namespace device = cudalib::device;

namespace Cublas {

Context::Context() {
    // The device is queried before the handle is created, so the destructor can release the handle
    // on the device it belongs to.
    CudaErrorChecker::check(device::getDevice(&device_));
    CublasErrorChecker::check(device::blasCreate(&handle_));
}

Context::~Context() {
    // The handle is destroyed through releaseOn with the recorded device, whichever device is
    // current at that time.
    cudalib::releaseOn(device_, [this] { device::blasDestroy(handle_); });
}

} // namespace Cublas

namespace CudaBlas {

template <typename T> void AXPY(Handle h, int n, T alpha, const T* x, int incx, T* y, int incy) {
    CublasErrorChecker::check(device::blasAxpy(h, n, &alpha, x, incx, y, incy));
}

template <typename T> void COPY(Handle h, int n, const T* x, int incx, T* y, int incy) {
    CublasErrorChecker::check(device::blasCopy(h, n, x, incx, y, incy));
}

template <typename T> T DOT(Handle h, int n, const T* x, int incx, const T* y, int incy) {
    // The result lands in this host variable; it starts at zero before the call writes it.
    T result = T(0);
    CublasErrorChecker::check(device::blasDot(h, n, x, incx, y, incy, &result));
    return result;
}

template <typename T> vexa::Real<T> NRM2(Handle h, int n, const T* x, int incx) {
    vexa::Real<T> result = 0;
    CublasErrorChecker::check(device::blasNrm2(h, n, x, incx, &result));
    return result;
}

template <typename T> void SCAL(Handle h, int n, T alpha, T* x, int incx) {
    CublasErrorChecker::check(device::blasScal(h, n, &alpha, x, incx));
}

// One definition of each wrapper is instantiated for every scalar type in VEXA_FOR_EACH_SCALAR, so
// callers link against these.
#define VEXA_INSTANTIATE(T)                                                                                  \
    template void AXPY(Handle, int, T, const T*, int, T*, int);                                              \
    template void COPY(Handle, int, const T*, int, T*, int);                                                 \
    template T DOT(Handle, int, const T*, int, const T*, int);                                               \
    template vexa::Real<T> NRM2(Handle, int, const T*, int);                                                 \
    template void SCAL(Handle, int, T, T*, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace CudaBlas

} // namespace Iterative
