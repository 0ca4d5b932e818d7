/*
 * Instantiates the fill launcher for every scalar type, turning an element count into a launch
 * configuration for the module's fill kernel.
 */
#include "cudalib/CudaMemset.h"

#include "cudalib/Algorithm.h"
#include "cudalib/DeviceApi.h"
#include "data/ScalarTypes.h"

namespace cudalib {

template <typename T> void CudaMemsetType(T* array, T value, std::uint64_t n) {
    // Returning early keeps an empty array away from the launch.
    if (n == 0) return;
    Map1D map(static_cast<int>(n));
    map.SetThreads(256);
    device::launchFill(map.Grid(), map.Threads(), array, value, n);
}

#define VEXA_INSTANTIATE(T) template void CudaMemsetType(T*, T, std::uint64_t);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace cudalib
