/*
 * Checks the CUDA options, selects the device and copies device memory to the host.
 */
#include "platform/CudaPlatformBase.h"

#include "api/Exceptions.h"
#include "api/Options.h"
#include "cudalib/ErrorCheckers.h"

namespace Iterative {

namespace device = cudalib::device;

void checkCudaOptions(int deviceId, int debug, int useHybridFormat) {
    // Written so that any negative deviceId fails.
    if (!(deviceId >= 0)) ArgumentException::raise("platformOpts.deviceId >= 0");
    checkBinaryFlag(debug, "platformOpts.debug");
    checkBinaryFlag(useHybridFormat, "platformOpts.useHybridFormat");
}

void activateCudaDevice(int deviceId) {
    cudalib::CudaErrorChecker::check(device::setDevice(deviceId));
}

void copyFromCudaDevice(void* host, const void* device, std::size_t bytes) {
    // A zero-byte copy is skipped, so it needs no valid device pointer.
    if (bytes > 0)
        cudalib::CudaErrorChecker::check(device::memcpy(host, device, bytes, device::CopyKind::DeviceToHost));
}

} // namespace Iterative
