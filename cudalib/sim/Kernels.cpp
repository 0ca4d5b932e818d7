// Kernel launches on the simulated device: the configuration is validated as
// the CUDA runtime does, the arrays are traced to their allocations, and then
// the shared kernel body runs for every thread of the grid, blocks in order and
// threads in order within a block. A refused launch runs nothing and leaves its
// status as the thread's last error: 9 for the configuration, 700 (an illegal
// address) for arrays that are not device memory or too short.
#include "cudalib/sim/Check.h"
#include "cudalib/sim/SimState.h"

#include "cudalib/DeviceApi.h"
#include "cudalib/Kernel.h"
#include "pc/cuda/device_kernels.h"
#include "pc/cuda/kernels.h"

#include "data/ScalarTypes.h"
#include <climits>
#include <cstdint>

namespace cudalib::device {

namespace {

using sim::Library;
using sim::detail::Check;

// Each launch passes three gates in order before running: injection, device count and grid shape
// in admitted, then a Check of every array against its allocation, then runGrid calling the kernel
// body once per thread coordinate. The checks come before any kernel code runs, so a rejected
// launch writes no output. Array lengths are computed in 64 bits before they reach Check, and
// lengths that depend on device data are read only after the arrays holding that data have passed
// their own checks.
constexpr std::uint64_t kMaxThreadsPerBlock = 1024;
constexpr unsigned kMaxBlockXY = 1024;
constexpr unsigned kMaxBlockZ = 64;
// The same grid limits getDeviceProperties reports as maxGridSize.
constexpr unsigned kMaxGridX = 2147483647u;
constexpr unsigned kMaxGridYZ = 65535;

bool validConfiguration(Dim3 grid, Dim3 threads) {
    // Computed in 64 bits, so 1024 * 1024 * 64 cannot wrap around. Example: threads {32, 32, 2}
    // stays within each per-dimension limit, but its 2048 threads per block exceed 1024 and are
    // refused.
    const std::uint64_t perBlock = std::uint64_t{threads.x} * threads.y * threads.z;
    return grid.x >= 1 && grid.y >= 1 && grid.z >= 1 && grid.x <= kMaxGridX && grid.y <= kMaxGridYZ &&
           grid.z <= kMaxGridYZ && threads.x >= 1 && threads.y >= 1 && threads.z >= 1 &&
           threads.x <= kMaxBlockXY && threads.y <= kMaxBlockXY && threads.z <= kMaxBlockZ &&
           perBlock <= kMaxThreadsPerBlock;
}

// Injection, the device and the configuration; false (with the last error set)
// when the kernel must not run.
bool admitted(const char* call, Dim3 grid, Dim3 threads) {
    int status = sim::detail::injectedStatus(Library::Runtime, call);
    // An injected status takes precedence; the device count and the shape are only checked when no
    // failure was injected.
    if (status == Success && sim::detail::deviceCount() == 0) status = ErrorNoDevice;
    if (status == Success && !validConfiguration(grid, threads)) status = ErrorInvalidConfiguration;
    sim::detail::runtimeResult(status);
    return status == Success;
}

// Runs serially: blocks vary x fastest, then y, then z, and every thread of a block runs before
// the next block starts. Example: grid {2,1,1} with threads {2,1,1} visits (block 0, thread 0),
// (0,1), (1,0), (1,1). Only blockIdx and threadIdx change between calls.
template <typename Body> void runGrid(Dim3 grid, Dim3 threads, Body body) {
    ThreadCoords c;
    c.gridDim = grid;
    c.blockDim = threads;
    for (unsigned bz = 0; bz < grid.z; ++bz)
        for (unsigned by = 0; by < grid.y; ++by)
            for (unsigned bx = 0; bx < grid.x; ++bx)
                for (unsigned tz = 0; tz < threads.z; ++tz)
                    for (unsigned ty = 0; ty < threads.y; ++ty)
                        for (unsigned tx = 0; tx < threads.x; ++tx) {
                            c.blockIdx = Dim3{bx, by, bz};
                            c.threadIdx = Dim3{tx, ty, tz};
                            body(c);
                        }
}

// True when the launch must stop; it also leaves 700 as the thread's last error.
bool illegalAddress(const Check& check) {
    if (check) return false;
    sim::detail::runtimeResult(ErrorIllegalAddress);
    return true;
}

std::int64_t elementCount(std::uint64_t n) {
    // Counts past INT64_MAX saturate instead of turning negative. Example: n = 2^63 becomes
    // INT64_MAX, which no allocation can hold, so the check fails.
    return n > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(n);
}

} // namespace

template <typename T> void launchFill(Dim3 grid, Dim3 threads, T* array, T value, std::uint64_t n) {
    if (!admitted("launchFill", grid, threads)) return;
    if (illegalAddress(Check("launchFill").device("array", array, elementCount(n)))) return;
    runGrid(grid, threads, [&](const ThreadCoords& c) { fillKernel(c, array, value, n); });
}

template <typename T>
void launchDiagonalProduct(Dim3 grid, Dim3 threads, int m, bool conjugate, T alpha, const T* d, const T* x,
                           T beta, T* y) {
    if (!admitted("launchDiagonalProduct", grid, threads)) return;
    Check check("launchDiagonalProduct");
    check.that(m >= 0, "m is negative").device("d", d, m).device("x", x, m).device("y", y, m);
    if (illegalAddress(check)) return;
    runGrid(grid, threads,
            [&](const ThreadCoords& c) { diagonalProductKernel(c, m, conjugate, alpha, d, x, beta, y); });
}

template <typename T>
void launchJacobi(Dim3 grid, Dim3 threads, int m, int nnz, int base, const T* values, const int* rowPtr,
                  const int* colInd, T* outValues, int* outRowPtr, int* outColInd) {
    if (!admitted("launchJacobi", grid, threads)) return;
    Check check("launchJacobi");
    // Row pointers need m + 1 entries, computed in 64 bits so that m = INT_MAX does not overflow.
    // The outputs get one value and one column per row.
    check.that(m >= 0 && nnz >= 0, "a size is negative")
        .device("values", values, nnz)
        .device("rowPtr", rowPtr, std::int64_t{m} + 1)
        .device("colInd", colInd, nnz)
        .device("outValues", outValues, m)
        .device("outRowPtr", outRowPtr, std::int64_t{m} + 1)
        .device("outColInd", outColInd, m)
        .rowPointers(rowPtr, m, base, nnz);
    if (illegalAddress(check)) return;
    runGrid(grid, threads, [&](const ThreadCoords& c) {
        pc::cuda::kernels::generateJacobiCsr(c, m, nnz, base, values, rowPtr, colInd, outValues, outRowPtr,
                                             outColInd);
    });
}

template <typename T>
void launchExtractBlockJacobi(Dim3 grid, Dim3 threads, int bs, int m, int base, const T* values,
                              const int* colInd, const int* rowPtr, T* outValues, int* outColInd,
                              int* outRowPtr) {
    if (!admitted("launchExtractBlockJacobi", grid, threads)) return;
    Check check("launchExtractBlockJacobi");
    check.that(bs >= 1 && m >= 0, "the block size is below 1 or m is negative")
        .device("rowPtr", rowPtr, std::int64_t{m} + 1)
        .rowPointers(rowPtr, m, base, INT_MAX);
    // The entries the rows span, known once the row pointers are.
    const std::int64_t entries = check ? std::int64_t{rowPtr[m]} - base : 0;
    const std::int64_t blockEntries = check ? pc::cuda::kernels::blockJacobiEntries(bs, m) : 0;
    check.device("values", values, entries)
        .device("colInd", colInd, entries)
        .that(blockEntries + base <= INT_MAX,
              "the block-diagonal matrix has more entries than an int indexes")
        .device("outValues", outValues, blockEntries)
        .device("outColInd", outColInd, blockEntries)
        .device("outRowPtr", outRowPtr, std::int64_t{m} + 1);
    if (illegalAddress(check)) return;
    runGrid(grid, threads, [&](const ThreadCoords& c) {
        pc::cuda::kernels::extractBlockJacobi(c, bs, m, base, values, colInd, rowPtr, outValues, outColInd,
                                              outRowPtr);
    });
}

template <typename T>
void launchInvertDiagonalBlocks(Dim3 grid, Dim3 threads, int bs, int nblocks, int m, int base, T* outValues,
                                const int* outRowPtr, const int* outColInd, T* work) {
    if (!admitted("launchInvertDiagonalBlocks", grid, threads)) return;
    Check check("launchInvertDiagonalBlocks");
    check.that(bs >= 1 && m >= 0 && nblocks >= 0, "the block size is below 1 or a size is negative");
    // Blocks past the last row would start outside the matrix.
    check.that(!check || std::int64_t{nblocks} * bs < std::int64_t{m} + bs, "more blocks than the rows hold");
    const std::int64_t blockEntries = check ? pc::cuda::kernels::blockJacobiEntries(bs, m) : 0;
    check.device("outValues", outValues, blockEntries)
        .device("outRowPtr", outRowPtr, std::int64_t{m} + 1)
        .device("outColInd", outColInd, blockEntries)
        .device("work", work, std::int64_t{nblocks} * bs);
    if (illegalAddress(check)) return;
    runGrid(grid, threads, [&](const ThreadCoords& c) {
        pc::cuda::kernels::invertDiagonalBlocks(c, bs, nblocks, m, base, outValues, outRowPtr, outColInd,
                                                work);
    });
}

// Instantiates every launch for each scalar type, and launchFill for int as well.
#define VEXA_SIM_FILL(T) template void launchFill<T>(Dim3, Dim3, T*, T, std::uint64_t);
#define VEXA_SIM_KERNELS(T)                                                                                  \
    VEXA_SIM_FILL(T)                                                                                         \
    template void launchDiagonalProduct<T>(Dim3, Dim3, int, bool, T, const T*, const T*, T, T*);             \
    template void launchJacobi<T>(Dim3, Dim3, int, int, int, const T*, const int*, const int*, T*, int*,     \
                                  int*);                                                                     \
    template void launchExtractBlockJacobi<T>(Dim3, Dim3, int, int, int, const T*, const int*, const int*,   \
                                              T*, int*, int*);                                               \
    template void launchInvertDiagonalBlocks<T>(Dim3, Dim3, int, int, int, int, T*, const int*, const int*,  \
                                                T*);
VEXA_FOR_EACH_SCALAR(VEXA_SIM_KERNELS)
VEXA_SIM_FILL(int)
#undef VEXA_SIM_KERNELS
#undef VEXA_SIM_FILL

} // namespace cudalib::device
