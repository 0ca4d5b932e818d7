/*
 * Builds the device table once from runtime queries and looks up the current device in it for grid
 * limits and overlap. It also switches devices around a release and on explicit selection. Every
 * failed query here is cleared from the runtime's last error, so a later error check does not
 * report a failure that belongs to an unrelated call.
 */
#include "cudalib/Device.h"

#include "cudalib/DeviceModule.h"
#include "cudalib/ErrorCheckers.h"

#include <mutex>

namespace cudalib {

namespace {

std::vector<DeviceRecord> readTable() {
    std::vector<DeviceRecord> table;
    int count = 0;
    if (device::getDeviceCount(&count) != device::Success) {
        // No device is an answer here, not an error for a later check to find.
        device::getLastError();
        return table;
    }
    for (int d = 0; d < count; ++d) {
        DeviceRecord r;
        r.number = d;
        // A device whose properties cannot be read is left out, so record numbers may skip values;
        // lookups therefore match by number, not by table index.
        if (device::getDeviceProperties(&r.properties, d) != device::Success) {
            device::getLastError();
            continue;
        }
        r.name = r.properties.name;
        table.push_back(r);
    }
    // A runtime without a real device may report one placeholder device.
    if (table.size() == 1) {
        const auto& p = table[0].properties;
        // With exactly one entry, a major version below 1 or the pair 9999.9999 is taken for that
        // placeholder, leaving the table empty.
        if (p.major < 1 || (p.major == 9999 && p.minor == 9999)) table.clear();
    }
    return table;
}

const DeviceRecord* currentRecord() {
    int current = 0;
    if (device::getDevice(&current) != device::Success) {
        device::getLastError();
        return nullptr;
    }
    for (const auto& r : Devices::table())
        if (r.number == current) return &r;
    return nullptr;
}

} // namespace

const std::vector<DeviceRecord>& Devices::table() {
    static std::once_flag once;
    static std::vector<DeviceRecord> table;
    // Concurrent first callers block until the single read finishes.
    std::call_once(once, [] { table = readTable(); });
    return table;
}

Dim3 Devices::maxGridSize() {
    const DeviceRecord* r = currentRecord();
    if (r == nullptr) return Dim3{2147483647u, 65535u, 65535u};
    const int* g = r->properties.maxGridSize;
    return Dim3{static_cast<unsigned>(g[0]), static_cast<unsigned>(g[1]), static_cast<unsigned>(g[2])};
}

bool Devices::deviceOverlap() {
    const DeviceRecord* r = currentRecord();
    return r != nullptr && r->properties.gpuOverlap != 0;
}

void releaseOn(int owner, const std::function<void()>& release) noexcept {
    // Starting from owner means a failed getDevice leads to no switch at all, in either direction.
    int current = owner;
    device::getDevice(&current);
    if (current != owner) device::setDevice(owner);
    release();
    if (current != owner) device::setDevice(current);
    device::getLastError();
}

void selectDevice(int deviceId) {
    requireDeviceModule();
    int count = 0;
    CudaErrorChecker::check(device::getDeviceCount(&count));
    // A failing status is handed to the checker, which raises; a count of zero or below is
    // reported as no device.
    if (count <= 0) CudaErrorChecker::check(device::ErrorNoDevice);
    if (deviceId >= count) CudaErrorChecker::check(device::ErrorInvalidDevice);
    CudaErrorChecker::check(device::setDevice(deviceId));
}

} // namespace cudalib
