// Runtime calls of the simulated device: versions, devices, the last error,
// properties, synchronisation and streams. Work completes when it is issued, so
// synchronising only checks its arguments.
#include "cudalib/sim/Check.h"
#include "cudalib/sim/SimState.h"

#include "cudalib/DeviceApi.h"

#include <memory>
#include <string>
#include <utility>

namespace cudalib::device {

namespace {

using sim::Library;
using sim::detail::Check;
using sim::detail::runtimeResult;

// Reported by both builtRuntimeVersion and runtimeGetVersion, so the two always agree.
constexpr int kRuntimeVersion = 13000;
// cudaErrorInvalidResourceHandle: what the runtime answers for a stream it does
// not know.
constexpr int kInvalidResourceHandle = 400;

// Carries no data: only its dynamic type matters, and find<Stream> and take<Stream> use it to
// refuse handles to other kinds of Object.
class Stream : public sim::detail::Object {};

// With the default count of 1, only device 0 is valid.
bool validDevice(int device) {
    return device >= 0 && device < sim::detail::deviceCount();
}

} // namespace

int builtRuntimeVersion() {
    return kRuntimeVersion;
}

// Like most calls in this file, it consults injection first, then checks the result pointer, then
// the device count. Each failure passes through runtimeResult, so it becomes the thread's last
// error.
int runtimeGetVersion(int* version) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "runtimeGetVersion"))
        return runtimeResult(s);
    if (!Check("runtimeGetVersion").that(version != nullptr, "the result pointer is null"))
        return runtimeResult(ErrorInvalidValue);
    *version = kRuntimeVersion;
    return Success;
}

int getDeviceCount(int* count) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "getDeviceCount"))
        return runtimeResult(s);
    if (!Check("getDeviceCount").that(count != nullptr, "the result pointer is null"))
        return runtimeResult(ErrorInvalidValue);
    const int n = sim::detail::deviceCount();
    // When there is no device, *count is left unwritten.
    if (n == 0) return runtimeResult(ErrorNoDevice);
    *count = n;
    return Success;
}

int getDevice(int* device) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "getDevice")) return runtimeResult(s);
    if (!Check("getDevice").that(device != nullptr, "the result pointer is null"))
        return runtimeResult(ErrorInvalidValue);
    if (sim::detail::deviceCount() == 0) return runtimeResult(ErrorNoDevice);
    *device = sim::detail::currentDevice();
    return Success;
}

int setDevice(int device) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "setDevice")) return runtimeResult(s);
    if (sim::detail::deviceCount() == 0) return runtimeResult(ErrorNoDevice);
    if (!validDevice(device)) return runtimeResult(ErrorInvalidDevice);
    sim::detail::currentDevice() = device;
    return Success;
}

int getLastError() {
    // An injected status is returned without becoming the last error, and the stored error is not
    // cleared by this call.
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "getLastError")) return s;
    const int error = sim::detail::lastError();
    // Reading the error consumes it, so a second call returns Success unless a newer failure
    // occurred.
    sim::detail::lastError() = Success;
    return error;
}

std::string errorString(int status) {
    switch (status) {
    case Success:
        return "no error";
    case ErrorInvalidValue:
        return "invalid argument";
    case ErrorMemoryAllocation:
        return "out of memory";
    case ErrorInvalidConfiguration:
        return "invalid configuration argument";
    case ErrorInsufficientDriver:
        return "CUDA driver version is insufficient for CUDA runtime version";
    case ErrorNoDevice:
        return "no CUDA-capable device is detected";
    case ErrorInvalidDevice:
        return "invalid device ordinal";
    // 400 has its own case because it is a local constant, not one of the named statuses.
    case kInvalidResourceHandle:
        return "invalid resource handle";
    case ErrorIllegalAddress:
        return "an illegal memory access was encountered";
    default:
        return "unknown error";
    }
}

int getDeviceProperties(DeviceProperties* properties, int device) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "getDeviceProperties"))
        return runtimeResult(s);
    if (!Check("getDeviceProperties").that(properties != nullptr, "the result pointer is null"))
        return runtimeResult(ErrorInvalidValue);
    if (sim::detail::deviceCount() == 0) return runtimeResult(ErrorNoDevice);
    if (!validDevice(device)) return runtimeResult(ErrorInvalidDevice);
    DeviceProperties p;
    p.name = "VexaSparse simulated device";
    p.major = 7;
    p.minor = 5;
    p.maxGridSize[0] = 2147483647;
    p.maxGridSize[1] = 65535;
    p.maxGridSize[2] = 65535;
    p.gpuOverlap = 1;
    // Equal to the 16 GiB cap that makes malloc fail once live allocations would exceed it.
    p.totalGlobalMem = std::size_t{16} << 30;
    *properties = std::move(p);
    return Success;
}

// Launches and copies finish before they return, so there is no pending work to wait for.
int deviceSynchronize() {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "deviceSynchronize"))
        return runtimeResult(s);
    if (sim::detail::deviceCount() == 0) return runtimeResult(ErrorNoDevice);
    return Success;
}

int streamCreate(StreamHandle* stream) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "streamCreate")) return runtimeResult(s);
    if (!Check("streamCreate").that(stream != nullptr, "the result pointer is null"))
        return runtimeResult(ErrorInvalidValue);
    if (sim::detail::deviceCount() == 0) return runtimeResult(ErrorNoDevice);
    *stream = sim::detail::registerObject(std::make_shared<Stream>());
    return Success;
}

int streamDestroy(StreamHandle stream) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "streamDestroy")) return runtimeResult(s);
    // Destroying the null stream succeeds and does nothing.
    if (stream == nullptr) return Success;
    // take removes the handle only when it names a Stream. Any other object stays registered, and
    // the call answers 400.
    if (!Check("streamDestroy")
             .that(sim::detail::take<Stream>(stream) != nullptr, "the stream is not a live stream"))
        return runtimeResult(kInvalidResourceHandle);
    return Success;
}

// The null stream is the default stream, always valid.
int streamSynchronize(StreamHandle stream) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "streamSynchronize"))
        return runtimeResult(s);
    if (stream != nullptr &&
        !Check("streamSynchronize")
             .that(sim::detail::find<Stream>(stream) != nullptr, "the stream is not a live stream"))
        return runtimeResult(kInvalidResourceHandle);
    return Success;
}

} // namespace cudalib::device
