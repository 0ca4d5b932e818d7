// One owning device array, freed on the device that allocated it.
#pragma once

#include "cudalib/Device.h"
#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"

#include <cstddef>
#include <limits>
#include <new>

namespace cudalib {

template <typename T> class CudaBuffer {
public:
    // count elements, contents undefined; with a host pointer, count elements are
    // copied from it. A count of 0 holds no memory.
    explicit CudaBuffer(std::size_t count, const T* host = nullptr) : count_(count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        CudaErrorChecker check; // an earlier asynchronous failure surfaces here
        check = device::getDevice(&device_);
        void* p = nullptr;
        check = device::malloc(&p, count * sizeof(T));
        pointer_ = static_cast<T*>(p);
        if (host != nullptr && count > 0) {
            const int status =
                device::memcpy(pointer_, host, count * sizeof(T), device::CopyKind::HostToDevice);
            if (status != device::Success) {
                release();
                CudaErrorChecker::check(status);
            }
        }
    }
    ~CudaBuffer() { release(); }
    CudaBuffer(const CudaBuffer&) = delete;
    CudaBuffer& operator=(const CudaBuffer&) = delete;

    T* get() const { return pointer_; }
    std::size_t size() const { return count_; }

private:
    void release() noexcept {
        if (pointer_ == nullptr) return;
        releaseOn(device_, [this] { device::free(pointer_); });
        pointer_ = nullptr;
    }

    int device_ = 0;
    T* pointer_ = nullptr;
    std::size_t count_;
};

} // namespace cudalib
