#include "pc/cuda/jacobi.h"

#include "cudalib/Algorithm.h"
#include "cudalib/DeviceApi.h"
#include "data/ScalarTypes.h"
#include "pc/cuda/device_kernels.h"

namespace pc::cuda {

// One thread per row over a grid of at most 2048 blocks of 256 threads, which
// loop over the rows with a grid-sized stride.
template <typename T>
void jacobi(int m, int, int nnz, int base, const T* values, const int* rowPtr, const int* colInd,
            T* outValues, int* outRowPtr, int* outColInd) {
    cudalib::MaxBlocksMap1D map(m);
    map.SetThreads(256);
    cudalib::device::launchJacobi(map.Grid(), map.Threads(), m, nnz, base, values, rowPtr, colInd, outValues,
                                  outRowPtr, outColInd);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void jacobi(int, int, int, int, const T*, const int*, const int*, T*, int*, int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::cuda
