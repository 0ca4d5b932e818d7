/*
 * Implements the dense matrix's products and triangular solves with the host BLAS binding, and
 * allocates the element buffer that the copies of an owning matrix share.
 */
#include "data/HostDenseMatrix.h"

#include "data/MklBlas.h"
#include "data/ScalarTypes.h"

namespace Iterative {

template <typename T>
void HostDenseMatrix<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    // The matrix's own lda() is passed, so a HostDenseMatrixRef whose leading dimension exceeds m
    // still addresses its columns correctly.
    HostBlas::GEMV(op.blasChar(), this->m(), this->n(), alpha, data(), lda(), x.val(), x.inc(), beta, y.val(),
                   y.inc());
}

template <typename T>
void HostDenseMatrix<T>::trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x,
                               Vector<T>& y) const {
    // TRSV overwrites its right-hand side with the solution, so x is first copied into y and the
    // solve then runs in place on y.
    y.copy_(x);
    HostBlas::TRSV(side.blasChar(), op.blasChar(), diag.blasChar(), y.n(), data(), lda(), y.val(), y.inc());
}

template <typename T>
HostDenseMatrixAlloc<T>::HostDenseMatrixAlloc(int m, int n, IndexType index)
    : impl_(std::make_shared<Impl>(Impl{m, n, index, HostBuffer<T>(hostArrayCount(m, n))})) {}

// Each of the three classes is instantiated for every scalar type that VEXA_FOR_EACH_SCALAR lists.
#define VEXA_INSTANTIATE(T)                                                                                  \
    template class HostDenseMatrix<T>;                                                                       \
    template class HostDenseMatrixAlloc<T>;                                                                  \
    template class HostDenseMatrixRef<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
