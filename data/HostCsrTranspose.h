// Explicit transpose of a host CSR matrix: the CSC form of a matrix is the CSR
// form of its transpose.
#pragma once

namespace Iterative {

// Writes the n x m transpose of the m x n CSR matrix (values, rowPtr, colInd) into
// (outValues, outRowPtr with n + 1 elements, outColInd), both in index base
// `base`. With a null outValues only the pattern is built. With conjugate and
// complex T the values are conjugated; for real T the flag has no effect.
template <typename T>
void HostCsrTranspose(int m, int n, int nnz, int base, const T* values, const int* rowPtr, const int* colInd,
                      T* outValues, int* outRowPtr, int* outColInd, bool conjugate);

// The same for a square n x n matrix.
template <typename T>
void HostCsrTranspose(int n, int nnz, int base, const T* values, const int* rowPtr, const int* colInd,
                      T* outValues, int* outRowPtr, int* outColInd, bool conjugate) {
    HostCsrTranspose(n, n, nnz, base, values, rowPtr, colInd, outValues, outRowPtr, outColInd, conjugate);
}

} // namespace Iterative
