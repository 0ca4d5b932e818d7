// The library's own kernels: thin CUDA entry points around the shared thread
// bodies, launched on the default stream. A refused launch configuration
// launches nothing; its error stays for the caller's next getLastError().
#include "cudalib/DeviceApi.h"
#include "cudalib/Kernel.h"
#include "pc/cuda/device_kernels.h"
#include "pc/cuda/kernels.h"

#include "data/ScalarTypes.h"
#include <cstdint>

namespace cudalib::device {

namespace {

__device__ ThreadCoords threadCoords() {
    ThreadCoords c;
    c.threadIdx = Dim3{threadIdx.x, threadIdx.y, threadIdx.z};
    c.blockIdx = Dim3{blockIdx.x, blockIdx.y, blockIdx.z};
    c.blockDim = Dim3{blockDim.x, blockDim.y, blockDim.z};
    c.gridDim = Dim3{gridDim.x, gridDim.y, gridDim.z};
    return c;
}

dim3 toDim3(Dim3 d) {
    return dim3(d.x, d.y, d.z);
}

template <typename T> __global__ void fill_k(T* array, T value, std::uint64_t n) {
    fillKernel(threadCoords(), array, value, n);
}

template <typename T>
__global__ void diagonal_product_k(int m, bool conjugate, T alpha, const T* d, const T* x, T beta, T* y) {
    diagonalProductKernel(threadCoords(), m, conjugate, alpha, d, x, beta, y);
}

template <typename T>
__global__ void generate_jacobi_csr_k(int m, int nnz, int base, const T* values, const int* rowPtr,
                                      const int* colInd, T* outValues, int* outRowPtr, int* outColInd) {
    pc::cuda::kernels::generateJacobiCsr(threadCoords(), m, nnz, base, values, rowPtr, colInd, outValues,
                                         outRowPtr, outColInd);
}

template <typename T>
__global__ void ExtractBlockJacobi_k(int bs, int m, int base, const T* values, const int* colInd,
                                     const int* rowPtr, T* outValues, int* outColInd, int* outRowPtr) {
    pc::cuda::kernels::extractBlockJacobi(threadCoords(), bs, m, base, values, colInd, rowPtr, outValues,
                                          outColInd, outRowPtr);
}

template <typename T>
__global__ void InvertDiagonalBlocks_k(int bs, int nblocks, int m, int base, T* outValues,
                                       const int* outRowPtr, const int* outColInd, T* work) {
    pc::cuda::kernels::invertDiagonalBlocks(threadCoords(), bs, nblocks, m, base, outValues, outRowPtr,
                                            outColInd, work);
}

} // namespace

template <typename T> void launchFill(Dim3 grid, Dim3 threads, T* array, T value, std::uint64_t n) {
    fill_k<T><<<toDim3(grid), toDim3(threads)>>>(array, value, n);
}

template <typename T>
void launchDiagonalProduct(Dim3 grid, Dim3 threads, int m, bool conjugate, T alpha, const T* d, const T* x,
                           T beta, T* y) {
    diagonal_product_k<T><<<toDim3(grid), toDim3(threads)>>>(m, conjugate, alpha, d, x, beta, y);
}

template <typename T>
void launchJacobi(Dim3 grid, Dim3 threads, int m, int nnz, int base, const T* values, const int* rowPtr,
                  const int* colInd, T* outValues, int* outRowPtr, int* outColInd) {
    generate_jacobi_csr_k<T><<<toDim3(grid), toDim3(threads)>>>(m, nnz, base, values, rowPtr, colInd,
                                                                outValues, outRowPtr, outColInd);
}

template <typename T>
void launchExtractBlockJacobi(Dim3 grid, Dim3 threads, int bs, int m, int base, const T* values,
                              const int* colInd, const int* rowPtr, T* outValues, int* outColInd,
                              int* outRowPtr) {
    ExtractBlockJacobi_k<T><<<toDim3(grid), toDim3(threads)>>>(bs, m, base, values, colInd, rowPtr, outValues,
                                                               outColInd, outRowPtr);
}

template <typename T>
void launchInvertDiagonalBlocks(Dim3 grid, Dim3 threads, int bs, int nblocks, int m, int base, T* outValues,
                                const int* outRowPtr, const int* outColInd, T* work) {
    InvertDiagonalBlocks_k<T>
        <<<toDim3(grid), toDim3(threads)>>>(bs, nblocks, m, base, outValues, outRowPtr, outColInd, work);
}

#define VEXA_INSTANTIATE_KERNELS(T)                                                                          \
    template void launchFill<T>(Dim3, Dim3, T*, T, std::uint64_t);                                           \
    template void launchDiagonalProduct<T>(Dim3, Dim3, int, bool, T, const T*, const T*, T, T*);             \
    template void launchJacobi<T>(Dim3, Dim3, int, int, int, const T*, const int*, const int*, T*, int*,     \
                                  int*);                                                                     \
    template void launchExtractBlockJacobi<T>(Dim3, Dim3, int, int, int, const T*, const int*, const int*,   \
                                              T*, int*, int*);                                               \
    template void launchInvertDiagonalBlocks<T>(Dim3, Dim3, int, int, int, int, T*, const int*, const int*,  \
                                                T*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE_KERNELS)

} // namespace cudalib::device
