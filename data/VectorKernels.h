// Host vector kernels over unit-stride arrays of n elements, the fused ones
// included: each makes one pass over its operands. They run on the calling thread
// below the work size of data/ParallelWork.h and split the range into one
// contiguous part per thread above it. Sums add each thread's part in thread
// order. Nothing is checked.
#pragma once

#include "data/Complex.h"

#include <array>

namespace Iterative::kernels {

// y <- x
template <typename T> void copy(int n, const T* x, T* y);
// x <- alpha*x
template <typename T> void scal(int n, T alpha, T* x);
// y <- y + alpha*x
template <typename T> void axpy(int n, T alpha, const T* x, T* y);
// y <- alpha*y + x
template <typename T> void xpay(int n, T alpha, const T* x, T* y);
// sum conj(x_i)*y_i (x conjugated, as the BLAS dot); single precision sums in double.
template <typename T> T dot(int n, const T* x, const T* y);
// norm <- sqrt(sum |x_i|^2), summed in double for single precision. Returns false,
// norm unset, where the plain sum of squares may have lost accuracy to overflow or
// underflow or is not finite (double precision only): the caller then asks a
// scaled routine.
template <typename T> bool nrm2(int n, const T* x, vexa::Real<T>& norm);

// Fused: y <- y + alpha*x and its norm in the same pass (y is updated even
// when it returns false, as nrm2 does).
template <typename T> bool axpyNrm2(int n, T alpha, const T* x, T* y, vexa::Real<T>& norm);
// Fused: y <- y + alpha*x, returning sum conj(w_i)*y_i of the new y.
template <typename T> T axpyDot(int n, T alpha, const T* x, T* y, const T* w);
// w <- x + alpha*y
template <typename T> void waxpy(int n, const T* x, T alpha, const T* y, T* w);
// Fused: w <- x + alpha*y and its norm (false as nrm2 does, w written anyway).
template <typename T> bool waxpyNrm2(int n, const T* x, T alpha, const T* y, T* w, vexa::Real<T>& norm);
// Fused: w <- x + alpha*y, its norm (as waxpyNrm2) and dot = sum conj(u_i)*w_i.
template <typename T>
bool waxpyNrm2Dot(int n, const T* x, T alpha, const T* y, T* w, const T* u, vexa::Real<T>& norm, T& dot);
// Fused: r <- r + alpha*q, its norm (as axpyNrm2), z <- d .* r (elementwise) and
// dot = sum conj(r_i)*z_i: a residual update with a diagonal preconditioner's
// application and its inner product.
template <typename T>
bool axpyScaleDot(int n, T alpha, const T* q, T* r, const T* d, T* z, vexa::Real<T>& norm, T& dot);
// y <- y + sum_j a[j]*x[j] for j < k, each term added and rounded as axpy would, in
// the order of j, over cache-sized blocks of y.
template <typename T> void axpySum(int n, int k, const T* a, const T* const* x, T* y);
// z <- a*x + b*y + c*z
template <typename T> void axpbypcz(int n, T a, const T* x, T b, const T* y, T c, T* z);
// {sum conj(y_i)*u_i, sum conj(y_i)*v_i} in one pass.
template <typename T> std::array<T, 2> dot2(int n, const T* y, const T* u, const T* v);

} // namespace Iterative::kernels
