#include "pc/block_jacobi.h"

#include "data/Complex.h"
#include "data/HostArray.h"
#include "pc/scalar.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::host {

namespace {

// First entry of row i: the full blocks before it hold bs*bs entries each.
std::int64_t rowStart(int bs, int i, int blockFirst, int width) {
    return static_cast<std::int64_t>(blockFirst) * bs + static_cast<std::int64_t>(i - blockFirst) * width;
}

} // namespace

int block_jacobi_nnz(int bs, int m) {
    if (bs <= 0 || m < 0) throw std::bad_alloc();
    const int last = m % bs == 0 ? std::min(bs, m) : m % bs;
    const std::int64_t full = static_cast<std::int64_t>(m - last) * bs;
    return static_cast<int>(Iterative::hostArrayCount(full + static_cast<std::int64_t>(last) * last));
}

namespace details {

template <typename T> void InvertN(int size, T* block, int stride) {
    auto G = [block, stride](int r, int c) -> T& {
        return block[static_cast<std::ptrdiff_t>(r) * stride + c];
    };
    // G = L U, L unit lower below the diagonal, U on and above it.
    for (int k = 0; k < size; ++k) {
        const T p = G(k, k);
        if (isZero(p)) {
            for (int r = 0; r < size; ++r)
                for (int c = 0; c < size; ++c)
                    G(r, c) = r == c ? T(1) : T(0);
            return;
        }
        const T inv = reciprocal(p);
        for (int r = k + 1; r < size; ++r)
            G(r, k) = inv * G(r, k);
        for (int r = k + 1; r < size; ++r) {
            const T l = G(r, k);
            for (int c = k + 1; c < size; ++c)
                G(r, c) = G(r, c) - l * G(k, c);
        }
    }
    // U^-1 column by column: column j above the diagonal becomes
    // -U(j,j)^-1 * (U^-1 of the leading j x j part) * U(0..j-1, j).
    for (int j = 0; j < size; ++j) {
        G(j, j) = reciprocal(G(j, j));
        const T ajj = -G(j, j);
        // Ascending i reads only entries l >= i of the column, not yet overwritten.
        for (int i = 0; i < j; ++i) {
            T s = T(0);
            for (int l = i; l < j; ++l)
                s += G(i, l) * G(l, j);
            G(i, j) = s * ajj;
        }
    }
    // A^-1 L = U^-1, solved for the columns of A^-1 from the last one back.
    std::vector<T> w(static_cast<std::size_t>(size));
    for (int j = size - 1; j >= 0; --j) {
        for (int i = j + 1; i < size; ++i) {
            w[i] = G(i, j);
            G(i, j) = T(0);
        }
        if (j < size - 1)
            for (int r = 0; r < size; ++r) {
                T s = T(0);
                for (int l = j + 1; l < size; ++l)
                    s += G(r, l) * w[l];
                G(r, j) = G(r, j) - s;
            }
    }
}

} // namespace details

template <typename T>
void block_jacobi(int bs, int m, int, int, int base, const T* values, const int* rowPtr, const int* colInd,
                  T* outValues, int* outRowPtr, int* outColInd) {
    const int total = block_jacobi_nnz(bs, m);
    for (int i = 0; i < m; ++i) {
        const int first = i - i % bs;
        const int width = std::min(bs, m - first);
        const std::int64_t start = rowStart(bs, i, first, width);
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
    outRowPtr[m] = base + total;
    for (int first = 0; first < m;) {
        const int width = std::min(bs, m - first);
        details::InvertN(width, outValues + rowStart(bs, first, first, width), width);
        first += width;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void block_jacobi(int, int, int, int, int, const T*, const int*, const int*, T*, int*, int*);   \
    template void details::InvertN(int, T*, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
