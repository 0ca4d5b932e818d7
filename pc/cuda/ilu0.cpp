#include "pc/cuda/ilu0.h"

#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"
#include "pc/cuda/device_kernels.h"

#include "data/ScalarTypes.h"
#include <cstddef>

namespace pc::cuda {

template <typename T>
int ilu0(void* sparseHandle, int m, int, int nnz, int base, const T* values, const int* rowPtr,
         const int* colInd, T* outValues, int* outRowPtr, int* outColInd) {
    namespace device = cudalib::device;
    const auto entries = static_cast<std::size_t>(nnz);
    cudalib::CudaErrorChecker check;
    if (entries > 0) {
        check = device::memcpy(outValues, values, entries * sizeof(T), device::CopyKind::DeviceToDevice);
        check = device::memcpy(outColInd, colInd, entries * sizeof(int), device::CopyKind::DeviceToDevice);
    }
    check = device::memcpy(outRowPtr, rowPtr, (static_cast<std::size_t>(m) + 1) * sizeof(int),
                           device::CopyKind::DeviceToDevice);
    return device::incompleteLu0<T>(sparseHandle, m, nnz, outValues, outRowPtr, outColInd, base);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template int ilu0(void*, int, int, int, int, const T*, const int*, const int*, T*, int*, int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::cuda
