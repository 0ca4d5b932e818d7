// A distributed CSR matrix: each rank keeps its rows split into the diagonal block
// (the columns it owns, renumbered locally) and the off-process block (the other
// columns, renumbered as ghosts), with the halo plan made once. A product starts the
// halo exchange, multiplies with the diagonal block while the messages travel, then
// adds the off-process block's part; the transposed product sends the off-process
// block's contributions back to the owners of those columns.
#pragma once

#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "platform/mpi/HaloPlan.h"
#include "platform/mpi/OffProcessBlock.h"

#include <memory>

namespace Iterative {

template <typename T>
class MpiCsrMatrix : public Matrix<T>, public std::enable_shared_from_this<MpiCsrMatrix<T>> {
public:
    // diag is localRows x localRows (zero-based); off's ghost indices number ghosts.
    MpiCsrMatrix(std::shared_ptr<const MpiLayout> layout, std::shared_ptr<HostCsrMatrix<T>> diag,
                 OffProcessBlock<T> off, const std::vector<int>& ghosts);

    int m() const override { return layout_->n; }
    int n() const override { return layout_->n; }
    PlatformType platform() const override { return PlatformType::Mpi; }
    std::string name() const override { return "mpi csr matrix"; }

    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override;
    // The diagonal block's fused product, the boundary rows' share, one reduction.
    T mvmDot_(const Vector<T>& x, Vector<T>& y) const override;

    // op(A^H) as an operator whose products are A's transposed products: the
    // transpose is not formed, its products exchange the transposed halo.
    std::shared_ptr<Matrix<T>> transpose_(bool conjugate) const override;

    // The rank's diagonal block: the host copy its preconditioners are made from.
    std::shared_ptr<const HostCsrMatrix<T>> diagonalBlock() const { return diag_; }
    const MpiLayout& layout() const { return *layout_; }

private:
    std::shared_ptr<const MpiLayout> layout_;
    std::shared_ptr<HostCsrMatrix<T>> diag_;
    OffProcessBlock<T> off_;
    HaloPlan plan_;
    mutable HaloExchange<T> exchange_;
};

} // namespace Iterative
