// What a kernel body needs to know about the thread running it. Kernel bodies
// are plain functions of these coordinates, so the same code runs as a CUDA
// kernel (cudalib/cuda) and as host loops over the launch grid (cudalib/sim).
#pragma once

#include "cudalib/DeviceApi.h"

#include <cmath>

#if defined(__CUDACC__)
#define VEXA_HD __host__ __device__
#else
#define VEXA_HD
#endif

namespace cudalib {

struct ThreadCoords {
    Dim3 threadIdx;
    Dim3 blockIdx;
    Dim3 blockDim;
    Dim3 gridDim;
};

// Fused multiply-add, correctly rounded on host and device alike.
VEXA_HD inline float fusedMultiplyAdd(float a, float b, float c) {
    return fmaf(a, b, c);
}
VEXA_HD inline double fusedMultiplyAdd(double a, double b, double c) {
    return fma(a, b, c);
}

// Sets element i of the first n when i < n, one element per thread. The index
// is computed in 32-bit unsigned arithmetic and the grid's z does not enter it.
template <typename T> VEXA_HD void fillKernel(const ThreadCoords& c, T* array, T value, std::uint64_t n) {
    const unsigned i = (c.blockDim.x * c.gridDim.x) * (c.blockDim.y * c.blockIdx.y + c.threadIdx.y) +
                       (c.blockDim.x * c.blockIdx.x + c.threadIdx.x);
    if (i < static_cast<unsigned>(n)) array[i] = value;
}

// y[i] <- alpha*(d[i]*x[i]) + beta*y[i], rows by grid-stride loop; beta == 0
// writes y without reading it.
template <typename T>
VEXA_HD void diagonalProductKernel(const ThreadCoords& c, int m, bool conjugate, T alpha, const T* d,
                                   const T* x, T beta, T* y) {
    const bool accumulate = !(beta == T(0));
    const int stride = static_cast<int>(c.blockDim.x * c.gridDim.x);
    for (int i = static_cast<int>(c.blockIdx.x * c.blockDim.x + c.threadIdx.x); i < m; i += stride) {
        T di = d[i];
        if constexpr (vexa::isComplex<T>)
            if (conjugate) di = T(di.re, -di.im);
        const T v = alpha * (di * x[i]);
        y[i] = accumulate ? v + beta * y[i] : v;
    }
}

} // namespace cudalib
