/*
 * Entry points that attach one of the two CUDA platforms to a plan and report the CUDA runtime
 * versions. The version calls reject a null output first and then require the device module before
 * asking the runtime. preinitializeCuda checks that a device exists before it creates the library
 * handles.
 */
#include "platform/CudaSelect.h"

#include "api/Context.h"
#include "api/Exceptions.h"
#include "api/PlanManager.h"
#include "cudalib/DeviceModule.h"
#include "cudalib/ErrorCheckers.h"
#include "platform/CudaDevicePlatform.h"
#include "platform/CudaPlatform.h"

namespace Iterative {

namespace device = cudalib::device;

void selectCudaPlatform(const Context& context, vexaSparsePlan plan, const vexaSparseCudaOptions* options) {
    setPlatform<CudaPlatform>(context, plan, options);
}

void selectCudaDevicePlatform(const Context& context, vexaSparsePlan plan,
                              const vexaSparseCudaDeviceOptions* options) {
    setPlatform<CudaDevicePlatform>(context, plan, options);
}

// The runtime the library was built against is the oldest it can run with.
void getCudaMinimumVersion(const Context&, int* version) {
    if (version == nullptr) ArgumentException::raise("version != 0");
    // Raises if the device module is not available, before any device call is made.
    cudalib::requireDeviceModule();
    *version = device::builtRuntimeVersion();
}

void getCudaRuntimeVersion(const Context&, int* version) {
    if (version == nullptr) ArgumentException::raise("version != 0");
    cudalib::requireDeviceModule();
    int v = 0;
    // The version is written to the caller only after the call succeeds, so on failure the
    // caller's value is unchanged.
    cudalib::CudaErrorChecker::check(device::runtimeGetVersion(&v));
    *version = v;
}

// cuSPARSE complains on standard error when made without a device: look first.
void preinitializeCuda(const Context& context) {
    cudalib::requireDeviceModule();
    int count = 0;
    cudalib::CudaErrorChecker::check(device::getDeviceCount(&count));
    // With no device, this raises the runtime's no-device error, and the handles below are never
    // requested.
    if (count <= 0) cudalib::CudaErrorChecker::check(device::ErrorNoDevice);
    // Only requested once a device is known to exist.
    context.cublasCtx();
    context.cusparseCtx();
}

} // namespace Iterative
