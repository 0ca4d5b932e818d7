// Host CSR kernels: sparse matrix-vector products, triangular solves and the
// CSR <-> CSC transpose. Plain functions over raw arrays; they check nothing.
//
// Storage: the entries of row i occupy positions rowPtr[i] - base up to
// rowPtr[i + 1] - base - 1 of values and colInd; column indices carry the same
// base. Entries within a row may come in any order; duplicates add up.
#pragma once

#include "data/CodeTypes.h"

namespace Iterative::kernels {

// y <- alpha*op(A)*x + beta*y for the m x k matrix A. With NoTrans x has k
// elements and y m; otherwise x has m and y k. When beta == 0, y is only written
// (it may hold anything, NaN included); when alpha == 0, neither A nor x is read.
template <typename T>
void csrmv(TransOp op, int m, int k, T alpha, const T* values, const int* rowPtr, const int* colInd, int base,
           const T* x, T beta, T* y);

// y <- alpha*op(D)*x + beta*y for a diagonal matrix stored as m entries, entry i
// being D(i, i) (descriptor type "D": the row pointers and column indices are not
// read). One pass over values, x and y; beta == 0 only writes y.
template <typename T> void diagmv(TransOp op, int m, T alpha, const T* values, const T* x, T beta, T* y);

// y <- A*x for the m x m matrix A (square: x is read at y's rows), returning
// x^H y, that is sum conj(x_i) y_i, summed while y is written (in double for
// single precision data). The rows come out as csrmv's; the sum is taken in the
// parts the rows are computed in.
template <typename T>
T csrmvDot(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* x, T* y);

// The same for a diagonal matrix stored as m entries (descriptor type "D").
template <typename T> T diagmvDot(int m, const T* values, const T* x, T* y);

// The multigrid smoothers' passes over the square m x m A, w being the m entries of
// a diagonal (the inverse of A's diagonal). Each row of A x is summed as csrmv sums it.
//
// r <- w .* (b - A x) (w null: r <- b - A x), and with d not null d <- s r too.
// x overlaps none of r, d.
template <typename T>
void csrResidual(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                 const T* b, const T* x, T s, T* r, T* d);

// One step of a polynomial smoother: r <- r - w .* (A d), dn <- c1 d + c2 r and
// x <- x + dn, or x <- (x + d) + dn with addD. With last, r and dn are not stored
// (only x is). d overlaps none of r, dn, x.
template <typename T>
void csrSmoothStep(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                   const T* d, T c1, T c2, bool addD, bool last, T* r, T* dn, T* x);

// The first two steps of a polynomial smoother from x = 0, in one pass: with d0 = c0 w .*
// b and r0 = w .* b, r <- r0 - w .* (A d0), dn <- c1 d0 + c2 r and x <- d0 + dn (x is
// only written). With last, r and dn are not stored. b and w overlap none of r, dn, x.
template <typename T>
void csrSmoothStart(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                    const T* b, T c0, T c1, T c2, bool last, T* r, T* dn, T* x);

// One hybrid Gauss-Seidel sweep, x <- x + M^-1 (b - A x): the rows are split into as
// many contiguous parts as threads work on them (a split fixed by m, rowPtr and the
// thread count, so that a forward and a backward sweep are each other's adjoint), and
// each part takes its rows in turn (increasing with forward, else decreasing), x_i +=
// w_i (b - A x)_i with the newest values of its own part and, for the other parts'
// columns, the values before the sweep: snapshot, a scratch array of m entries (with
// zero, x starts at 0 and is only written, and snapshot is not used).
template <typename T>
void csrGaussSeidel(int m, const T* values, const int* rowPtr, const int* colInd, int base, const T* w,
                    const T* b, bool forward, bool zero, T* x, T* snapshot);

// y <- alpha*op(A)^-1*x for the m x m matrix A taken as triangular: only the
// entries of the triangle `uplo` take part (Lower: column <= row, Upper: column >=
// row). With Unit the diagonal is taken as ones and stored diagonal entries are
// ignored; with NonUnit the stored diagonal entry of each row is the divisor (a
// missing one divides by zero). x and y must not overlap.
template <typename T>
void csrsv(TransOp op, SideType uplo, DiagType diag, int m, T alpha, const T* values, const int* rowPtr,
           const int* colInd, int base, const T* x, T* y);

// Transposes the m x k CSR matrix (base inBase) into the k x m CSR matrix (base
// outBase) held in outValues / outRowPtr (k + 1 elements) / outColInd, which is
// also the CSC form of the source. A counting sort, O(nnz + m + k), no
// allocation; within each output row the column indices come out increasing
// (entries of one source row keep their order). outValues may be null: then only
// the pattern is built. With conjugate, complex values are conjugated.
template <typename T>
void csrTranspose(int m, int k, const T* values, const int* rowPtr, const int* colInd, int inBase,
                  T* outValues, int* outRowPtr, int* outColInd, int outBase, bool conjugate);

} // namespace Iterative::kernels
