// The CUDA runtime behind the device layer.
#include "cudalib/DeviceApi.h"

#include <cuda_runtime_api.h>

#include <cstring>

namespace cudalib::device {

// The layer's status names are the runtime's codes.
constexpr bool sameCode(int ours, cudaError_t runtime) {
    // The comparison is done numerically so that the static_assert below can check, at compile
    // time, that each device-layer status constant equals the runtime's enum value.
    // CudaErrorChecker compares and forwards these raw ints.
    return ours == static_cast<int>(runtime);
}
static_assert(sameCode(Success, cudaSuccess) && sameCode(ErrorInvalidValue, cudaErrorInvalidValue) &&
              sameCode(ErrorMemoryAllocation, cudaErrorMemoryAllocation) &&
              sameCode(ErrorInvalidConfiguration, cudaErrorInvalidConfiguration) &&
              sameCode(ErrorInvalidDevice, cudaErrorInvalidDevice) &&
              sameCode(ErrorNoDevice, cudaErrorNoDevice) &&
              sameCode(ErrorInsufficientDriver, cudaErrorInsufficientDriver) &&
              sameCode(ErrorIllegalAddress, cudaErrorIllegalAddress));

// CUDART_VERSION is fixed by the runtime headers at build time. runtimeGetVersion instead asks the
// runtime library actually loaded.
int builtRuntimeVersion() {
    return CUDART_VERSION;
}

// The queries below write their result only when they succeed.
int runtimeGetVersion(int* version) {
    // A null output is reported as an invalid value and is not passed to the runtime. The query
    // writes into a local, so on failure *version keeps its old value.
    if (!version) return cudaErrorInvalidValue;
    int value = 0;
    const cudaError_t status = cudaRuntimeGetVersion(&value);
    if (status == cudaSuccess) *version = value;
    return status;
}

int getDeviceCount(int* count) {
    // This follows the same pattern, so a failed query (for example, no device) leaves *count
    // unchanged.
    if (!count) return cudaErrorInvalidValue;
    int value = 0;
    const cudaError_t status = cudaGetDeviceCount(&value);
    if (status == cudaSuccess) *count = value;
    return status;
}

int getDevice(int* device) {
    // Stream's constructor calls this and keeps its default of 0 when the call fails.
    if (!device) return cudaErrorInvalidValue;
    int value = 0;
    const cudaError_t status = cudaGetDevice(&value);
    if (status == cudaSuccess) *device = value;
    return status;
}

int setDevice(int device) {
    return cudaSetDevice(device);
}

// cudaGetLastError returns the thread's last error and also resets it. CudaErrorChecker::check
// relies on this reset to consume a failure it has already reported.
int getLastError() {
    return cudaGetLastError();
}

// The runtime's static text is copied into a std::string.
std::string errorString(int status) {
    return cudaGetErrorString(static_cast<cudaError_t>(status));
}

int getDeviceProperties(DeviceProperties* properties, int device) {
    if (!properties) return cudaErrorInvalidValue;
    // Results are built in a local record and moved into *properties only if every query
    // succeeded, so a partial failure leaves the caller's record untouched.
    cudaDeviceProp prop;
    cudaError_t status = cudaGetDeviceProperties(&prop, device);
    if (status != cudaSuccess) return status;
    DeviceProperties result;
    // strnlen caps the length at the array size, so a name that fills the array without a
    // terminator still ends at the array's end.
    result.name.assign(prop.name, strnlen(prop.name, sizeof prop.name));
    result.major = prop.major;
    result.minor = prop.minor;
    result.totalGlobalMem = prop.totalGlobalMem;
    // The overlap flag left the property record; it remains a device attribute.
    const cudaDeviceAttr gridAttributes[3] = {cudaDevAttrMaxGridDimX, cudaDevAttrMaxGridDimY,
                                              cudaDevAttrMaxGridDimZ};
    // The loop runs only while status is success. The first failing attribute stops the remaining
    // queries, and its code is returned.
    for (int d = 0; d < 3 && status == cudaSuccess; ++d)
        status = cudaDeviceGetAttribute(&result.maxGridSize[d], gridAttributes[d], device);
    if (status == cudaSuccess)
        status = cudaDeviceGetAttribute(&result.gpuOverlap, cudaDevAttrGpuOverlap, device);
    if (status == cudaSuccess) *properties = std::move(result);
    return status;
}

// A failed allocation leaves a null pointer.
int malloc(void** pointer, std::size_t bytes) {
    if (!pointer) return cudaErrorInvalidValue;
    void* allocated = nullptr;
    const cudaError_t status = cudaMalloc(&allocated, bytes);
    *pointer = status == cudaSuccess ? allocated : nullptr;
    return status;
}

int free(void* pointer) {
    return cudaFree(pointer);
}

// Each device-layer copy kind is mapped to the runtime's enum.
int memcpy(void* destination, const void* source, std::size_t bytes, CopyKind kind) {
    cudaMemcpyKind cudaKind;
    switch (kind) {
    case CopyKind::HostToDevice:
        cudaKind = cudaMemcpyHostToDevice;
        break;
    case CopyKind::DeviceToHost:
        cudaKind = cudaMemcpyDeviceToHost;
        break;
    case CopyKind::DeviceToDevice:
        cudaKind = cudaMemcpyDeviceToDevice;
        break;
    // Any CopyKind outside the three listed is rejected with the runtime's invalid-direction code,
    // and cudaMemcpy is never reached.
    default:
        return cudaErrorInvalidMemcpyDirection;
    }
    return cudaMemcpy(destination, source, bytes, cudaKind);
}

int deviceSynchronize() {
    return cudaDeviceSynchronize();
}

// On failure *stream is not written, so Stream keeps its null handle and falls back to the default
// stream.
int streamCreate(StreamHandle* stream) {
    if (!stream) return cudaErrorInvalidValue;
    cudaStream_t created = nullptr;
    const cudaError_t status = cudaStreamCreate(&created);
    if (status == cudaSuccess) *stream = created;
    return status;
}

int streamDestroy(StreamHandle stream) {
    return cudaStreamDestroy(static_cast<cudaStream_t>(stream));
}

// Blocks the host until all work queued on this stream has finished, and returns the first error
// that work reported.
int streamSynchronize(StreamHandle stream) {
    return cudaStreamSynchronize(static_cast<cudaStream_t>(stream));
}

} // namespace cudalib::device
