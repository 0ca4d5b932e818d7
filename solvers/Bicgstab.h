// BiCGSTAB for general systems.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "solvers/Solver.h"

#include <string>

namespace Iterative {

// details_ may end an iteration after the first half-step, and it reuses rh^H r from the residual
// update as the next rho.
class Bicgstab : public SolverBase<Bicgstab> {
public:
    explicit Bicgstab(const vexaSparseBicgstabOptions* options) : options_(copyOrDefault(options)) {}
    void parameterCheck() const override {}
    std::string name() const override { return "bicgstab"; }

    // Its loop has no exit of its own, so the solve ends only inside the base-class checks it
    // calls.
    template <typename T>
    void details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                  Vector<T>& x);

private:
    vexaSparseBicgstabOptions options_;
};

} // namespace Iterative
