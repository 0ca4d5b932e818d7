/*
 * Instantiates the host CSR transpose for every scalar type by handing the arrays straight to
 * kernels::csrTranspose.
 */
#include "data/HostCsrTranspose.h"

#include "data/Complex.h"
#include "data/CsrKernels.h"
#include "data/ScalarTypes.h"

namespace Iterative {

template <typename T>
void HostCsrTranspose(int m, int n, int, int base, const T* values, const int* rowPtr, const int* colInd,
                      T* outValues, int* outRowPtr, int* outColInd, bool conjugate) {
    // The same base is given for input and output, so the transpose keeps the index base of the
    // source matrix.
    kernels::csrTranspose(m, n, values, rowPtr, colInd, base, outValues, outRowPtr, outColInd, base,
                          conjugate);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void HostCsrTranspose<T>(int, int, int, int, const T*, const int*, const int*, T*, int*, int*,  \
                                      bool);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
