// The process-wide table of device properties, read once on first use and never
// refreshed, and the two facts the back end takes from it for the current
// device: its maximum grid sizes and whether it can copy and compute at once.
#pragma once

#include "cudalib/DeviceApi.h"

#include <functional>
#include <string>
#include <vector>

namespace cudalib {

struct DeviceRecord {
    int number = 0;
    std::string name;
    device::DeviceProperties properties;
};

class Devices {
public:
    // The table; a runtime that reports no usable device gives an empty one.
    static const std::vector<DeviceRecord>& table();
    static int count() { return static_cast<int>(table().size()); }
    // Of the current device; the CUDA limits (2^31 - 1, 65535, 65535) when the
    // table does not know it.
    static Dim3 maxGridSize();
    static bool deviceOverlap();
};

// Runs release with device `owner` current, then makes the previously current device
// current again. Failures are ignored and cleared from the runtime's last error:
// resources are released in destructors, with nobody left to tell.
void releaseOn(int owner, const std::function<void()>& release) noexcept;

// Checks on the calling thread that the GPU back end is loaded, that a device
// exists and that `deviceId` names one, and makes it current; raises the runtime
// exception otherwise.
void selectDevice(int deviceId);

} // namespace cudalib
