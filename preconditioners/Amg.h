// Smoothed-aggregation algebraic multigrid (Vanek, Mandel, Brezina, Computing 56, 1996):
// the hierarchy is set up on the host from a copy of the platform's matrix (pc/amg),
// its levels adopted by the platform, and each application is one cycle (AmgCycle).
// With mixed precision, double data get a hierarchy set up in double and kept in single
// precision: each application converts its input to single, runs the single cycle and
// converts the result back. On the MPI platform each rank sets up and cycles on its
// diagonal block, on the host (block Jacobi across ranks, like the other
// preconditioners there).
#pragma once

#include "data/Matrix.h"
#include "data/TypedContainer.h"
#include "data/Vector.h"
#include "preconditioners/AmgCycle.h"
#include "preconditioners/Preconditioner.h"
#include "vexasparse.h"

#include <memory>
#include <string>

namespace Iterative {

class Amg : public PreconditionerBase<Amg> {
public:
    explicit Amg(const vexaSparseAmgOptions* options);
    // "amg (smoothed aggregation, V-cycle, chebyshev degree 2, 1 sweep)"
    std::string name() const override;
    void parameterCheck() const override;
    std::string report() const override { return report_; }

    template <typename T>
    void generate_(const Context& context, const Platform& platform, const Matrix<T>& A);
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const {
        if (const auto& rank = rankCycle_.get<T>()) return rank->mvm_(op, T(1), x, T(0), y);
        if (mixed_) return applyMixed(op, x, y);
        cycle_.get<T>()->apply(op, x, y);
    }

private:
    template <typename T> void applyMixed(TransOp op, const Vector<T>& x, Vector<T>& y) const;

    vexaSparseAmgOptions options_;
    // The cycle of the data's precision, or of its single precision when mixed_.
    TypedContainer<AmgCycle> cycle_;
    bool mixed_ = false;
    // Mixed precision: the single-precision input and output of the cycle.
    TypedContainer<Vector> single_[2];
    std::string report_;
    // The MPI platform: the rank's host platform its cycle runs on, and that cycle as
    // the platform's operator.
    std::shared_ptr<Platform> rankHost_;
    TypedContainer<Matrix> rankCycle_;
};

} // namespace Iterative
