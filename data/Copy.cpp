/*
 * Copies one host CSR matrix into another of the same shape and index base, with one explicit
 * instantiation per scalar type.
 */
#include "data/Copy.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <stdexcept>

namespace Iterative {

template <typename T> void copy(const HostCsrMatrix<T>& source, HostCsrMatrix<T>& destination) {
    if (source.m() != destination.m() || source.n() != destination.n() || source.nnz() != destination.nnz() ||
        source.index() != destination.index())
        throw std::invalid_argument("matrix copy between matrices of different shapes");
    const int nnz = destination.nnz();
    std::copy_n(source.val(), nnz, destination.val());
    std::copy_n(source.colInd(), nnz, destination.colInd());
    // Row pointers number m + 1 (a 3-row matrix has 4), and adding std::size_t(1) does the sum in
    // std::size_t, not int.
    std::copy_n(source.rowPtr(), destination.m() + std::size_t(1), destination.rowPtr());
}

#define VEXA_INSTANTIATE(T) template void copy<T>(const HostCsrMatrix<T>&, HostCsrMatrix<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
