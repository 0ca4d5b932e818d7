// Host storage of the vectors and matrices: a std::vector that zero-fills real
// scalars and indices but leaves complex scalars uninitialised, like their
// default construction. Complex work arrays are always written (fill, copy or a
// product) before they are read, and zeroing them would cost one more pass.
#pragma once

#include "data/Complex.h"

#include <cstddef>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Iterative {

// Allocator whose one-argument construct default-initialises.
template <typename T> struct DefaultInitAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = DefaultInitAllocator<U>;
    };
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
using HostArray = std::vector<T, std::conditional_t<vexa::isComplex<T>, DefaultInitAllocator<T>, std::allocator<T>>>;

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
