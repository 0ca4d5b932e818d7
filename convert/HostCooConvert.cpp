// COO to CSR by two stable counting sorts (by column, then by row), O(nnz + n):
// the second pass keeps the column order of the first within each row and the
// input order among duplicates.
#include "convert/HostCooConvert.h"

#include "data/Complex.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <climits>
#include <memory>
#include <new>

namespace Iterative {

namespace {

bool isBase(int base) {
    return base == 0 || base == 1;
}

bool indicesInRange(const int* ind, int count, int base, int n) {
    const long long lo = base;
    const long long hi = lo + n;
    for (int k = 0; k < count; ++k)
        if (ind[k] < lo || ind[k] >= hi) return false;
    return true;
}

} // namespace

template <typename T>
vexaSparseStatus hostCoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd, const T* cooValues,
                             int* csrColInd, int* csrRowPtr, T* csrValues, int cooBase,
                             int csrBase) noexcept {
    if (!cooColInd || !cooRowInd || !cooValues || !csrColInd || !csrRowPtr || !csrValues)
        return vexaSparseArgumentError;
    if (n < 0 || nnz < 0 || !isBase(cooBase) || !isBase(csrBase)) return vexaSparseArgumentError;
    // The last row pointer, nnz + csrBase, must be representable.
    if (nnz > INT_MAX - csrBase) return vexaSparseArgumentError;
    if (!indicesInRange(cooRowInd, nnz, cooBase, n) || !indicesInRange(cooColInd, nnz, cooBase, n))
        return vexaSparseArgumentError;
    try {
        // Entries ordered by column, stably: byColumn[q] is the input position of
        // the q-th entry in column order.
        const auto colStart = std::make_unique<int[]>(static_cast<std::size_t>(n) + 1);
        const auto byColumn = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(nnz));
        for (int k = 0; k < nnz; ++k)
            ++colStart[cooColInd[k] - cooBase + 1];
        for (int c = 0; c < n; ++c)
            colStart[c + 1] += colStart[c];
        for (int k = 0; k < nnz; ++k)
            byColumn[colStart[cooColInd[k] - cooBase]++] = k;

        // Then by row, taking the entries in column order, with csrRowPtr[r] as the
        // cursor of row r; afterwards it holds the start of row r + 1.
        std::fill(csrRowPtr, csrRowPtr + n + 1, 0);
        for (int k = 0; k < nnz; ++k)
            ++csrRowPtr[cooRowInd[k] - cooBase + 1];
        for (int r = 0; r < n; ++r)
            csrRowPtr[r + 1] += csrRowPtr[r];
        for (int q = 0; q < nnz; ++q) {
            const int e = byColumn[q];
            const int pos = csrRowPtr[cooRowInd[e] - cooBase]++;
            csrColInd[pos] = cooColInd[e] - cooBase + csrBase;
            csrValues[pos] = cooValues[e];
        }
        for (int r = n; r > 0; --r)
            csrRowPtr[r] = csrRowPtr[r - 1] + csrBase;
        csrRowPtr[0] = csrBase;
        return vexaSparseNoError;
    } catch (const std::bad_alloc&) {
        return vexaSparseInsufficientMemory;
    } catch (...) {
        return vexaSparseRuntimeError;
    }
}

#define VEXA_HOST_COO2CSR(T)                                                                                 \
    template vexaSparseStatus hostCoo2csr<T>(int, int, const int*, const int*, const T*, int*, int*, T*,     \
                                             int, int) noexcept;
VEXA_FOR_EACH_SCALAR(VEXA_HOST_COO2CSR)
#undef VEXA_HOST_COO2CSR

} // namespace Iterative
