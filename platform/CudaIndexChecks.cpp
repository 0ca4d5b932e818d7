/*
 * Checks caller arrays that live in device memory by first copying them to the host. The CSR check
 * copies the pointers, the indices and, if given, the values, then runs the host check on the
 * copies. The COO and CSC checks copy only the values, then fetch just the indices needed to name
 * the first non-finite entry.
 */
#include "platform/CudaIndexChecks.h"

#include "api/Exceptions.h"
#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"
#include "data/ScalarTypes.h"
#include "platform/PlatformChecks.h"

#include <algorithm>
#include <vector>

namespace Iterative {

namespace device = cudalib::device;

namespace {

// host <- count elements of device memory.
template <typename T> std::vector<T> readDevice(const T* array, long long count) {
    // A zero or negative count gives an empty vector and no copy, so nnz = 0 never reads from a
    // possibly null array.
    std::vector<T> host(static_cast<std::size_t>(count > 0 ? count : 0));
    if (!host.empty())
        cudalib::CudaErrorChecker::check(
            device::memcpy(host.data(), array, host.size() * sizeof(T), device::CopyKind::DeviceToHost));
    return host;
}

// Copies exactly one element, used to fetch the row or column of a single bad entry.
template <typename T> T readDevice(const T* element) {
    return readDevice(element, 1)[0];
}

} // namespace

// The values are null, so no values are read and the float type argument has no effect.
std::string deviceCsrArraysFault(int n, int nnz, const int* pointers, const int* indices, int base) {
    return deviceCsrArraysFault<float>(n, nnz, pointers, indices, nullptr, base);
}

template <typename T>
std::string deviceCsrArraysFault(int n, int nnz, const int* pointers, const int* indices, const T* values,
                                 int base) {
    // Widened before adding 1, so n = INT_MAX does not overflow. This gives n + 1 pointers.
    const std::vector<int> p = readDevice(pointers, static_cast<long long>(n) + 1);
    const std::vector<int> c = readDevice(indices, nnz);
    // With no values, the host check receives null and skips the finiteness test.
    const std::vector<T> v = values ? readDevice(values, nnz) : std::vector<T>();
    return csrArraysFault(n, nnz, p.data(), c.data(), values ? v.data() : nullptr, base);
}

template <typename T>
void checkDeviceCooValues(int nnz, const int* rowInd, const int* colInd, const T* a, int base) {
    const std::vector<T> v = readDevice(a, nnz);
    // A negative k means every value is finite.
    const long long k = firstNonFinite(v.data(), nnz);
    if (k >= 0)
        DataFormatException::raise(nonFiniteValueFault(readDevice(rowInd + k), readDevice(colInd + k), base));
}

template <typename T>
void checkDeviceCscValues(int n, int nnz, const int* colPtr, const int* rowInd, const T* a, int base) {
    const std::vector<T> v = readDevice(a, nnz);
    const long long k = firstNonFinite(v.data(), nnz);
    if (k < 0) return;
    // The column whose entries hold position k: the last that starts at or before it.
    const std::vector<int> p = readDevice(colPtr, static_cast<long long>(n) + 1);
    // For example, with base 0, colPtr {0, 2, 5} and k = 3, upper_bound finds index 2 and column 1
    // results. Empty columns repeat a pointer, and upper_bound passes over them.
    const long long column = std::upper_bound(p.begin(), p.end(), k + base) - p.begin() - 1;
    DataFormatException::raise(nonFiniteValueFault(readDevice(rowInd + k), column + base, base));
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::string deviceCsrArraysFault(int, int, const int*, const int*, const T*, int);              \
    template void checkDeviceCooValues(int, const int*, const int*, const T*, int);                          \
    template void checkDeviceCscValues(int, int, const int*, const int*, const T*, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
