/*
 * Both device conversions here only validate their arguments and then report the feature as not
 * implemented, writing nothing to the output arrays. The local check requires n and nnz
 * non-negative, all six pointers non-null and both bases 0 or 1. A call that fails the check gets
 * the argument error, so callers see that status before the not-implemented one.
 */
#include "convert/CudaConvert.h"

#include "data/Complex.h"

namespace Iterative {

namespace {

// Pointers are only tested against null, not dereferenced; n = 0 or nnz = 0 passes.
bool argumentsValid(int n, int nnz, const void* p1, const void* p2, const void* p3, const void* p4, const void* p5,
                    const void* p6, int inBase, int outBase) {
    const bool pointers = p1 && p2 && p3 && p4 && p5 && p6;
    const bool bases = (inBase == 0 || inBase == 1) && (outBase == 0 || outBase == 1);
    return n >= 0 && nnz >= 0 && pointers && bases;
}

} // namespace

template <typename T>
vexaSparseStatus cudaDeviceCoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd, const T* cooValues,
                                   int* csrColInd, int* csrRowPtr, T* csrValues, int cooBase, int csrBase) {
    if (!argumentsValid(n, nnz, cooColInd, cooRowInd, cooValues, csrColInd, csrRowPtr, csrValues, cooBase, csrBase))
        return vexaSparseArgumentError;
    return vexaSparseFeatureNotImplemented;
}

template <typename T>
vexaSparseStatus cudaDeviceCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd, const T* cscValues,
                                   int* csrColInd, int* csrRowPtr, T* csrValues, int cscBase, int csrBase) {
    if (!argumentsValid(n, nnz, cscColPtr, cscRowInd, cscValues, csrColInd, csrRowPtr, csrValues, cscBase, csrBase))
        return vexaSparseArgumentError;
    return vexaSparseFeatureNotImplemented;
}

// Explicit instantiations for the four scalar types give the header's declarations their
// definitions; a call with any other T finds none at link time.
#define VEXA_INSTANTIATE(T)                                                                                          \
    template vexaSparseStatus cudaDeviceCoo2csr(int, int, const int*, const int*, const T*, int*, int*, T*, int,     \
                                                int);                                                                \
    template vexaSparseStatus cudaDeviceCsc2csr(int, int, const int*, const int*, const T*, int*, int*, T*, int, int);
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
