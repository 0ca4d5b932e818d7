#include "platform/CudaPlatform.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"

namespace Iterative {

const char* const noGpuBackEnd = "this build of the library has no GPU back end";

void selectCudaPlatform(const Context&, const vexaSparseCudaOptions* options) {
    const vexaSparseCudaOptions o = copyOrDefault(options);
    if (!(o.deviceId >= 0)) ArgumentException::raise("platformOpts.deviceId >= 0");
    checkBinaryFlag(o.debug, "platformOpts.debug");
    checkBinaryFlag(o.useHybridFormat, "platformOpts.useHybridFormat");
    checkReordering(o.reordering);
    NotImplementedException::raise(std::string("cuda platform (") + noGpuBackEnd + ")");
}

void selectCudaDevicePlatform(const Context&, const vexaSparseCudaDeviceOptions* options) {
    const vexaSparseCudaDeviceOptions o = copyOrDefault(options);
    if (!(o.deviceId >= 0)) ArgumentException::raise("platformOpts.deviceId >= 0");
    checkBinaryFlag(o.debug, "platformOpts.debug");
    checkBinaryFlag(o.useHybridFormat, "platformOpts.useHybridFormat");
    NotImplementedException::raise(std::string("cuda device platform (") + noGpuBackEnd + ")");
}

void getCudaRuntimeVersion(const Context&, int* version) {
    if (version == nullptr) ArgumentException::raise("version != 0");
    NotImplementedException::raise(std::string("cuda runtime version (") + noGpuBackEnd + ")");
}

void preinitializeCuda(const Context&) {
    NotImplementedException::raise(std::string("cuda initialisation (") + noGpuBackEnd + ")");
}

} // namespace Iterative
