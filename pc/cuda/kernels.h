// Device kernels of the Jacobi and block Jacobi preconditioners, as bodies of one
// thread: the real device runs them as CUDA kernels, the simulated device as
// host loops over the same launch grid. They produce the matrices of their host
// twins (pc/jacobi.h, pc/block_jacobi.h), and the Jacobi row is the host
// kernel's too (jacobiRow); reciprocals are the correctly rounded
// IEEE ones and the block updates use fused multiply-adds, so block Jacobi may
// differ from the host in the last bits, never in pattern or in which blocks
// fall back to the identity.
#pragma once

#include "cudalib/Kernel.h"
#include "data/Complex.h"

#include <cstdint>

namespace pc::cuda::kernels {

template <typename T> VEXA_HD bool isZero(const T& v) {
    if constexpr (vexa::isComplex<T>)
        return v.re == 0 && v.im == 0;
    else
        return v == T(0);
}

// 1 / v; for v = a + bi: e = 1 / (a*a + b*b) with a fused multiply-add, result (a*e, -b*e).
template <typename T> VEXA_HD T reciprocal(const T& v) {
    if constexpr (vexa::isComplex<T>) {
        using R = vexa::Real<T>;
        const R e = R(1) / cudalib::fusedMultiplyAdd(v.re, v.re, v.im * v.im);
        return T(v.re * e, -v.im * e);
    } else {
        return T(1) / v;
    }
}

template <typename T> VEXA_HD T multiply(const T& a, const T& b) {
    if constexpr (vexa::isComplex<T>)
        return T(cudalib::fusedMultiplyAdd(a.re, b.re, -(a.im * b.im)),
                 cudalib::fusedMultiplyAdd(a.re, b.im, a.im * b.re));
    else
        return a * b;
}

// s + a*b, fused
template <typename T> VEXA_HD T multiplyAdd(const T& a, const T& b, const T& s) {
    if constexpr (vexa::isComplex<T>)
        return T(cudalib::fusedMultiplyAdd(a.re, b.re, cudalib::fusedMultiplyAdd(-a.im, b.im, s.re)),
                 cudalib::fusedMultiplyAdd(a.re, b.im, cudalib::fusedMultiplyAdd(a.im, b.re, s.im)));
    else
        return cudalib::fusedMultiplyAdd(a, b, s);
}

template <typename T> VEXA_HD T negate(const T& v) {
    if constexpr (vexa::isComplex<T>)
        return T(-v.re, -v.im);
    else
        return -v;
}

// Row i of the Jacobi operator, host and device alike: its one entry, on the
// diagonal, is invert(v) for the last non-zero diagonal entry v the row stores,
// 1 when it stores none. The host kernel (pc/jacobi.cpp) inverts by division,
// the device one by reciprocal().
template <typename T, typename Invert>
VEXA_HD void jacobiRow(int i, int base, const T* values, const int* rowPtr, const int* colInd, T* outValues,
                       int* outRowPtr, int* outColInd, Invert invert) {
    outRowPtr[i] = i + base;
    outColInd[i] = i + base;
    T d = T(1);
    for (int k = rowPtr[i] - base; k < rowPtr[i + 1] - base; ++k)
        if (colInd[k] - base == i && !isZero(values[k])) d = invert(values[k]);
    outValues[i] = d;
}

template <typename T> struct Reciprocal {
    VEXA_HD T operator()(const T& v) const { return reciprocal(v); }
};

// Rows by grid-stride loop.
template <typename T>
VEXA_HD void generateJacobiCsr(const cudalib::ThreadCoords& c, int m, int, int base, const T* values,
                               const int* rowPtr, const int* colInd, T* outValues, int* outRowPtr,
                               int* outColInd) {
    const int stride = static_cast<int>(c.blockDim.x * c.gridDim.x);
    for (int i = static_cast<int>(c.blockIdx.x * c.blockDim.x + c.threadIdx.x); i < m; i += stride)
        jacobiRow(i, base, values, rowPtr, colInd, outValues, outRowPtr, outColInd, Reciprocal<T>{});
    if (c.blockIdx.x == 0 && c.threadIdx.x == 0) outRowPtr[m] = m + base;
}

// Entries of the block-diagonal matrix: bs*bs per full block, w*w for a last block
// of width w.
VEXA_HD inline std::int64_t blockJacobiEntries(int bs, int m) {
    const int last = m % bs == 0 ? (bs < m ? bs : m) : m % bs;
    return static_cast<std::int64_t>(m - last) * bs + static_cast<std::int64_t>(last) * last;
}

// Row i of its block, stored densely over the block's columns: A's entries
// inside the block, 1 on an unstored diagonal, 0 elsewhere.
template <typename T>
VEXA_HD void extractBlockJacobi(const cudalib::ThreadCoords& c, int bs, int m, int base, const T* values,
                                const int* colInd, const int* rowPtr, T* outValues, int* outColInd,
                                int* outRowPtr) {
    const int stride = static_cast<int>(c.blockDim.x * c.gridDim.x);
    for (int i = static_cast<int>(c.blockIdx.x * c.blockDim.x + c.threadIdx.x); i < m; i += stride) {
        const int first = i - i % bs;
        const int width = bs < m - first ? bs : m - first;
        const std::int64_t start =
            static_cast<std::int64_t>(first) * bs + static_cast<std::int64_t>(i - first) * width;
        outRowPtr[i] = base + static_cast<int>(start);
        T* row = outValues + start;
        int* cols = outColInd + start;
        for (int d = 0; d < width; ++d) {
            cols[d] = base + first + d;
            row[d] = d == i - first ? T(1) : T(0);
        }
        for (int k = rowPtr[i] - base; k < rowPtr[i + 1] - base; ++k) {
            const int j = colInd[k] - base;
            if (j >= first && j - first < width) row[j - first] = values[k];
        }
    }
    outRowPtr[m] = base + static_cast<int>(blockJacobiEntries(bs, m));
}

// Inverts in place the size x size block stored row by row: LU without pivoting,
// U^-1, then A^-1 L = U^-1 solved from the last column back (w: size scratch
// elements). An exactly zero pivot turns the whole block into the identity.
template <typename T> VEXA_HD void invertNxN(int size, T* block, T* w) {
    auto at = [block, size](int r, int col) -> T& {
        return block[static_cast<std::int64_t>(r) * size + col];
    };
    for (int k = 0; k < size; ++k) {
        const T p = at(k, k);
        if (isZero(p)) {
            for (int r = 0; r < size; ++r)
                for (int col = 0; col < size; ++col)
                    at(r, col) = r == col ? T(1) : T(0);
            return;
        }
        const T inv = reciprocal(p);
        for (int r = k + 1; r < size; ++r)
            at(r, k) = multiply(inv, at(r, k));
        for (int r = k + 1; r < size; ++r) {
            const T l = negate(at(r, k));
            for (int col = k + 1; col < size; ++col)
                at(r, col) = multiplyAdd(l, at(k, col), at(r, col));
        }
    }
    for (int j = 0; j < size; ++j) {
        at(j, j) = reciprocal(at(j, j));
        const T ajj = negate(at(j, j));
        for (int i = 0; i < j; ++i) {
            T s = T(0);
            for (int l = i; l < j; ++l)
                s = multiplyAdd(at(i, l), at(l, j), s);
            at(i, j) = multiply(s, ajj);
        }
    }
    for (int j = size - 1; j >= 0; --j) {
        for (int i = j + 1; i < size; ++i) {
            w[i] = at(i, j);
            at(i, j) = T(0);
        }
        if (j < size - 1)
            for (int r = 0; r < size; ++r) {
                T s = T(0);
                for (int l = j + 1; l < size; ++l)
                    s = multiplyAdd(at(r, l), w[l], s);
                at(r, j) = at(r, j) - s;
            }
    }
}

// One diagonal block per thread, by grid-stride loop; thread block b uses
// work[b*bs ...].
template <typename T>
VEXA_HD void invertDiagonalBlocks(const cudalib::ThreadCoords& c, int bs, int nblocks, int m, int,
                                  T* outValues, const int*, const int*, T* work) {
    const int stride = static_cast<int>(c.blockDim.x * c.gridDim.x);
    for (int b = static_cast<int>(c.blockIdx.x * c.blockDim.x + c.threadIdx.x); b < nblocks; b += stride) {
        const int first = b * bs;
        const int width = bs < m - first ? bs : m - first;
        invertNxN(width, outValues + static_cast<std::int64_t>(first) * bs,
                  work + static_cast<std::int64_t>(b) * bs);
    }
}

} // namespace pc::cuda::kernels
