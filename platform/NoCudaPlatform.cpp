/*
 * Implements the CUDA entry points for a build without a GPU back end. Each one checks its
 * arguments as far as it can and then raises a not-implemented error, so argument errors are still
 * reported ahead of the missing back end.
 */
#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"
#include "api/PlanManager.h"
#include "platform/CudaSelect.h"

namespace Iterative {

namespace {

const char* const noGpuBackEnd = "this build of the library has no GPU back end";

[[noreturn]] void notBuilt(const std::string& what) {
    // For example, notBuilt("cuda platform") raises "cuda platform (this build of the library has
    // no GPU back end)".
    NotImplementedException::raise(what + " (" + noGpuBackEnd + ")");
}

} // namespace

void selectCudaPlatform(const Context& context, vexaSparsePlan plan, const vexaSparseCudaOptions* options) {
    getPlan(context, plan);
    // A null options pointer yields the defaults, which then go through the same checks.
    const vexaSparseCudaOptions o = copyOrDefault(options);
    if (!(o.deviceId >= 0)) ArgumentException::raise("platformOpts.deviceId >= 0");
    checkBinaryFlag(o.debug, "platformOpts.debug");
    checkBinaryFlag(o.useHybridFormat, "platformOpts.useHybridFormat");
    checkReordering(o.reordering);
    notBuilt("cuda platform");
}

void selectCudaDevicePlatform(const Context& context, vexaSparsePlan plan,
                              const vexaSparseCudaDeviceOptions* options) {
    getPlan(context, plan);
    const vexaSparseCudaDeviceOptions o = copyOrDefault(options);
    if (!(o.deviceId >= 0)) ArgumentException::raise("platformOpts.deviceId >= 0");
    checkBinaryFlag(o.debug, "platformOpts.debug");
    checkBinaryFlag(o.useHybridFormat, "platformOpts.useHybridFormat");
    notBuilt("cuda device platform");
}

void getCudaMinimumVersion(const Context&, int* version) {
    if (version == nullptr) ArgumentException::raise("version != 0");
    notBuilt("cuda minimum version");
}

void getCudaRuntimeVersion(const Context&, int* version) {
    if (version == nullptr) ArgumentException::raise("version != 0");
    notBuilt("cuda runtime version");
}

// There are no arguments to check here, so it raises at once.
void preinitializeCuda(const Context&) { notBuilt("cuda initialisation"); }

} // namespace Iterative
