// The GPU platforms: a GPU fed from host memory (CudaPlatform) and a GPU working on
// data already in device memory (CudaDevicePlatform). This build has no GPU back
// end: selecting either validates its options and then reports that.
#pragma once

#include "vexasparse.h"

namespace Iterative {

class Context;

// Validate the options exactly as the GPU platforms do, then raise
// "feature not implemented".
void selectCudaPlatform(const Context& context, const vexaSparseCudaOptions* options);
void selectCudaDevicePlatform(const Context& context, const vexaSparseCudaDeviceOptions* options);

// The CUDA parts of the handle functions.
void getCudaRuntimeVersion(const Context& context, int* version);
void preinitializeCuda(const Context& context);

extern const char* const noGpuBackEnd;

} // namespace Iterative
