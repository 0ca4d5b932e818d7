// The identity: application copies x into y for every operation.
#pragma once

#include "api/DefaultValues.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"

namespace Iterative {

// Generation reads nothing, so isInit is set at once; applyDot and updateApplyDot use the base
// defaults, copying then taking the dot, and updating r with rho left empty.
class NoPreconditioner : public PreconditionerBase<NoPreconditioner> {
public:
    explicit NoPreconditioner(const vexaSparseEmptyOptions* options) : options_(copyOrDefault(options)) {}
    std::string name() const override { return "no preconditioner"; }
    void parameterCheck() const override {}

    template <typename T> void generate_(const Context&, const Platform&, const Matrix<T>&) {}
    // op is ignored: the identity equals its own transpose.
    template <typename T> void apply_(TransOp, const Vector<T>& x, Vector<T>& y) const { y.copy_(x); }

private:
    vexaSparseEmptyOptions options_;
};

} // namespace Iterative
