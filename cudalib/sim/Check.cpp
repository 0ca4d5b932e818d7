/*
 * Implements the chained argument checks: each one returns the same object, does nothing once an
 * earlier check has failed, and on failure marks the object failed and records one violation
 * prefixed with the call's name. Device checks ask the simulator how many bytes of a live
 * allocation lie from a pointer onward. Host checks reject null and any range touching device
 * memory. The row checks read the CSR arrays themselves, so those arrays must have passed device()
 * first.
 */
#include "cudalib/sim/Check.h"

#include "cudalib/sim/SimState.h"

#include <cstdint>
#include <limits>
#include <sstream>

namespace cudalib::sim::detail {

namespace {

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

} // namespace

// A non-positive count needs no bytes. A product that overflows saturates to the largest size_t
// instead of wrapping, so it still exceeds every extent; for example, 2^62 elements of 8 bytes.
std::size_t Check::byteCount(std::int64_t count, std::size_t size) {
    if (count <= 0) return 0;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(count), size, &bytes))
        return std::numeric_limits<std::size_t>::max();
    return bytes;
}

void Check::fail(const std::string& text) {
    ok_ = false;
    recordViolation(std::string(call_) + ": " + text);
}

Check& Check::device(const char* what, const void* p, std::int64_t count, std::size_t size) {
    // A zero count returns before p is inspected, so a null pointer with no elements passes.
    if (!ok_ || count == 0) return *this;
    std::ostringstream text;
    if (count < 0) {
        text << what << " has a negative element count (" << count << ")";
        fail(text.str());
        return *this;
    }
    const std::size_t bytes = byteCount(count, size);
    // The extent is 0 when p lies in no device allocation; otherwise it is the bytes from p to
    // that allocation's end.
    const std::size_t extent = deviceExtent(p);
    if (extent == 0) {
        text << what << " (" << p << ") is not device memory";
        fail(text.str());
    } else if (bytes > extent) {
        text << what << " (" << p << ") needs " << count << " elements of " << size
             << " bytes but its allocation has " << extent << " bytes from there";
        fail(text.str());
    }
    return *this;
}

Check& Check::host(const char* what, const void* p, std::size_t bytes) {
    if (!ok_) return *this;
    std::ostringstream text;
    if (p == nullptr) {
        text << what << " is null";
        fail(text.str());
    } else if (touchesDevice(p, bytes)) {
        text << what << " (" << p << ") is device memory where host memory belongs";
        fail(text.str());
    }
    return *this;
}

Check& Check::disjointBytes(const char* a, const void* pa, std::size_t bytesA, const char* b, const void* pb,
                            std::size_t bytesB) {
    if (!ok_ || bytesA == 0 || bytesB == 0) return *this;
    const std::uintptr_t a0 = address(pa);
    const std::uintptr_t b0 = address(pb);
    // The half-open ranges overlap exactly when each starts before the other ends. For example, 8
    // bytes at 100 and a range at 108 do not overlap, since 108 < 108 is false.
    if (a0 < b0 + bytesB && b0 < a0 + bytesA) {
        std::ostringstream text;
        text << a << " (" << pa << ") and " << b << " (" << pb << ") overlap";
        fail(text.str());
    }
    return *this;
}

Check& Check::that(bool condition, const char* text) {
    if (ok_ && !condition) fail(text);
    return *this;
}

Check& Check::rowPointers(const int* rowPtr, int m, int base, std::int64_t limit) {
    if (!ok_ || m < 0) return *this;
    // Starting at 0 makes the first offset non-negative. With base 1, rowPtr[0] = 0 gives offset
    // -1 and fails. The loop reads m + 1 entries.
    std::int64_t previous = 0;
    for (int i = 0; i <= m; ++i) {
        const std::int64_t offset = static_cast<std::int64_t>(rowPtr[i]) - base;
        if (offset < previous || offset > limit) {
            std::ostringstream text;
            text << "row pointer " << i << " (" << rowPtr[i] << ") is outside [" << previous + base << ", "
                 << limit + base << "]";
            fail(text.str());
            return *this;
        }
        previous = offset;
    }
    return *this;
}

Check& Check::columns(const int* colInd, const int* rowPtr, int m, int base, int n) {
    if (!ok_ || m <= 0) return *this;
    const std::int64_t end = static_cast<std::int64_t>(rowPtr[m]) - base;
    // Reads colInd at every offset from the first row pointer to the last, as the row pointers
    // give them.
    for (std::int64_t p = static_cast<std::int64_t>(rowPtr[0]) - base; p < end; ++p) {
        const std::int64_t j = static_cast<std::int64_t>(colInd[p]) - base;
        if (j < 0 || j >= n) {
            std::ostringstream text;
            text << "column index " << colInd[p] << " of entry " << p << " is outside [" << base << ", "
                 << static_cast<std::int64_t>(n) + base << ")";
            fail(text.str());
            return *this;
        }
    }
    return *this;
}

Check& Check::sortedRows(const int* colInd, const int* rowPtr, int m, int base) {
    if (!ok_) return *this;
    // Each entry is compared with the one before it in the same row, so rows of zero or one
    // entries are never examined. A repeated column, such as 2 then 2, fails too.
    for (int i = 0; i < m; ++i)
        for (std::int64_t p = static_cast<std::int64_t>(rowPtr[i]) - base + 1; p < rowPtr[i + 1] - base; ++p)
            if (colInd[p] <= colInd[p - 1]) {
                std::ostringstream text;
                text << "row " << i << " is not ordered by column without repeats";
                fail(text.str());
                return *this;
            }
    return *this;
}

} // namespace cudalib::sim::detail
