// State shared by the parts of the simulated device: failure injection,
// violations, the device count, each thread's runtime state, the registry of
// device allocations and the registry of objects handed out as handles.
#pragma once

#include "cudalib/sim/SimulatedDevice.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace cudalib::sim::detail {

// The status a pending injected failure makes this call return, 0 when the call
// is to run.
int injectedStatus(Library library, std::string_view call);

// Counts a violation and keeps its text; the text starts with the call's name.
void recordViolation(std::string text);

int deviceCount();

// This thread's last runtime error and current device.
int& lastError();
int& currentDevice();
// A runtime call that fails leaves its status as the thread's last error, as
// the CUDA runtime does; returns the status.
int runtimeResult(int status);

// Bytes from p to the end of the live allocation holding p; 0 when p lies in
// none.
std::size_t deviceExtent(const void* p);
// True when some byte of [p, p + bytes) belongs to a live allocation.
bool touchesDevice(const void* p, std::size_t bytes);
// Frees a live allocation without consulting the failure injector: the
// simulation's own workspaces are released this way. False when p is unknown.
bool releaseAllocation(void* p);

// Something handed to the caller as an opaque handle: library handles, sparse
// matrices, plans, analyses, streams. The handle is the object's address.
class Object {
public:
    virtual ~Object() = default;
};

void* registerObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> findObject(const void* handle);
// Removes the object when it is live and `matches` accepts it.
std::shared_ptr<Object> takeObject(const void* handle, bool (*matches)(const Object&));
std::size_t objectCount();
// True when a live object satisfies the predicate.
bool anyObject(bool (*matches)(const Object&, const void* context), const void* context);

template <typename O> std::shared_ptr<O> find(const void* handle) {
    return std::dynamic_pointer_cast<O>(findObject(handle));
}

template <typename O> std::shared_ptr<O> take(const void* handle) {
    return std::static_pointer_cast<O>(
        takeObject(handle, [](const Object& o) { return dynamic_cast<const O*>(&o) != nullptr; }));
}

} // namespace cudalib::sim::detail
