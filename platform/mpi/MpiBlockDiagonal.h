// An operator acting on each rank's rows alone: the rank's local operator applied
// to its parts of x and y, no communication. Preconditioners on the MPI platform are
// these, made from each rank's diagonal block (block Jacobi across ranks).
#pragma once

#include "data/Matrix.h"
#include "platform/mpi/MpiLayout.h"

#include <memory>

namespace Iterative {

template <typename T> class MpiBlockDiagonal : public Matrix<T> {
public:
    MpiBlockDiagonal(std::shared_ptr<const MpiLayout> layout, std::shared_ptr<Matrix<T>> local)
        : layout_(std::move(layout)), local_(std::move(local)) {}

    int m() const override { return layout_->n; }
    int n() const override { return layout_->n; }
    PlatformType platform() const override { return PlatformType::Mpi; }
    std::string name() const override { return "mpi block diagonal of " + local_->name(); }

    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override;
    T mvmDot_(const Vector<T>& x, Vector<T>& y) const override;
    std::pair<vexa::Real<T>, T> axpyMvmDot_(T a, const Vector<T>& q, Vector<T>& r,
                                            Vector<T>& z) const override;
    void trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x, Vector<T>& y) const override;
    std::shared_ptr<Matrix<T>> makeMatrixView_(SideType side, DiagType diag) const override;
    std::shared_ptr<Matrix<T>> transpose_(bool conjugate) const override;

    const Matrix<T>& local() const { return *local_; }

private:
    std::shared_ptr<const MpiLayout> layout_;
    std::shared_ptr<Matrix<T>> local_;
};

} // namespace Iterative
