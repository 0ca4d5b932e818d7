// Factorized sparse approximate inverse for Hermitian positive definite A
// (FSAI; Kolotilina and Yeremin, SIAM J. Matrix Anal. Appl. 14 (1993)): an upper
// triangular G with G^H G ~ A^-1, computed row by row. Row i of G, with pattern
// i followed by J = (j_0 < ... < j_{d-1}), all > i, is
//     y = A(J, J)^-1 A(J, i) (conjugated, see below),  s = a_ii - A(J, i)^H y,
//     G(i, i) = 1 / sqrt(s),  G(i, J) = -y / sqrt(s),
// so that (G A)(i, j) = 0 for j in J and (G A G^H)(i, i) = 1. The d x d system is
// assembled from the upper triangles of A's rows J, unconjugated: for complex A
// it holds conj(A(J, J)) and the right-hand side conj(A(J, i)), whose solution is
// the conjugate y that G's row needs; it is solved by Cholesky (posv).
//
// The rows are independent and computed in parallel (OpenMP, contiguous chunks
// of rows; each thread reuses a marker array and dense buffers that start at
// 16 x 16 and only grow). Failures are recorded, the loop runs to its end, and
// the failure of the lowest row is raised.
#pragma once

#include <vector>

namespace pc::host {

// Fills outValues for the zero-based upper pattern (outRowPtr, outColInd) of G,
// whose row i starts with column i, from the zero-based n x n matrix A. Rows of
// A in any order are accepted: unsorted rows are sorted into a private copy and a
// column stored twice counts with the sum of its values, as in the products.
// Raises: base != 0, feature not implemented "factorized spai preconditioning";
// a row of A without its diagonal, "input matrix is missing diagonal"; a row with
// off-diagonal pattern entries whose diagonal is not positive (its real part for
// complex A) or whose Cholesky solve fails, "the input matrix is not positive
// definite" (both preconditioner errors). A non-positive s, or a non-positive
// diagonal in a row whose pattern is the diagonal alone, is not detected: that
// row then holds infinite or NaN values.
template <typename T>
void factorized_spai(int n, int nnz, int base, const T* values, const int* rowPtr, const int* colInd,
                     T* outValues, const int* outRowPtr, const int* outColInd);

// Position of each row's diagonal entry, by binary search in rows whose columns
// ascend; a missing one raises "input matrix is missing diagonal".
std::vector<int> get_aDiagPtr(int n, const int* rowPtr, const int* colInd);

// Assembles the d x d system D (column-major, lower triangle filled) and its
// right-hand side r for row i with off-diagonal pattern J, from the entries of
// A's rows right of their diagonals. marker holds -1 for every column on entry
// and on return.
template <typename T>
void factorized_spai_fill(int i, int d, const int* J, const T* values, const int* rowPtr, const int* colInd,
                          const int* diag, int* marker, T* D, T* r);

// Solves D y = r (y has d elements; D is overwritten by its factor) and writes
// row i of G: G(i, i) into out[0], G(i, J) into out[1 ... d]. a is A(i, i).
template <typename T> void factorized_spai_solve(int d, T a, T* D, const T* r, T* y, T* out);

} // namespace pc::host
