// The CUDA entry points of the exported interface. A build without a GPU back
// end validates the options as the GPU platforms do and then reports "feature
// not implemented"; a GPU build selects the platform or reports the runtime's
// error (no device, invalid device).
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
