/*
 * Computes the products of the distributed CSR matrix and of the block-diagonal operator that
 * applies a host operator to each rank's own rows. The block-diagonal operator needs no halo, and
 * only its dot products reduce over the ranks. The CSR matrix overlaps the halo exchange with the
 * diagonal block's product. Its transpose is a wrapper that maps each requested operation back
 * onto the matrix's own products.
 */
#include "platform/mpi/MpiCsrMatrix.h"

#include "data/ScalarTypes.h"

#include "platform/mpi/MpiBlockDiagonal.h"
#include "platform/mpi/MpiVector.h"

namespace Iterative {

namespace {

// op(A) of a distributed matrix taken as the matrix B = A^T or A^H: B's products are
// A's transposed ones. Keeps A alive.
template <typename T> class MpiTransposed : public Matrix<T> {
public:
    MpiTransposed(std::shared_ptr<const MpiCsrMatrix<T>> A, bool conjugate)
        : A_(std::move(A)), conjugate_(conjugate) {}
    int m() const override { return A_->n(); }
    int n() const override { return A_->m(); }
    PlatformType platform() const override { return PlatformType::Mpi; }
    std::string name() const override { return "transposed mpi csr matrix"; }

    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override {
        A_->mvm_(opOfA(op), alpha, x, beta, y);
    }

private:
    TransOp opOfA(TransOp op) const {
        // Example with B = A^T: B x is A^T x and B^T x is A x. B^H x is conj(A) x, which equals A
        // x only for real T; complex T raises.
        if (op == TransOp::NoTrans) return conjugate_ ? TransOp::ConjTrans : TransOp::Trans;
        // (A^H)^H = A and (A^T)^T = A; the mixed ones differ from A by a conjugation.
        if ((op == TransOp::ConjTrans) == conjugate_ || !vexa::isComplex<T>) return TransOp::NoTrans;
        NotImplementedException::raise("conjugate of a distributed matrix");
    }

    std::shared_ptr<const MpiCsrMatrix<T>> A_;
    bool conjugate_;
};

} // namespace

template <typename T>
void MpiBlockDiagonal<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    // A block-diagonal operator couples no rows of different ranks, so each rank works on its
    // parts alone, with no messages.
    local_->mvm_(op, alpha, MpiVector<T>::partOf(x), beta, MpiVector<T>::partOf(y));
}

template <typename T> T MpiBlockDiagonal<T>::mvmDot_(const Vector<T>& x, Vector<T>& y) const {
    return layout_->comm->sum(local_->mvmDot_(MpiVector<T>::partOf(x), MpiVector<T>::partOf(y)));
}

template <typename T>
void MpiBlockDiagonal<T>::trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x,
                                Vector<T>& y) const {
    local_->trsv_(side, op, diag, MpiVector<T>::partOf(x), MpiVector<T>::partOf(y));
}

template <typename T>
std::shared_ptr<Matrix<T>> MpiBlockDiagonal<T>::makeMatrixView_(SideType side, DiagType diag) const {
    // A view or transpose of each block is again block diagonal, so it keeps the layout.
    return std::make_shared<MpiBlockDiagonal<T>>(layout_, local_->makeMatrixView_(side, diag));
}

template <typename T> std::shared_ptr<Matrix<T>> MpiBlockDiagonal<T>::transpose_(bool conjugate) const {
    return std::make_shared<MpiBlockDiagonal<T>>(layout_, local_->transpose_(conjugate));
}

// Members are initialised in declaration order: layout_ is set before plan_ reads it, and plan_
// before exchange_ is built from it.
template <typename T>
MpiCsrMatrix<T>::MpiCsrMatrix(std::shared_ptr<const MpiLayout> layout, std::shared_ptr<HostCsrMatrix<T>> diag,
                              OffProcessBlock<T> off, const std::vector<int>& ghosts)
    : layout_(std::move(layout)), diag_(std::move(diag)), off_(std::move(off)), plan_(*layout_, ghosts),
      exchange_(plan_) {}

template <typename T>
std::pair<vexa::Real<T>, T> MpiBlockDiagonal<T>::axpyMvmDot_(T a, const Vector<T>& q, Vector<T>& r,
                                                             Vector<T>& z) const {
    const auto [norm, dot] =
        local_->axpyMvmDot_(a, MpiVector<T>::partOf(q), MpiVector<T>::partOf(r), MpiVector<T>::partOf(z));
    return layout_->comm->normAndSum(norm, dot);
}

template <typename T> T MpiCsrMatrix<T>::mvmDot_(const Vector<T>& x, Vector<T>& y) const {
    const HostVector<T>& xp = MpiVector<T>::partOf(x);
    HostVector<T>& yp = MpiVector<T>::partOf(y);
    exchange_.startForward(*layout_, plan_, xp.val());
    T local(0);
    // A rank without rows skips the diagonal block but still takes part in the exchange and the
    // sum, which every rank must reach.
    if (layout_->localRows() > 0) local = diag_->mvmDot_(xp, yp);
    exchange_.wait();
    if (plan_.ghostCount > 0) local += off_.multiplyAddDot(exchange_.ghosts().data(), xp.val(), yp.val());
    return layout_->comm->sum(local);
}

template <typename T>
void MpiCsrMatrix<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    const HostVector<T>& xp = MpiVector<T>::partOf(x);
    HostVector<T>& yp = MpiVector<T>::partOf(y);
    const bool rows = layout_->localRows() > 0, ghosts = plan_.ghostCount > 0;
    if (op == TransOp::NoTrans) {
        // y = alpha (D x + O g) + beta y, g the ghosts of x
        exchange_.startForward(*layout_, plan_, xp.val());
        // The diagonal product applies beta to y; the ghost part is then added with alpha only, so
        // beta is applied once.
        if (rows) diag_->mvm_(op, alpha, xp, beta, yp);
        exchange_.wait();
        if (ghosts) off_.multiplyAdd(alpha, exchange_.ghosts().data(), yp.val());
        return;
    }
    // y = alpha (op(D) x + the owners' op(O) parts) + beta y
    if (ghosts) off_.transposedProduct(op, xp.val(), exchange_.ghosts().data(), plan_.ghostCount);
    exchange_.startBackward(*layout_, plan_);
    if (rows) diag_->mvm_(op, alpha, xp, beta, yp);
    exchange_.wait();
    exchange_.addBackward(plan_, alpha, yp.val());
}

template <typename T> std::shared_ptr<Matrix<T>> MpiCsrMatrix<T>::transpose_(bool conjugate) const {
    // shared_from_this requires this matrix to be held by a shared_ptr, as prepareDistributed
    // holds it.
    return std::make_shared<MpiTransposed<T>>(this->shared_from_this(), conjugate);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template class MpiBlockDiagonal<T>;                                                                      \
    template class MpiCsrMatrix<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
