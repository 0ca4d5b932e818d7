// The argument checks of one device-layer call. The first check that fails
// records a violation naming the call; the checks after it are skipped, so a
// call counts one violation at most and reads no array a failed check has
// declared unsafe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cudalib::sim::detail {

class Check {
public:
    explicit Check(const char* call) : call_(call) {}

    // `count` elements of `size` bytes from p lie inside one live allocation.
    // Nothing is required of p when count is 0.
    Check& device(const char* what, const void* p, std::int64_t count, std::size_t size);
    template <typename T> Check& device(const char* what, const T* p, std::int64_t count) {
        return device(what, static_cast<const void*>(p), count, sizeof(T));
    }
    // Host memory of `bytes` bytes from p: not null and no byte of it in a
    // device allocation. A host scalar or result is one element of this.
    Check& host(const char* what, const void* p, std::size_t bytes);
    template <typename T> Check& hostValue(const char* what, const T* p) {
        return host(what, static_cast<const void*>(p), sizeof(T));
    }
    // The two byte ranges share no byte.
    Check& disjointBytes(const char* a, const void* pa, std::size_t bytesA, const char* b, const void* pb,
                         std::size_t bytesB);
    // The two arrays of countA and countB elements share no byte.
    template <typename A, typename B>
    Check& disjoint(const char* a, const A* pa, std::int64_t countA, const char* b, const B* pb,
                    std::int64_t countB) {
        return disjointBytes(a, pa, byteCount(countA, sizeof(A)), b, pb, byteCount(countB, sizeof(B)));
    }
    Check& that(bool condition, const char* text);

    // Row pointers of m rows whose offsets (rowPtr[i] - base) never decrease and
    // stay within [0, limit]. rowPtr must have passed device().
    Check& rowPointers(const int* rowPtr, int m, int base, std::int64_t limit);
    // Column indices of the entries the row pointers span lie in [base, base + n).
    Check& columns(const int* colInd, const int* rowPtr, int m, int base, int n);
    // Within each row the column indices increase strictly (cuSPARSE's incomplete
    // LU needs sorted rows without repeats).
    Check& sortedRows(const int* colInd, const int* rowPtr, int m, int base);

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }

private:
    static std::size_t byteCount(std::int64_t count, std::size_t size);
    void fail(const std::string& text);

    const char* call_;
    bool ok_ = true;
};

} // namespace cudalib::sim::detail
