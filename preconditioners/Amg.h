// Smoothed-aggregation algebraic multigrid (Vanek, Mandel, Brezina, Computing 56, 1996):
// the hierarchy is set up on the host from a copy of the platform's matrix (pc/amg),
// its levels adopted by the platform, and each application is one cycle (AmgCycle).
#pragma once

#include "data/Matrix.h"
#include "data/TypedContainer.h"
#include "data/Vector.h"
#include "preconditioners/AmgCycle.h"
#include "preconditioners/Preconditioner.h"
#include "vexasparse.h"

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
        cycle_.get<T>()->apply(op, x, y);
    }

private:
    vexaSparseAmgOptions options_;
    TypedContainer<AmgCycle> cycle_;
    std::string report_;
};

} // namespace Iterative
