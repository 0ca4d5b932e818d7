// Host conversion of a square CSC matrix to CSR.
#pragma once

#include "api/vexasparse.h"

namespace Iterative {

// Transposes the CSC arrays of the n x n matrix into CSR arrays; column indices
// come out increasing within each row. The column pointer must span exactly the
// nnz entries the caller's arrays hold (cscColPtr[n] - base = nnz): the outputs
// have room for nnz. Returns 0 on success, 3 on a bad argument (a null array, n
// negative, a base other than 0 or 1, a column pointer that does not start at the
// base, does not end at nnz + base or decreases, a row index outside
// [base, base + n)) with nothing written. Never throws.
template <typename T>
vexaSparseStatus hostCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd, const T* cscValues,
                             int* csrColInd, int* csrRowPtr, T* csrValues, int cscBase, int csrBase) noexcept;

} // namespace Iterative
