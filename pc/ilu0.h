// ILU(0) kernel: the incomplete LU factorisation with zero fill, in place in the
// arrays of a copy of A (Saad, Iterative Methods for Sparse Linear Systems, 2nd
// ed., algorithm 10.4, the IKJ variant).
//
// Afterwards the strictly lower entries hold the multipliers of L (its unit
// diagonal is implicit) and the diagonal and upper entries hold U. Checks, in
// this order: every row holds a diagonal entry ("input matrix is missing a
// diagonal element"), over the whole matrix before any value changes; then row by
// row, before that row is eliminated, that its columns strictly increase ("input
// matrix must be sorted"), and after it, that its pivot U_ii is neither zero nor
// infinite nor NaN, whether or not a later row uses it: the triangular solve
// divides by every pivot. An unusable pivot whose entry of A was already zero
// raises "input matrix has an explicit zero on the diagonal", any other "zero
// pivot in row i" (i in the matrix's index base, named in the text). All are
// preconditioner errors.
#pragma once

namespace pc::host {

// Raises the preconditioner error for the unusable pivot of row (zero-based) of a
// factor in index base `base`; zeroDiagonal: A's own entry there was zero.
[[noreturn]] void raiseUnusablePivot(int row, int base, bool zeroDiagonal);

// The first row, zero-based, of an m-row factor whose pivot is missing or
// unusable (zero, infinite or NaN), or -1; *diagonal is its entry's position
// (-1 when missing). The rows' columns need not be sorted.
template <typename T>
int firstUnusablePivot(int m, int base, const T* values, const int* rowPtr, const int* colInd, int* diagonal);

// A is square: m rows, n columns, index base 0 or 1; nnz is not used. Column
// indices must lie in [base, n + base).
template <typename T>
void ilu0(int m, int n, int nnz, int base, T* values, const int* rowPtr, const int* colInd);

} // namespace pc::host
