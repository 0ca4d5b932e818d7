// Whether this build can run on a GPU here: a build with a GPU back end (real or
// simulated) that finds a device.
#pragma once

#if defined(VEXA_GPU_BACKEND_CUDA) || defined(VEXA_GPU_BACKEND_SIM)
#include "cudalib/DeviceApi.h"
#endif

inline bool gpuAvailable() {
#if defined(VEXA_GPU_BACKEND_CUDA) || defined(VEXA_GPU_BACKEND_SIM)
    int count = 0;
    return cudalib::device::getDeviceCount(&count) == 0 && count > 0;
#else
    return false;
#endif
}
