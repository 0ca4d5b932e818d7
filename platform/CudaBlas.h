// Level-1 BLAS on the device through cuBLAS, and the holder of a library
// handle's cuBLAS handle. Scalars and results travel through host memory, so DOT
// and NRM2 wait for the device. Every status is checked.
#pragma once

#include "cudalib/DeviceApi.h"
#include "data/Complex.h"

namespace Iterative {

namespace Cublas {

// One cuBLAS handle, made on the device current at construction and destroyed
// there.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    cudalib::device::BlasHandle get() const { return handle_; }
    int device() const { return device_; }

private:
    int device_ = 0;
    cudalib::device::BlasHandle handle_ = nullptr;
};

} // namespace Cublas

namespace CudaBlas {

using Handle = cudalib::device::BlasHandle;

// y <- alpha*x + y
template <typename T> void AXPY(Handle h, int n, T alpha, const T* x, int incx, T* y, int incy);
// y <- x
template <typename T> void COPY(Handle h, int n, const T* x, int incx, T* y, int incy);
// sum conj(x_i) * y_i
template <typename T> T DOT(Handle h, int n, const T* x, int incx, const T* y, int incy);
template <typename T> vexa::Real<T> NRM2(Handle h, int n, const T* x, int incx);
// x <- alpha*x
template <typename T> void SCAL(Handle h, int n, T alpha, T* x, int incx);

} // namespace CudaBlas

} // namespace Iterative
