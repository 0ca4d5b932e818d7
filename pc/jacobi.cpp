/*
 * Builds D^-1 on the host by running pc::cuda::kernels::jacobiRow on each row, in parallel only
 * above 100000 rows, then closing the row pointer array.
 */
#include "pc/jacobi.h"

#include "data/Complex.h"
#include "data/ScalarTypes.h"
#include "pc/cuda/kernels.h"

namespace pc::host {

template <typename T>
void jacobi(int m, int, int, int base, const T* values, const int* rowPtr, const int* colInd, T* outValues,
            int* outRowPtr, int* outColInd) {
    const auto divide = [](const T& v) { return T(1) / v; };
#pragma omp parallel for schedule(static) if (m > 100000)
    for (int i = 0; i < m; ++i)
        pc::cuda::kernels::jacobiRow(i, base, values, rowPtr, colInd, outValues, outRowPtr, outColInd,
                                     divide);
    // Each row holds exactly one entry, so the end pointer is m in A's base: m = 3, base 1 gives
    // 4.
    outRowPtr[m] = m + base;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void jacobi(int, int, int, int, const T*, const int*, const int*, T*, int*, int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
