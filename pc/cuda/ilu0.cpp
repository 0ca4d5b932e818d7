/*
 * Copies A's device arrays into the output arrays, has the device library factor the copies in
 * place, and, when it reports success, reads the pattern and the factor back to the host. There
 * the host kernel's pivot test turns a missing or unusable pivot into the host's preconditioner
 * error. A's own values stay untouched, so a bad pivot can be traced back either to a zero of A or
 * to one the elimination produced.
 */
#include "pc/cuda/ilu0.h"

#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"
#include "pc/cuda/device_kernels.h"
#include "pc/ilu0.h"
#include "pc/scalar.h"

#include "api/Exceptions.h"
#include "data/ScalarTypes.h"
#include <cstddef>
#include <vector>

namespace pc::cuda {

namespace {

namespace device = cudalib::device;

// An empty vector makes no copy, and each copy's status goes straight to the error checker.
template <typename T> void readBack(std::vector<T>& host, const T* deviceArray) {
    if (!host.empty())
        cudalib::CudaErrorChecker::check(device::memcpy(host.data(), deviceArray, host.size() * sizeof(T),
                                                        device::CopyKind::DeviceToHost));
}

// The factor's pivots, read back once: the library reports none of them. values
// are A's, for telling a zero of A's diagonal from one the elimination made.
template <typename T>
void checkPivots(int m, int nnz, int base, const T* values, const T* factor, const int* rowPtr,
                 const int* colInd) {
    std::vector<int> p(static_cast<std::size_t>(m) + 1), c(static_cast<std::size_t>(nnz));
    std::vector<T> f(static_cast<std::size_t>(nnz));
    readBack(p, rowPtr);
    readBack(c, colInd);
    readBack(f, factor);
    // A negative d after a failing row is taken as a row with no stored diagonal.
    int d = -1;
    const int row = pc::host::firstUnusablePivot(m, base, f.data(), p.data(), c.data(), &d);
    if (row < 0) return;
    if (d < 0) Iterative::PreconditionerException::raise("input matrix is missing a diagonal element");
    // Only the one entry of A at the pivot's position is read back, since the factor has
    // overwritten the copy and not A.
    std::vector<T> a(1);
    readBack(a, values + d);
    pc::host::raiseUnusablePivot(row, base, pc::host::isZero(a[0]));
}

} // namespace

template <typename T>
int ilu0(void* sparseHandle, int m, int, int nnz, int base, const T* values, const int* rowPtr,
         const int* colInd, T* outValues, int* outRowPtr, int* outColInd) {
    const auto entries = static_cast<std::size_t>(nnz);
    cudalib::CudaErrorChecker check;
    if (entries > 0) {
        check = device::memcpy(outValues, values, entries * sizeof(T), device::CopyKind::DeviceToDevice);
        check = device::memcpy(outColInd, colInd, entries * sizeof(int), device::CopyKind::DeviceToDevice);
    }
    check = device::memcpy(outRowPtr, rowPtr, (static_cast<std::size_t>(m) + 1) * sizeof(int),
                           device::CopyKind::DeviceToDevice);
    // The library works on the copies, so values still holds A for checkPivots.
    const int status = device::incompleteLu0<T>(sparseHandle, m, nnz, outValues, outRowPtr, outColInd, base);
    if (status == device::SparseSuccess) checkPivots(m, nnz, base, values, outValues, outRowPtr, outColInd);
    return status;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template int ilu0(void*, int, int, int, int, const T*, const int*, const int*, T*, int*, int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::cuda
