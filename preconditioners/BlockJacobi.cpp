#include "preconditioners/BlockJacobi.h"

#include "data/HostCsrMatrix.h"
#include "data/ScalarTypes.h"
#include "pc/block_jacobi.h"
#include "pc/cuda/block_jacobi.h"
#include "preconditioners/KernelDispatch.h"

namespace Iterative {

// The last block, when m is not a multiple of the block size, stores only its
// own r columns per row, so the matrix holds fewer than blockSize*m entries.
template <typename T>
std::shared_ptr<Matrix<T>> BlockJacobi::setUp(const Platform& platform, const Matrix<T>& matrix,
                                              const vexaSparseBlockjacobiOptions& options) {
    const int bs = options.blockSize;
    requireEntries(matrix, "block jacobi preconditioner");
    if (!onDevice(matrix.platform())) {
        if (bs <= 0) ArgumentException::raise("precondOpts.blockSize > 0");
        // From the platform's host copy (A itself on the host; each rank's diagonal block
        // on the MPI platform, where the blocks then act on each rank's own rows).
        const std::shared_ptr<const HostCsrMatrix<T>> H = platform.hostCsr(matrix);
        auto B = std::make_shared<HostCsrMatrixAlloc<T>>(H->m(), H->m(),
                                                         pc::host::block_jacobi_nnz(bs, H->m()), H->index());
        pc::host::block_jacobi<T>(bs, H->m(), H->n(), H->nnz(), H->index().toInt(), H->val(), H->rowPtr(),
                                  H->colInd(), B->val(), B->rowPtr(), B->colInd());
        return platform.adopt(std::shared_ptr<HostCsrMatrix<T>>(std::move(B)));
    }
    const CsrMatrix<T>& A = csrOf(matrix, "block jacobi preconditioner");
    if (bs <= 0) ArgumentException::raise("precondOpts.blockSize > 0");
    auto B = makeCsr<T>(platform, A.m(), pc::host::block_jacobi_nnz(bs, A.m()), A.index());
    runKernel(A, pc::host::block_jacobi<T>, pc::cuda::block_jacobi<T>, bs, A.m(), A.n(), A.nnz(),
              A.index().toInt(), A.val(), A.rowPtr(), A.colInd(), B->val(), B->rowPtr(), B->colInd());
    return B;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<Matrix<T>> BlockJacobi::setUp(const Platform&, const Matrix<T>&,                \
                                                           const vexaSparseBlockjacobiOptions&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
