// Block Jacobi kernel: the inverses of the diagonal blocks of a square CSR matrix,
// as a block-diagonal CSR matrix in the matrix's index base.
//
// Block b covers rows and columns b*bs ... b*bs + w - 1, with w = bs except for a
// shorter last block when m is not a multiple of bs. Each row stores exactly the
// w columns of its block, in order, so a block is a small dense w x w matrix
// stored row by row and the product never sees a column at or beyond m: row i of
// block b starts at b*bs*bs + (i - b*bs)*w. Entries of A outside the blocks are
// ignored; a column stored twice takes the later value; a diagonal entry that A
// does not store counts as 1. A block whose elimination meets an exactly zero
// pivot becomes the identity.
#pragma once

namespace pc::host {

// Number of entries of the block-diagonal matrix: bs*m when bs divides m, fewer
// otherwise. Raises std::bad_alloc when it exceeds the int range.
int block_jacobi_nnz(int bs, int m);

// outValues and outColInd hold block_jacobi_nnz(bs, m) elements, outRowPtr m + 1.
// A is square (n == m); nnz is not used.
template <typename T>
void block_jacobi(int bs, int m, int n, int nnz, int base, const T* values, const int* rowPtr,
                  const int* colInd, T* outValues, int* outRowPtr, int* outColInd);

namespace details {

// Inverts in place the size x size matrix whose row k starts at block[k*stride]:
// LU without pivoting, then U^-1, then U^-1 L^-1 (the unblocked getrf, trti2 and
// getri sequence without row interchanges). An exactly zero pivot, the last one
// included, turns the whole block into the identity.
template <typename T> void InvertN(int size, T* block, int stride);

} // namespace details

} // namespace pc::host
