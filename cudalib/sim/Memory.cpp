// Device memory of the simulated device: every allocation is a separate block
// of host memory, 256-byte aligned, recorded with its size, so that a pointer
// can be traced to the one allocation it lies in. Fresh allocations are filled
// with 0xFF bytes (NaN for floating types, -1 for integers), so code that reads
// memory it never wrote sees nonsense, as it may on a real device.
#include "cudalib/sim/Check.h"
#include "cudalib/sim/SimState.h"

#include "cudalib/DeviceApi.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

namespace cudalib {

namespace {

using sim::Library;
using sim::detail::Check;
using sim::detail::runtimeResult;

constexpr std::align_val_t kAlignment{256};
// The device's memory (its reported totalGlobalMem): allocations beyond it fail
// as a full device would.
constexpr std::size_t kDeviceMemory = std::size_t{16} << 30;
// Larger allocations are left unfilled, so that a test of device exhaustion does
// not touch gigabytes of host memory.
constexpr std::size_t kPoisonLimit = std::size_t{256} << 20;

class AllocationRegistry {
public:
    // Null when the device is full or the host refuses the memory.
    void* allocate(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            if (bytes > kDeviceMemory - liveBytes_) return nullptr;
            liveBytes_ += bytes;
        }
        void* p = ::operator new(bytes, kAlignment, std::nothrow);
        std::lock_guard lock(mutex_);
        if (p == nullptr) {
            liveBytes_ -= bytes;
            return nullptr;
        }
        blocks_.emplace(address(p), bytes);
        return p;
    }

    bool release(void* p) {
        {
            std::lock_guard lock(mutex_);
            const auto it = blocks_.find(address(p));
            if (it == blocks_.end()) return false;
            liveBytes_ -= it->second;
            blocks_.erase(it);
        }
        ::operator delete(p, kAlignment);
        return true;
    }

    std::size_t extent(const void* p) const {
        const std::uintptr_t a = address(p);
        std::lock_guard lock(mutex_);
        auto it = blocks_.upper_bound(a);
        if (it == blocks_.begin()) return 0;
        --it;
        const std::uintptr_t end = it->first + it->second;
        return a < end ? end - a : 0;
    }

    bool touches(const void* p, std::size_t bytes) const {
        if (bytes == 0) return false;
        const std::uintptr_t a = address(p);
        std::lock_guard lock(mutex_);
        auto it = blocks_.upper_bound(a);
        if (it != blocks_.end() && it->first - a < bytes) return true;
        if (it == blocks_.begin()) return false;
        --it;
        return a < it->first + it->second;
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return blocks_.size();
    }

    std::size_t bytes() const {
        std::lock_guard lock(mutex_);
        return liveBytes_;
    }

private:
    static std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

    mutable std::mutex mutex_;
    std::map<std::uintptr_t, std::size_t> blocks_;
    std::size_t liveBytes_ = 0;
};

AllocationRegistry& registry() {
    static AllocationRegistry r;
    return r;
}

} // namespace

namespace sim {

namespace detail {

std::size_t deviceExtent(const void* p) {
    return registry().extent(p);
}
bool touchesDevice(const void* p, std::size_t bytes) {
    return registry().touches(p, bytes);
}
bool releaseAllocation(void* p) {
    return registry().release(p);
}

} // namespace detail

std::size_t liveAllocations() {
    return registry().count();
}
std::size_t liveBytes() {
    return registry().bytes();
}
bool isDevicePointer(const void* p) {
    return registry().extent(p) > 0;
}

} // namespace sim

namespace device {

int malloc(void** pointer, std::size_t bytes) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "malloc")) return runtimeResult(s);
    if (!Check("malloc").that(pointer != nullptr, "the result pointer is null"))
        return runtimeResult(ErrorInvalidValue);
    if (sim::detail::deviceCount() == 0) return runtimeResult(ErrorNoDevice);
    if (bytes == 0) {
        *pointer = nullptr;
        return Success;
    }
    void* p = registry().allocate(bytes);
    if (p == nullptr) return runtimeResult(ErrorMemoryAllocation);
    if (bytes <= kPoisonLimit) std::memset(p, 0xFF, bytes);
    *pointer = p;
    return Success;
}

int free(void* pointer) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "free")) return runtimeResult(s);
    if (pointer == nullptr) return Success;
    if (!Check("free").that(registry().release(pointer), "the pointer is not a live device allocation"))
        return runtimeResult(ErrorInvalidValue);
    return Success;
}

int memcpy(void* destination, const void* source, std::size_t bytes, CopyKind kind) {
    if (const int s = sim::detail::injectedStatus(Library::Runtime, "memcpy")) return runtimeResult(s);
    if (sim::detail::deviceCount() == 0) return runtimeResult(ErrorNoDevice);
    if (bytes == 0) return Success;
    const auto count = static_cast<std::int64_t>(bytes);
    Check check("memcpy");
    switch (kind) {
    case CopyKind::HostToDevice:
        check.host("source", source, bytes).device("destination", destination, count, 1);
        break;
    case CopyKind::DeviceToHost:
        check.device("source", source, count, 1).host("destination", destination, bytes);
        break;
    case CopyKind::DeviceToDevice:
        check.device("source", source, count, 1)
            .device("destination", destination, count, 1)
            .disjointBytes("source", source, bytes, "destination", destination, bytes);
        break;
    default:
        check.that(false, "the copy kind is none of host to device, device to host, device to device");
    }
    if (!check) return runtimeResult(ErrorInvalidValue);
    std::memcpy(destination, source, bytes);
    return Success;
}

} // namespace device
} // namespace cudalib
