// The preconditioner factories of the host CSR matrix: each allocates the
// preconditioner's matrix on the host and hands the arrays to its kernel in pc/.
#include "data/HostCsrMatrix.h"

#include "data/Copy.h"
#include "data/HostIlu0Factor.h"
#include "pc/block_jacobi.h"
#include "pc/drop_tolerance.h"
#include "pc/factorized_spai.h"
#include "pc/ilu0.h"
#include "pc/jacobi.h"
#include "pc/power_pattern.h"
#include "pc/spai.h"

namespace Iterative {

namespace {

// The thinned matrix over the arrays of the drop-tolerance result.
template <typename T>
std::shared_ptr<Matrix<T>> dropped(const HostCsrMatrix<T>& M, double tolerance, int nnz) {
    // The index base is fixed at 0 because both callers reject any other base before they get
    // here; the entry count passed is whatever the caller gives, and both pass the source matrix's
    // nnz.
    pc::host::CsrMatrix<T> D =
        pc::host::drop_tolerance(tolerance, M.n(), nnz, 0, M.val(), M.rowPtr(), M.colInd());
    // The thinned result keeps M's m x n shape but takes its entry count and all three arrays from
    // D.
    return std::make_shared<HostCsrMatrixSharedRef<T>>(M.m(), M.n(), D.nnz(), D.values, D.rowPtr, D.colInd,
                                                       IndexType::ZeroBased);
}

} // namespace

// The options are not read. The result takes the source matrix's index base, so the jacobi kernel
// gets that base as an int.
template <typename T>
std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeJacobi_(const vexaSparseJacobiOptions&) const {
    const IndexType index = this->index();
    // The matrix reserves n() entries, which for a square matrix is one per row.
    auto D = std::make_shared<HostCsrMatrixAlloc<T>>(this->m(), this->n(), this->n(), index);
    pc::host::jacobi(this->m(), this->n(), this->nnz(), index.toInt(), this->val(), this->rowPtr(),
                     this->colInd(), D->val(), D->rowPtr(), D->colInd());
    return D;
}

// The last block, when m is not a multiple of the block size, stores only its
// own r columns per row, so the matrix holds fewer than blockSize*m entries.
template <typename T>
std::shared_ptr<Matrix<T>>
HostCsrMatrix<T>::makeBlockJacobi_(const vexaSparseBlockjacobiOptions& options) const {
    // A block size of zero or less is rejected before any allocation.
    const int bs = options.blockSize;
    if (bs <= 0) ArgumentException::raise("precondOpts.blockSize > 0");
    const IndexType index = this->index();
    // The entry count comes from block_jacobi_nnz for this block size and row count, not from the
    // source matrix's nnz.
    auto B = std::make_shared<HostCsrMatrixAlloc<T>>(this->m(), this->n(),
                                                     pc::host::block_jacobi_nnz(bs, this->m()), index);
    pc::host::block_jacobi(bs, this->m(), this->n(), this->nnz(), index.toInt(), this->val(), this->rowPtr(),
                           this->colInd(), B->val(), B->rowPtr(), B->colInd());
    return B;
}

// The factor keeps the level schedule of its triangular solves, which its views
// (the L and U of the preconditioner) use.
template <typename T>
std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeIlu0_(const vexaSparseIlu0Options&) const {
    // The factor is made in place in a copy of this matrix, so the source matrix is left
    // unchanged.
    const IndexType index = this->index();
    auto F = std::make_shared<HostIlu0Factor<T>>(this->m(), this->n(), this->nnz(), index);
    copy<T>(*this, *F);
    // ilu0 overwrites F's values with L and U, using the row pointers and column indices that were
    // just copied.
    pc::host::ilu0(F->m(), F->n(), F->nnz(), index.toInt(), F->val(), F->rowPtr(), F->colInd());
    // analyse() must follow the factorisation. It copies the values into schedule order, so
    // analysing earlier would make the scheduled solves use the unfactorised entries.
    F->analyse();
    return F;
}

template <typename T>
std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeAinv_(const vexaSparseAinvOptions& options) const {
    // One-based input is refused here, which is why the calls below pass base 0 and label the
    // result ZeroBased.
    if (this->index() != IndexType::ZeroBased) NotImplementedException::raise("spai preconditioning");
    // options.pattern chooses the power of the sparsity pattern that becomes the pattern of the
    // approximate inverse.
    const pc::host::CsrPattern P = pc::host::GetPowerPattern(
        pc::host::PatternPower(options.pattern), this->n(), this->nnz(), this->rowPtr(), this->colInd());
    // M is built over P's row pointers and column indices; only its values remain to be filled.
    auto M = std::make_shared<HostCsrMatrixSharedRef<T>>(this->m(), this->n(), P.nnz(), P.rowPtr, P.colInd,
                                                         IndexType::ZeroBased);
    // spai writes the values of M on the pattern that P fixed.
    pc::host::spai(this->m(), this->n(), this->nnz(), 0, this->val(), this->rowPtr(), this->colInd(),
                   M->val(), M->rowPtr(), M->colInd());
    // A tolerance of zero or less returns M unthinned; only a positive one goes through dropped.
    if (options.dropTolerance > 0) return dropped<T>(*M, options.dropTolerance, this->nnz());
    return M;
}

template <typename T>
std::shared_ptr<Matrix<T>>
HostCsrMatrix<T>::makeFactorizedAinv_(const vexaSparseFainvOptions& options) const {
    // The same zero-based restriction as makeAinv_ applies, checked before any pattern is built.
    if (this->index() != IndexType::ZeroBased)
        NotImplementedException::raise("factorized spai preconditioning");
    const pc::host::CsrPattern P = pc::host::GetUpperPowerPattern(
        pc::host::PatternPower(options.pattern), this->n(), this->nnz(), this->rowPtr(), this->colInd());
    auto G = std::make_shared<HostCsrMatrixSharedRef<T>>(this->m(), this->n(), P.nnz(), P.rowPtr, P.colInd,
                                                         IndexType::ZeroBased);
    // Only n() is passed to factorized_spai, not m().
    pc::host::factorized_spai(this->n(), this->nnz(), 0, this->val(), this->rowPtr(), this->colInd(),
                              G->val(), G->rowPtr(), G->colInd());
    // Thinning follows the same rule as in makeAinv_: it happens only for a positive tolerance.
    if (options.dropTolerance > 0) return dropped<T>(*G, options.dropTolerance, this->nnz());
    return G;
}

// The factories are defined only in this file, so each scalar type must be instantiated here or
// the calls will not link.
#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeJacobi_(const vexaSparseJacobiOptions&) const; \
    template std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeBlockJacobi_(                                  \
        const vexaSparseBlockjacobiOptions&) const;                                                          \
    template std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeIlu0_(const vexaSparseIlu0Options&) const;     \
    template std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeAinv_(const vexaSparseAinvOptions&) const;     \
    template std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeFactorizedAinv_(const vexaSparseFainvOptions&) \
        const;
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
