/*
 * Builds a sparse approximate inverse on the host. The platform's matrix is copied to CSR, and a
 * sparsity pattern is taken from a power of A's pattern. spai then fills M's values in that
 * pattern, and the result, optionally thinned by dropBelow, is handed to the platform through
 * adopt.
 */
#include "preconditioners/Ainv.h"

#include "data/HostCsrMatrix.h"
#include "data/ScalarTypes.h"
#include "pc/power_pattern.h"
#include "pc/spai.h"
#include "preconditioners/DropTolerance.h"
#include "preconditioners/KernelDispatch.h"

namespace Iterative {

template <typename T>
std::shared_ptr<Matrix<T>> Ainv::setUp(const Platform& platform, const Matrix<T>& matrix,
                                       const vexaSparseAinvOptions& options) {
    requireEntries(matrix, "ainv preconditioner");
    const std::shared_ptr<const HostCsrMatrix<T>> H = platform.hostCsr(matrix);
    const HostCsrMatrix<T>& A = *H;
    // Only zero-based CSR is handled, and a one-based matrix raises NotImplemented.
    if (A.index() != IndexType::ZeroBased) NotImplementedException::raise("spai preconditioning");
    const pc::host::CsrPattern P = pc::host::GetPowerPattern(pc::host::PatternPower(options.pattern), A.n(),
                                                             A.nnz(), A.rowPtr(), A.colInd());
    // M takes P's row pointers and column indices, with room for P.nnz() values that spai fills.
    auto M = std::make_shared<HostCsrMatrixSharedRef<T>>(A.m(), A.n(), P.nnz(), P.rowPtr, P.colInd,
                                                         IndexType::ZeroBased);
    pc::host::spai(A.m(), A.n(), A.nnz(), 0, A.val(), A.rowPtr(), A.colInd(), M->val(), M->rowPtr(),
                   M->colInd());
    // A tolerance of zero or less keeps M's full pattern.
    if (options.dropTolerance > 0) return platform.adopt(dropBelow<T>(*M, options.dropTolerance, A.nnz()));
    return platform.adopt(std::shared_ptr<HostCsrMatrix<T>>(std::move(M)));
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<Matrix<T>> Ainv::setUp(const Platform&, const Matrix<T>&,                       \
                                                    const vexaSparseAinvOptions&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
