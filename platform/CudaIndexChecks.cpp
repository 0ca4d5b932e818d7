#include "platform/CudaIndexChecks.h"

#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"
#include "platform/PlatformChecks.h"

#include <vector>

namespace Iterative {

namespace device = cudalib::device;

const char* deviceCsrArraysFault(int n, int nnz, const int* pointers, const int* indices, int base) {
    std::vector<int> p(static_cast<std::size_t>(n) + 1), c(static_cast<std::size_t>(nnz));
    cudalib::CudaErrorChecker::check(
        device::memcpy(p.data(), pointers, p.size() * sizeof(int), device::CopyKind::DeviceToHost));
    if (nnz > 0)
        cudalib::CudaErrorChecker::check(
            device::memcpy(c.data(), indices, c.size() * sizeof(int), device::CopyKind::DeviceToHost));
    return csrArraysFault(n, nnz, p.data(), c.data(), base);
}

} // namespace Iterative
