#include "pc/cuda/block_jacobi.h"

#include "cudalib/Algorithm.h"
#include "cudalib/CudaBuffer.h"
#include "cudalib/DeviceApi.h"
#include "data/ScalarTypes.h"
#include "pc/cuda/device_kernels.h"

namespace pc::cuda {

// Extraction: one thread per row, 256 per block. Inversion: one thread per block,
// 32 per thread block, so that many small blocks are inverted at once; each
// thread's scratch is a slice of one buffer of nblocks*bs elements.
template <typename T>
void block_jacobi(int bs, int m, int n, int, int base, const T* values, const int* rowPtr, const int* colInd,
                  T* outValues, int* outRowPtr, int* outColInd) {
    cudalib::MaxBlocksMap1D rows(m);
    rows.SetThreads(256);
    cudalib::device::launchExtractBlockJacobi(rows.Grid(), rows.Threads(), bs, m, base, values, colInd,
                                              rowPtr, outValues, outColInd, outRowPtr);
    const int nblocks = static_cast<int>((static_cast<long long>(n) + bs - 1) / bs);
    if (nblocks == 0) return;
    cudalib::CudaBuffer<T> work(static_cast<std::size_t>(nblocks) * static_cast<std::size_t>(bs));
    cudalib::MaxBlocksMap1D blocks(nblocks);
    blocks.SetThreads(32);
    cudalib::device::launchInvertDiagonalBlocks(blocks.Grid(), blocks.Threads(), bs, nblocks, m, base,
                                                outValues, outRowPtr, outColInd, work.get());
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void block_jacobi(int, int, int, int, int, const T*, const int*, const int*, T*, int*, int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::cuda
