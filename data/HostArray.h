// Host storage. HostArray, for the work arrays of the kernels, is a std::vector
// that zero-fills real scalars and indices but leaves complex scalars
// uninitialised, like their default construction: complex work arrays are always
// written (fill, copy or a product) before they are read, and zeroing them would
// cost one more pass. HostBuffer, below, holds the elements of the vectors and
// matrices with the same rule.
#pragma once

#include "data/Complex.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Iterative {

// Allocator whose one-argument construct default-initialises.
template <typename T> struct DefaultInitAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = DefaultInitAllocator<U>; };
    DefaultInitAllocator() = default;
    template <typename U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using HostArray =
    std::vector<T, std::conditional_t<vexa::isComplex<T>, DefaultInitAllocator<T>, std::allocator<T>>>;

// The host arrays of the vectors and matrices together may not outgrow the
// machine's physical memory: a request beyond it is refused before anything is
// allocated, so that an impossible size (a matrix-free system of INT_MAX unknowns)
// is reported as out of memory instead of being met by the system's out-of-memory
// killer once the pages are touched.
bool reserveHostBytes(std::size_t bytes) noexcept;
void releaseHostBytes(std::size_t bytes) noexcept;
// Replaces the limit (physical memory by default) and returns the previous one.
std::size_t setHostMemoryLimit(std::size_t bytes) noexcept;

// A fixed number of elements, zero-filled for real T and uninitialised for complex
// T, counted against the limit above. Large blocks come from the system as fresh
// pages, which calloc hands out as zeros without touching them: memory is committed
// only where the solve writes.
template <typename T> class HostBuffer {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    HostBuffer() = default;
    explicit HostBuffer(std::size_t count) {
        if (count == 0) return;
        if (count > SIZE_MAX / sizeof(T) || !reserveHostBytes(count * sizeof(T))) throw std::bad_alloc();
        void* p = vexa::isComplex<T> ? std::malloc(count * sizeof(T)) : std::calloc(count, sizeof(T));
        if (p == nullptr) {
            releaseHostBytes(count * sizeof(T));
            throw std::bad_alloc();
        }
        data_ = static_cast<T*>(p);
        size_ = count;
    }
    HostBuffer(HostBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    HostBuffer& operator=(HostBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~HostBuffer() { release(); }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    void release() noexcept {
        if (data_ == nullptr) return;
        std::free(data_);
        releaseHostBytes(size_ * sizeof(T));
        data_ = nullptr;
        size_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// Number of elements of an array of `groups` groups of `size` elements. Every
// size in the library is a 32-bit int, and so is every element count: a negative
// factor or a product beyond int is reported as out of memory, never wrapped
// into a small allocation.
inline std::size_t hostArrayCount(std::int64_t groups, std::int64_t size = 1) {
    // Both factors come from ints, so the product cannot overflow 64 bits.
    if (groups < 0 || size < 0 || groups * size > INT_MAX) throw std::bad_alloc();
    return static_cast<std::size_t>(groups * size);
}

} // namespace Iterative
