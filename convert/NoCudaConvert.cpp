/*
 * Definitions used when no GPU back end is built. Both conversions share the header's argument
 * check and, when it passes, return the not-implemented status without touching the output arrays.
 */
#include "convert/CudaConvert.h"

#include "data/Complex.h"

namespace Iterative {

// Without a GPU back end the conversions check their arguments and report that
// they are not built.
template <typename T>
vexaSparseStatus cudaDeviceCoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd, const T* cooValues,
                                   int* csrColInd, int* csrRowPtr, T* csrValues, int cooBase, int csrBase) {
    // A malformed call still gets the argument error, the same status the GPU conversions return
    // for it before doing any device work.
    if (!cudaConversionArgumentsValid(n, nnz, cooColInd, cooRowInd, cooValues, csrColInd, csrRowPtr, csrValues,
                                      cooBase, csrBase))
        return vexaSparseArgumentError;
    return vexaSparseFeatureNotImplemented;
}

template <typename T>
vexaSparseStatus cudaDeviceCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd, const T* cscValues,
                                   int* csrColInd, int* csrRowPtr, T* csrValues, int cscBase, int csrBase) {
    if (!cudaConversionArgumentsValid(n, nnz, cscColPtr, cscRowInd, cscValues, csrColInd, csrRowPtr, csrValues,
                                      cscBase, csrBase))
        return vexaSparseArgumentError;
    return vexaSparseFeatureNotImplemented;
}

// Explicit instantiations for float, double and their complex forms, so calls through the header
// declarations link in this build.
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
