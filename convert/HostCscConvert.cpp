// CSC to CSR: the CSC arrays of A are the CSR arrays of its transpose, so one
// transposition gives the CSR arrays of A.
#include "convert/HostCscConvert.h"

#include "data/Complex.h"
#include "data/CsrKernels.h"

#include "data/ScalarTypes.h"
#include <climits>
#include <new>

namespace Iterative {

namespace {

bool isBase(int base) {
    return base == 0 || base == 1;
}

// The column pointer runs from the base to nnz + base without decreasing, and
// every row index it spans lies in [base, base + n): then the transposition reads
// and writes only the nnz entries the caller's arrays hold.
bool validCsc(int n, int nnz, const int* colPtr, const int* rowInd, int base, int outBase) {
    if (colPtr[0] != base || static_cast<long long>(colPtr[n]) - base != nnz) return false;
    for (int c = 0; c < n; ++c)
        if (colPtr[c + 1] < colPtr[c]) return false;
    if (nnz > INT_MAX - outBase) return false;
    const long long lo = base;
    const long long hi = lo + n;
    const int end = colPtr[n] - base;
    for (int p = colPtr[0] - base; p < end; ++p)
        if (rowInd[p] < lo || rowInd[p] >= hi) return false;
    return true;
}

} // namespace

template <typename T>
vexaSparseStatus hostCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd, const T* cscValues,
                             int* csrColInd, int* csrRowPtr, T* csrValues, int cscBase,
                             int csrBase) noexcept {
    if (!cscColPtr || !cscRowInd || !cscValues || !csrColInd || !csrRowPtr || !csrValues)
        return vexaSparseArgumentError;
    if (n < 0 || !isBase(cscBase) || !isBase(csrBase)) return vexaSparseArgumentError;
    if (!validCsc(n, nnz, cscColPtr, cscRowInd, cscBase, csrBase)) return vexaSparseArgumentError;
    try {
        kernels::csrTranspose(n, n, cscValues, cscColPtr, cscRowInd, cscBase, csrValues, csrRowPtr, csrColInd,
                              csrBase, false);
        return vexaSparseNoError;
    } catch (const std::bad_alloc&) {
        return vexaSparseInsufficientMemory;
    } catch (...) {
        return vexaSparseRuntimeError;
    }
}

#define VEXA_HOST_CSC2CSR(T)                                                                                 \
    template vexaSparseStatus hostCsc2csr<T>(int, int, const int*, const int*, const T*, int*, int*, T*,     \
                                             int, int) noexcept;
VEXA_FOR_EACH_SCALAR(VEXA_HOST_CSC2CSR)
#undef VEXA_HOST_CSC2CSR

} // namespace Iterative
