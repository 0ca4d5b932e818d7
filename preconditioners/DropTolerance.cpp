/*
 * Thins an approximate inverse on the host by dropping its entries below a tolerance, keeping M's
 * shape.
 */
#include "preconditioners/DropTolerance.h"

#include "data/ScalarTypes.h"
#include "pc/drop_tolerance.h"

namespace Iterative {

template <typename T>
std::shared_ptr<HostCsrMatrix<T>> dropBelow(const HostCsrMatrix<T>& M, double tolerance, int nnzA) {
    // Index base 0 is passed, so M's arrays are read as zero-based.
    pc::host::CsrMatrix<T> D =
        pc::host::drop_tolerance(tolerance, M.n(), nnzA, 0, M.val(), M.rowPtr(), M.colInd());
    return std::make_shared<HostCsrMatrixSharedRef<T>>(M.m(), M.n(), D.nnz(), D.values, D.rowPtr, D.colInd,
                                                       IndexType::ZeroBased);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<HostCsrMatrix<T>> dropBelow(const HostCsrMatrix<T>&, double, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
