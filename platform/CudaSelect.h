// The CUDA entry points of the exported interface. After their argument checks
// they report the runtime error "the GPU back end is not installed" (with where it
// was looked for) when its module cannot be loaded; otherwise they select the
// platform or report the runtime's error (no device, invalid device).
#pragma once

#include "vexasparse.h"

namespace Iterative {

class Context;

void selectCudaPlatform(const Context& context, vexaSparsePlan plan, const vexaSparseCudaOptions* options);
void selectCudaDevicePlatform(const Context& context, vexaSparsePlan plan,
                              const vexaSparseCudaDeviceOptions* options);

void getCudaMinimumVersion(const Context& context, int* version);
void getCudaRuntimeVersion(const Context& context, int* version);
// Creates the handle's cuBLAS and cuSPARSE handles once a device is known to exist.
void preinitializeCuda(const Context& context);

} // namespace Iterative
