// Device COO/CSC to CSR conversions: the twins of the host conversions, on
// arrays in the memory of the current device. They return a status and never
// throw: 3 for a failed argument check (or indices outside the matrix), 5 when
// the device runs out of memory, 7 for any other device failure.
#pragma once

#include "vexasparse.h"

namespace Iterative {

// n >= 0, nnz >= 0, all six pointers non-null, both bases 0 or 1.
inline bool cudaConversionArgumentsValid(int n, int nnz, const void* p1, const void* p2, const void* p3,
                                         const void* p4, const void* p5, const void* p6, int inBase,
                                         int outBase) {
    const bool pointers = p1 && p2 && p3 && p4 && p5 && p6;
    const bool bases = (inBase == 0 || inBase == 1) && (outBase == 0 || outBase == 1);
    return n >= 0 && nnz >= 0 && pointers && bases;
}

template <typename T>
vexaSparseStatus cudaDeviceCoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                   const T* cooValues, int* csrColInd, int* csrRowPtr, T* csrValues,
                                   int cooBase, int csrBase);
template <typename T>
vexaSparseStatus cudaDeviceCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                   const T* cscValues, int* csrColInd, int* csrRowPtr, T* csrValues,
                                   int cscBase, int csrBase);

} // namespace Iterative
