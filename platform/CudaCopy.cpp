/*
 * Copies a CSR matrix's value, column and row-pointer arrays host to device, device to host or
 * device to device. One helper serves all three directions, which differ only in the copy kind. It
 * first requires both matrices to have equal row, column and entry counts.
 */
#include "cudalib/ErrorCheckers.h"
#include "data/ScalarTypes.h"
#include "platform/CudaCsrMatrix.h"

namespace Iterative {

namespace {

using cudalib::device::CopyKind;

template <typename T, typename S, typename D>
void copyArrays(const S& source, D& destination, CopyKind kind) {
    // Sizes come from the destination, which the check below makes equal to the source. A 3 x 3
    // matrix with 5 entries copies 5 values, 5 columns and 4 row pointers.
    const std::size_t nnz = static_cast<std::size_t>(destination.nnz());
    const std::size_t rows = static_cast<std::size_t>(destination.m()) + 1;
    if (source.m() != destination.m() || source.n() != destination.n() || source.nnz() != destination.nnz())
        throw std::invalid_argument("copy: the destination matrix has other sizes than the source");
    // Each memcpy status is handed to this checker.
    cudalib::CudaErrorChecker check;
    // With no entries the value and column copies are skipped, but the m + 1 row pointers are
    // always copied.
    if (nnz > 0) {
        check = cudalib::device::memcpy(destination.val(), source.val(), nnz * sizeof(T), kind);
        check = cudalib::device::memcpy(destination.colInd(), source.colInd(), nnz * sizeof(int), kind);
    }
    check = cudalib::device::memcpy(destination.rowPtr(), source.rowPtr(), rows * sizeof(int), kind);
}

} // namespace

template <typename T> void copy(const HostCsrMatrix<T>& source, CudaCsrMatrix<T>& destination) {
    copyArrays<T>(source, destination, CopyKind::HostToDevice);
}

template <typename T> void copy(const CudaCsrMatrix<T>& source, HostCsrMatrix<T>& destination) {
    copyArrays<T>(source, destination, CopyKind::DeviceToHost);
}

template <typename T> void copy(const CudaCsrMatrix<T>& source, CudaCsrMatrix<T>& destination) {
    copyArrays<T>(source, destination, CopyKind::DeviceToDevice);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void copy(const HostCsrMatrix<T>&, CudaCsrMatrix<T>&);                                          \
    template void copy(const CudaCsrMatrix<T>&, HostCsrMatrix<T>&);                                          \
    template void copy(const CudaCsrMatrix<T>&, CudaCsrMatrix<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
