/*
 * Keeps one process-wide count of the host bytes that buffers hold, checked against a limit that
 * starts at the machine's physical memory. reserveHostBytes adds to the count only if the total
 * stays within the limit, releaseHostBytes subtracts, and setHostMemoryLimit swaps the limit.
 */
#include "data/HostArray.h"

#include <atomic>
#include <unistd.h>

namespace Iterative {

namespace {

std::size_t physicalMemory() noexcept {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // If sysconf cannot report either value, the limit becomes SIZE_MAX, which in effect means no
    // limit.
    if (pages <= 0 || pageSize <= 0) return SIZE_MAX;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

// Function-local, so that arrays made during static initialisation find them ready.
std::atomic<std::size_t>& limit() noexcept {
    static std::atomic<std::size_t> bytes{physicalMemory()};
    return bytes;
}

std::atomic<std::size_t>& held() noexcept {
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

} // namespace

bool reserveHostBytes(std::size_t bytes) noexcept {
    const std::size_t cap = limit().load(std::memory_order_relaxed);
    std::size_t current = held().load(std::memory_order_relaxed);
    do {
        // Written as bytes > cap - current so that the sum cannot overflow; current > cap happens
        // after the limit is lowered below what is already held. A failed exchange reloads current
        // and tests again.
        if (current > cap || bytes > cap - current) return false;
    } while (!held().compare_exchange_weak(current, current + bytes, std::memory_order_relaxed));
    return true;
}

void releaseHostBytes(std::size_t bytes) noexcept {
    held().fetch_sub(bytes, std::memory_order_relaxed);
}

std::size_t setHostMemoryLimit(std::size_t bytes) noexcept {
    // Lowering the limit frees nothing; later reservations fail until enough bytes are released.
    return limit().exchange(bytes);
}

} // namespace Iterative
