// The device layer lives in a module of its own, libvexasparse_cuda.so, so that
// the library does not pull in the CUDA runtime, cuBLAS and cuSPARSE: only a
// process that uses a GPU pays for loading them. The module is loaded once per
// process, on the first call into the device layer, from the first of:
//   1. the file named by the environment variable VEXASPARSE_CUDA_MODULE, when it
//      is set and not empty (and then from nowhere else: an explicit choice is
//      never replaced by another file);
//   2. libvexasparse_cuda.so in the folder of the library (of the program, when it
//      links the static library);
//   3. libvexasparse_cuda.so on the loader's search path.
// A module built from other sources than the library is refused. A failure is
// remembered: every later call reports the same reason without looking again.
#pragma once

#include <string>

namespace cudalib {

namespace device {
struct DeviceTable;
}

inline constexpr const char* deviceModuleFile = "libvexasparse_cuda.so";
inline constexpr const char* deviceModuleVariable = "VEXASPARSE_CUDA_MODULE";

// The module's table, loading the module on the first call; null when no usable
// module was found.
const device::DeviceTable* deviceTable();

struct DeviceModuleState {
    bool loaded = false;
    std::string path;    // the file loaded, or the one that failed
    std::string backEnd; // "cuda" or "simulated" once loaded
    std::string failure; // why it is not loaded
};
// Loads the module when no attempt was made yet.
const DeviceModuleState& deviceModule();

// Raises the runtime exception with the reason unless the module is loaded.
void requireDeviceModule();

} // namespace cudalib
