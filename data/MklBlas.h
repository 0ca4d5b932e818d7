// HostBlas: the one layer through which host vectors and matrices reach BLAS,
// LAPACK and the CSR kernels. One overload per scalar type; nothing here checks
// or allocates (but GELS, for its workspace). Strides are element counts.
#pragma once

#include "data/Complex.h"

namespace Iterative::HostBlas {

// y <- alpha*x + y
template <typename T> void AXPY(int n, T alpha, const T* x, int incx, T* y, int incy);
// y <- x
template <typename T> void COPY(int n, const T* x, int incx, T* y, int incy);
// sum x_i*y_i; for complex T the FIRST argument is conjugated: sum conj(x_i)*y_i
template <typename T> T DOT(int n, const T* x, int incx, const T* y, int incy);
template <typename T> vexa::Real<T> NRM2(int n, const T* x, int incx);
// y <- alpha*y + x, one pass for unit strides
template <typename T> void XPAY(int n, T alpha, const T* x, int incx, T* y, int incy);
// x <- alpha*x
template <typename T> void SCAL(int n, T alpha, T* x, int incx);
// y <- alpha*op(A)*x + beta*y, A m x n column-major
template <typename T>
void GEMV(char trans, int m, int n, T alpha, const T* A, int lda, const T* x, int incx, T beta, T* y,
          int incy);
// Solves op(A)*z = x in place, A n x n column-major triangular.
template <typename T> void TRSV(char uplo, char trans, char diag, int n, const T* A, int lda, T* x, int incx);

// y <- alpha*op(A)*x + beta*y for the m x k CSR matrix A (trans "N", "T", "C").
// With trans "N" x has k elements and y m; otherwise x has m and y k.
// descriptor position 3 gives the index base; position 0 "D" declares a matrix
// stored as exactly its diagonal (entry i is A(i, i)); positions 1-2 are ignored.
template <typename T>
void CSRMV(char trans, int m, int k, T alpha, const char* descriptor, const T* values, const int* rowPtr,
           const int* colInd, const T* x, T beta, T* y);
// y <- alpha*op(A)^-1*x for the m x m CSR matrix taken as triangular per the
// descriptor (type "T", triangle, diagonal kind, base); x and y may not overlap.
template <typename T>
void CSRSV(char trans, int m, T alpha, const char* descriptor, const T* values, const int* rowPtr,
           const int* colInd, const T* x, T* y);

// LAPACK, as used by the approximate-inverse kernels. Both return LAPACK's info.
// Cholesky solve with uplo "L", one right-hand side, column-major A (n x n).
template <typename T> int POSV(int n, T* A, int lda, T* b, int ldb);
// Least squares min ||A z - b|| by QR (trans "N", one right-hand side); A is
// m x n column-major, b has max(m, n) elements and returns z in its first n.
template <typename T> int GELS(int m, int n, T* A, int lda, T* b, int ldb);

} // namespace Iterative::HostBlas
