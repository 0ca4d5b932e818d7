// Level-1 cuBLAS behind the device layer. Scalars and results stay in host
// memory (pointer mode host), so dot and nrm2 return once the device is done.
#include "cudalib/DeviceApi.h"
#include "cudalib/cuda/LibraryTypes.h"

#include <cublas_v2.h>

#include "data/ScalarTypes.h"
#include <type_traits>

namespace cudalib::device {

namespace {

// BlasHandle is an opaque pointer, and blasCreate stores a cublasHandle_t in it, so this cast only
// undoes that type erasure.
cublasHandle_t cublas(BlasHandle h) {
    return static_cast<cublasHandle_t>(h);
}

} // namespace

// A null output is refused before any handle exists. On every failure *handle stays unwritten, and
// a handle whose pointer mode cannot be set is destroyed before returning.
int blasCreate(BlasHandle* handle) {
    if (!handle) return CUBLAS_STATUS_INVALID_VALUE;
    cublasHandle_t created = nullptr;
    cublasStatus_t status = cublasCreate(&created);
    if (status != CUBLAS_STATUS_SUCCESS) return status;
    // With host pointer mode, cuBLAS reads alpha from host memory and writes dot and nrm2 results
    // there. The wrappers below pass host addresses such as &a, &r and result, so they rely on
    // this mode.
    status = cublasSetPointerMode(created, CUBLAS_POINTER_MODE_HOST);
    if (status != CUBLAS_STATUS_SUCCESS) {
        cublasDestroy(created);
        return status;
    }
    *handle = created;
    return status;
}

int blasDestroy(BlasHandle handle) {
    return cublasDestroy(cublas(handle));
}

template <typename T>
int blasAxpy(BlasHandle h, int n, const T* alpha, const T* x, int incx, T* y, int incy) {
    // alpha is copied into the library's scalar type on the stack, because a vexa::Complex<float>
    // is less aligned than a cuComplex. The vectors are only reinterpreted in place.
    const LibraryType<T> a = libraryValue(*alpha);
    const auto* dx = libraryArray(x);
    auto* dy = libraryArray(y);
    // The branch is picked at compile time. Any type other than float, double or Complex<float>
    // reaches the Z form, which takes cuDoubleComplex arguments.
    if constexpr (std::is_same_v<T, float>)
        return cublasSaxpy(cublas(h), n, &a, dx, incx, dy, incy);
    else if constexpr (std::is_same_v<T, double>)
        return cublasDaxpy(cublas(h), n, &a, dx, incx, dy, incy);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return cublasCaxpy(cublas(h), n, &a, dx, incx, dy, incy);
    else
        return cublasZaxpy(cublas(h), n, &a, dx, incx, dy, incy);
}

template <typename T> int blasCopy(BlasHandle h, int n, const T* x, int incx, T* y, int incy) {
    const auto* dx = libraryArray(x);
    auto* dy = libraryArray(y);
    if constexpr (std::is_same_v<T, float>)
        return cublasScopy(cublas(h), n, dx, incx, dy, incy);
    else if constexpr (std::is_same_v<T, double>)
        return cublasDcopy(cublas(h), n, dx, incx, dy, incy);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return cublasCcopy(cublas(h), n, dx, incx, dy, incy);
    else
        return cublasZcopy(cublas(h), n, dx, incx, dy, incy);
}

// The complex forms conjugate x (dotc).
template <typename T>
int blasDot(BlasHandle h, int n, const T* x, int incx, const T* y, int incy, T* result) {
    // r is value-initialised in the library's type and converted back only after the call
    // succeeds.
    LibraryType<T> r{};
    const auto* dx = libraryArray(x);
    const auto* dy = libraryArray(y);
    cublasStatus_t status;
    // The complex forms sum conj(x[i])*y[i]. For example, x = (i) and y = (i) give conj(i)*i = 1,
    // not i*i = -1.
    if constexpr (std::is_same_v<T, float>)
        status = cublasSdot(cublas(h), n, dx, incx, dy, incy, &r);
    else if constexpr (std::is_same_v<T, double>)
        status = cublasDdot(cublas(h), n, dx, incx, dy, incy, &r);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        status = cublasCdotc(cublas(h), n, dx, incx, dy, incy, &r);
    else
        status = cublasZdotc(cublas(h), n, dx, incx, dy, incy, &r);
    // A failed call leaves the caller's *result as it was.
    if (status == CUBLAS_STATUS_SUCCESS) *result = fromLibraryValue<T>(r);
    return status;
}

// result is a real pointer passed straight to cuBLAS. The norm of a complex vector is real, so
// Scnrm2 and Dznrm2 write a float or double with no conversion.
template <typename T> int blasNrm2(BlasHandle h, int n, const T* x, int incx, vexa::Real<T>* result) {
    const auto* dx = libraryArray(x);
    if constexpr (std::is_same_v<T, float>)
        return cublasSnrm2(cublas(h), n, dx, incx, result);
    else if constexpr (std::is_same_v<T, double>)
        return cublasDnrm2(cublas(h), n, dx, incx, result);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return cublasScnrm2(cublas(h), n, dx, incx, result);
    else
        return cublasDznrm2(cublas(h), n, dx, incx, result);
}

// Complex types scale by a complex alpha (Cscal or Zscal), so both parts of alpha take effect.
template <typename T> int blasScal(BlasHandle h, int n, const T* alpha, T* x, int incx) {
    const LibraryType<T> a = libraryValue(*alpha);
    auto* dx = libraryArray(x);
    if constexpr (std::is_same_v<T, float>)
        return cublasSscal(cublas(h), n, &a, dx, incx);
    else if constexpr (std::is_same_v<T, double>)
        return cublasDscal(cublas(h), n, &a, dx, incx);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return cublasCscal(cublas(h), n, &a, dx, incx);
    else
        return cublasZscal(cublas(h), n, &a, dx, incx);
}

// These are explicit instantiations. The templates are defined only in this file, so every scalar
// type named by VEXA_FOR_EACH_SCALAR gets all five functions here for callers to link against.
#define VEXA_INSTANTIATE_BLAS(T)                                                                             \
    template int blasAxpy<T>(BlasHandle, int, const T*, const T*, int, T*, int);                             \
    template int blasCopy<T>(BlasHandle, int, const T*, int, T*, int);                                       \
    template int blasDot<T>(BlasHandle, int, const T*, int, const T*, int, T*);                              \
    template int blasNrm2<T>(BlasHandle, int, const T*, int, vexa::Real<T>*);                                \
    template int blasScal<T>(BlasHandle, int, const T*, T*, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE_BLAS)

} // namespace cudalib::device
