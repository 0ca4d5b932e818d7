// Device COO/CSC to CSR conversions. This build has no GPU back end: after their
// argument checks they report "feature not implemented".
#pragma once

#include "vexasparse.h"

namespace Iterative {

template <typename T>
vexaSparseStatus cudaDeviceCoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd, const T* cooValues,
                                   int* csrColInd, int* csrRowPtr, T* csrValues, int cooBase, int csrBase);
template <typename T>
vexaSparseStatus cudaDeviceCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd, const T* cscValues,
                                   int* csrColInd, int* csrRowPtr, T* csrValues, int cscBase, int csrBase);

} // namespace Iterative
