#include "data/HostCsrTranspose.h"

#include "data/Complex.h"
#include "data/CsrKernels.h"

namespace Iterative {

template <typename T>
void HostCsrTranspose(int m, int n, int, int base, const T* values, const int* rowPtr, const int* colInd,
                      T* outValues, int* outRowPtr, int* outColInd, bool conjugate) {
    kernels::csrTranspose(m, n, values, rowPtr, colInd, base, outValues, outRowPtr, outColInd, base, conjugate);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void HostCsrTranspose<T>(int, int, int, int, const T*, const int*, const int*, T*, int*, int*, bool);
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
