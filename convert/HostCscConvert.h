// Host conversion of a square CSC matrix to CSR.
#pragma once

#include "api/vexasparse.h"

namespace Iterative {

// Transposes the CSC arrays of the n x n matrix into CSR arrays; column indices
// come out increasing within each row. nnz is not used: the count is
// cscColPtr[n] - cscColPtr[0]. Returns 0 on success, 3 on a bad argument (a null
// array, n negative, a base other than 0 or 1, a column pointer that starts below
// the base or decreases, a row index outside [base, base + n)) with nothing
// written. Never throws.
template <typename T>
vexaSparseStatus hostCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd, const T* cscValues,
                             int* csrColInd, int* csrRowPtr, T* csrValues, int cscBase, int csrBase) noexcept;

} // namespace Iterative
