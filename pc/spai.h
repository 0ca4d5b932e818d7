// Sparse approximate inverse with a fixed pattern (SPAI; Grote and Huckle, SIAM
// J. Sci. Comput. 18 (1997), without the adaptive pattern search): M ~ A^-1
// minimises ||A M - I||_F over the matrices with a given pattern, one column at
// a time. Column k of M, with rows J_k, is the least-squares solution of
// min ||A(I, J_k) m - e_k(I)||_2, where I holds the rows that columns J_k of A
// reach; each is a small dense problem solved by QR (gels).
//
// The columns are independent and solved in parallel (OpenMP, contiguous chunks
// of columns, each thread reusing its marker and dense buffers). A failure in a
// column is recorded, the loop runs to its end, and the failure of the lowest
// column is raised: "malformed a matrix" when the pattern has more rows than A
// reaches in some column (|I| < |J_k|, which leaves the problem rank deficient),
// "gels failure" when the QR solve fails (rank deficiency included); both are
// preconditioner errors. A column whose reached rows I do not include row k has
// a zero right-hand side: its least-squares solution, and so the column, is zero.
// A column stored twice in a row of A counts with the sum of its values, as in
// the products.
#pragma once

namespace pc::host {

// Fills outValues, the values of the zero-based n x m pattern (outRowPtr,
// outColInd), for the zero-based m x n matrix A (values, rowPtr, colInd); nnz is
// not used (rowPtr[m] counts A's entries). base != 0 raises a
// feature-not-implemented error, "spai preconditioning".
template <typename T>
void spai(int m, int n, int nnz, int base, const T* values, const int* rowPtr, const int* colInd,
          T* outValues, const int* outRowPtr, const int* outColInd);

} // namespace pc::host
