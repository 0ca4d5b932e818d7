// ILU(0) kernel: the incomplete LU factorisation with zero fill, in place in the
// arrays of a copy of A (Saad, Iterative Methods for Sparse Linear Systems, 2nd
// ed., algorithm 10.4, the IKJ variant).
//
// Afterwards the strictly lower entries hold the multipliers of L (its unit
// diagonal is implicit) and the diagonal and upper entries hold U. Checks, in
// this order: every row holds a diagonal entry ("input matrix is missing a
// diagonal element"), over the whole matrix before any value changes; then row by
// row, before that row is eliminated, that its columns strictly increase ("input
// matrix must be sorted"). A pivot that is needed and exactly zero raises "input
// matrix has an explicit zero on the diagonal"; a zero pivot no later row uses is
// left for the triangular solve to meet. All three are preconditioner errors.
#pragma once

namespace pc::host {

// A is square: m rows, n columns, index base 0 or 1; nnz is not used. Column
// indices must lie in [base, n + base).
template <typename T>
void ilu0(int m, int n, int nnz, int base, T* values, const int* rowPtr, const int* colInd);

} // namespace pc::host
