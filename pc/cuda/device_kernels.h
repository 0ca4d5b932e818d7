// The preconditioners' device kernels as the device layer carries them: their
// launches (and the device library's incomplete LU) are part of the seam to the
// GPU back-end module (cudalib/DeviceApi.h, cudalib/DeviceTable.h), declared here
// beside the preconditioners that use them. The module implements them around the
// thread bodies of pc/cuda/kernels.h: cudalib/cuda on a GPU, cudalib/sim on the
// simulated device. Launches are queued on the default stream and return at once;
// a refused configuration launches nothing and is reported by the next
// getLastError().
#pragma once

#include "cudalib/DeviceApi.h"

namespace cudalib::device {

template <typename T>
void launchJacobi(Dim3 grid, Dim3 threads, int m, int nnz, int base, const T* values, const int* rowPtr,
                  const int* colInd, T* outValues, int* outRowPtr, int* outColInd);

template <typename T>
void launchExtractBlockJacobi(Dim3 grid, Dim3 threads, int bs, int m, int base, const T* values,
                              const int* colInd, const int* rowPtr, T* outValues, int* outColInd,
                              int* outRowPtr);

template <typename T>
void launchInvertDiagonalBlocks(Dim3 grid, Dim3 threads, int bs, int nblocks, int m, int base, T* outValues,
                                const int* outRowPtr, const int* outColInd, T* work);

// Incomplete LU with zero fill in place on the m x m matrix (unit lower factor
// below the diagonal, upper factor on and above it); a cusparseStatus_t value.
template <typename T>
int incompleteLu0(SparseHandle h, int m, int nnz, T* values, const int* rowPtr, const int* colInd, int base);

} // namespace cudalib::device

// Their entries of the device table (cudalib/DeviceTable.h), in its form
// X(T, kind, return type, name, (parameters), (arguments)).
#define VEXA_PC_DEVICE_FUNCTIONS(X, T)                                                                       \
    X(T, Kernel, void, launchJacobi,                                                                         \
      (Dim3 grid, Dim3 threads, int m, int nnz, int base, const T* values, const int* rowPtr,                \
       const int* colInd, T* outValues, int* outRowPtr, int* outColInd),                                     \
      (grid, threads, m, nnz, base, values, rowPtr, colInd, outValues, outRowPtr, outColInd))                \
    X(T, Kernel, void, launchExtractBlockJacobi,                                                             \
      (Dim3 grid, Dim3 threads, int bs, int m, int base, const T* values, const int* colInd,                 \
       const int* rowPtr, T* outValues, int* outColInd, int* outRowPtr),                                     \
      (grid, threads, bs, m, base, values, colInd, rowPtr, outValues, outColInd, outRowPtr))                 \
    X(T, Kernel, void, launchInvertDiagonalBlocks,                                                           \
      (Dim3 grid, Dim3 threads, int bs, int nblocks, int m, int base, T* outValues, const int* outRowPtr,    \
       const int* outColInd, T* work),                                                                       \
      (grid, threads, bs, nblocks, m, base, outValues, outRowPtr, outColInd, work))                          \
    X(T, Sparse, int, incompleteLu0,                                                                         \
      (SparseHandle h, int m, int nnz, T* values, const int* rowPtr, const int* colInd, int base),           \
      (h, m, nnz, values, rowPtr, colInd, base))
