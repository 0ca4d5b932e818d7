#include "convert/CudaConversionStatus.h"
#include "convert/CudaConvert.h"

#include "cudalib/CudaBuffer.h"
#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"

#include "data/ScalarTypes.h"
#include <cstdint>
#include <new>

namespace Iterative {

namespace device = cudalib::device;
using cudalib::CudaErrorChecker;

namespace {

int readInt(const int* deviceAddress) {
    int v = 0;
    CudaErrorChecker::check(device::memcpy(&v, deviceAddress, sizeof(int), device::CopyKind::DeviceToHost));
    return v;
}

// Sorted keys lie in [base, base + n) when their two ends do.
bool sortedWithin(const int* sorted, int nnz, int base, int n) {
    return nnz == 0 || (readInt(sorted) >= base && readInt(sorted + nnz - 1) < base + n);
}

} // namespace

// Entries are ordered by row, then by column, entries at the same position
// keeping their input order: a stable sort by column, then a stable sort by row,
// carrying the permutation p along; the row pointers count the sorted rows.
// Indices outside the matrix are refused (status 3): the device would otherwise
// read and write outside the caller's arrays in later products.
template <typename T>
vexaSparseStatus cudaDeviceCoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                   const T* cooValues, int* csrColInd, int* csrRowPtr, T* csrValues,
                                   int cooBase, int csrBase) {
    if (!cudaConversionArgumentsValid(n, nnz, cooColInd, cooRowInd, cooValues, csrColInd, csrRowPtr,
                                      csrValues, cooBase, csrBase))
        return vexaSparseArgumentError;
    return conversionStatus([&] {
        CudaErrorChecker check;
        cudalib::CudaBuffer<int> keys(static_cast<std::size_t>(nnz));
        cudalib::CudaBuffer<std::int64_t> p(static_cast<std::size_t>(nnz));
        if (nnz > 0) {
            check = device::sequence(p.get(), nnz);
            check = device::memcpy(csrColInd, cooColInd, sizeof(int) * nnz, device::CopyKind::DeviceToDevice);
            check = device::stableSortByKey(csrColInd, p.get(), nnz);
            if (!sortedWithin(csrColInd, nnz, cooBase, n)) throw OutsideMatrix();
            check = device::gather(p.get(), nnz, cooRowInd, keys.get());
            check = device::stableSortByKey(keys.get(), p.get(), nnz);
            if (!sortedWithin(keys.get(), nnz, cooBase, n)) throw OutsideMatrix();
            check = device::gather(p.get(), nnz, cooColInd, csrColInd);
        }
        const int zero = 0;
        check = device::memcpy(csrRowPtr, &zero, sizeof(int), device::CopyKind::HostToDevice);
        if (n > 0) check = device::upperBoundSequence(keys.get(), nnz, cooBase, n, csrRowPtr + 1);
        if (nnz > 0 && csrBase != cooBase) check = device::addConstant(csrColInd, nnz, csrBase - cooBase);
        if (csrBase == 1) check = device::addConstant(csrRowPtr, n + 1, 1);
        if (nnz > 0) check = device::gather(p.get(), nnz, cooValues, csrValues);
    });
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template vexaSparseStatus cudaDeviceCoo2csr(int, int, const int*, const int*, const T*, int*, int*, T*,  \
                                                int, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
