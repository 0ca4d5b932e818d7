#include "preconditioners/Jacobi.h"

#include "data/HostCsrMatrix.h"
#include "data/ScalarTypes.h"
#include "pc/cuda/jacobi.h"
#include "pc/jacobi.h"
#include "preconditioners/KernelDispatch.h"

namespace Iterative {

template <typename T>
std::shared_ptr<Matrix<T>> Jacobi::setUp(const Platform& platform, const Matrix<T>& matrix,
                                         const vexaSparseJacobiOptions&) {
    requireEntries(matrix, "jacobi preconditioner");
    if (!onDevice(matrix.platform())) {
        // From the platform's host copy (A itself on the host; each rank's diagonal block
        // on the MPI platform, where D then acts on each rank's own rows).
        const std::shared_ptr<const HostCsrMatrix<T>> H = platform.hostCsr(matrix);
        auto D = std::make_shared<HostCsrMatrixAlloc<T>>(H->n(), H->n(), H->m(), H->index());
        pc::host::jacobi<T>(H->m(), H->n(), H->nnz(), H->index().toInt(), H->val(), H->rowPtr(), H->colInd(),
                            D->val(), D->rowPtr(), D->colInd());
        D->markDiagonal_();
        return platform.adopt(std::shared_ptr<HostCsrMatrix<T>>(std::move(D)));
    }
    const CsrMatrix<T>& A = csrOf(matrix, "jacobi preconditioner");
    auto D = makeCsr<T>(platform, A.n(), A.m(), A.index());
    runKernel(A, pc::host::jacobi<T>, pc::cuda::jacobi<T>, A.m(), A.n(), A.nnz(), A.index().toInt(), A.val(),
              A.rowPtr(), A.colInd(), D->val(), D->rowPtr(), D->colInd());
    // Exactly one entry per row, on the diagonal: the product need not read the indices.
    D->markDiagonal_();
    return D;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<Matrix<T>> Jacobi::setUp(const Platform&, const Matrix<T>&,                     \
                                                      const vexaSparseJacobiOptions&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
