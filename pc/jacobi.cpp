#include "pc/jacobi.h"

#include "data/Complex.h"

namespace pc::host {

template <typename T>
void jacobi(int m, int, int, int base, const T* values, const int* rowPtr, const int* colInd, T* outValues,
            int* outRowPtr, int* outColInd) {
#pragma omp parallel for schedule(static) if (m > 100000)
    for (int i = 0; i < m; ++i) {
        outRowPtr[i] = i + base;
        outColInd[i] = i + base;
        T d = T(1);
        for (int k = rowPtr[i] - base; k < rowPtr[i + 1] - base; ++k)
            if (colInd[k] - base == i && !(values[k] == T(0))) d = T(1) / values[k];
        outValues[i] = d;
    }
    outRowPtr[m] = m + base;
}

#define VEXA_INSTANTIATE(T) template void jacobi(int, int, int, int, const T*, const int*, const int*, T*, int*, int*);
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace pc::host
