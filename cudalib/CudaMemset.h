// Sets the first n elements of a device array to one value, without waiting.
#pragma once

#include <cstdint>

namespace cudalib {

// One thread per element, 256 threads per block, the grid of Map1D over n. A
// refused launch configuration launches nothing; the next check of the runtime's
// last error reports it. n = 0 launches nothing.
template <typename T> void CudaMemsetType(T* array, T value, std::uint64_t n);

} // namespace cudalib
