// Jacobi kernel: D^-1 of a CSR matrix as a diagonal CSR matrix with exactly m
// entries in A's index base. A row without a non-zero diagonal entry gets 1; when
// a row stores several diagonal entries the last non-zero one wins (NaN counts as
// non-zero).
#pragma once

namespace pc::host {

template <typename T>
void jacobi(int m, int n, int nnz, int base, const T* values, const int* rowPtr, const int* colInd,
            T* outValues, int* outRowPtr, int* outColInd);

} // namespace pc::host
