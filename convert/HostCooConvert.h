// Host conversion of a square COO matrix to CSR.
#pragma once

#include "api/vexasparse.h"

namespace Iterative {

// Sorts the nnz entries of the n x n COO matrix row by row, by increasing column
// within a row; entries with equal (row, column) stay separate, in input order.
// Returns 0 on success, 3 on a bad argument (a null array, n or nnz negative, a
// base other than 0 or 1, an index outside [base, base + n)) with nothing
// written, 5 when the working storage cannot be had. Never throws.
template <typename T>
vexaSparseStatus hostCoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd, const T* cooValues,
                             int* csrColInd, int* csrRowPtr, T* csrValues, int cooBase, int csrBase) noexcept;

} // namespace Iterative
