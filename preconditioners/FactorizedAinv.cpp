/*
 * Builds the upper triangular factor G of the factorized approximate inverse on the host, from the
 * platform's host copy of A. The sparsity of G is taken from a power of A's upper pattern, and G
 * is then optionally thinned by the drop tolerance.
 */
#include "preconditioners/FactorizedAinv.h"

#include "data/HostCsrMatrix.h"
#include "data/ScalarTypes.h"
#include "pc/factorized_spai.h"
#include "pc/power_pattern.h"
#include "preconditioners/DropTolerance.h"
#include "preconditioners/KernelDispatch.h"

namespace Iterative {

template <typename T>
std::shared_ptr<Matrix<T>> FactorizedAinv::setUp(const Platform& platform, const Matrix<T>& matrix,
                                                 const vexaSparseFainvOptions& options) {
    requireEntries(matrix, "factorized ainv preconditioner");
    const std::shared_ptr<const HostCsrMatrix<T>> H = platform.hostCsr(matrix);
    const HostCsrMatrix<T>& A = *H;
    // Only zero-based host data are handled, since the pattern and kernel get index base 0.
    if (A.index() != IndexType::ZeroBased) NotImplementedException::raise("factorized spai preconditioning");
    // options.pattern selects the power of A's pattern; a larger power gives G more entries.
    const pc::host::CsrPattern P = pc::host::GetUpperPowerPattern(pc::host::PatternPower(options.pattern),
                                                                  A.n(), A.nnz(), A.rowPtr(), A.colInd());
    // G takes the pattern's index arrays, and factorized_spai fills its values in place.
    auto G = std::make_shared<HostCsrMatrixSharedRef<T>>(A.m(), A.n(), P.nnz(), P.rowPtr, P.colInd,
                                                         IndexType::ZeroBased);
    pc::host::factorized_spai(A.n(), A.nnz(), 0, A.val(), A.rowPtr(), A.colInd(), G->val(), G->rowPtr(),
                              G->colInd());
    // A tolerance of zero or below keeps G as built; otherwise A's entry count goes to the
    // thinning.
    if (options.dropTolerance > 0) return platform.adopt(dropBelow<T>(*G, options.dropTolerance, A.nnz()));
    return platform.adopt(std::shared_ptr<HostCsrMatrix<T>>(std::move(G)));
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<Matrix<T>> FactorizedAinv::setUp(const Platform&, const Matrix<T>&,             \
                                                              const vexaSparseFainvOptions&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
