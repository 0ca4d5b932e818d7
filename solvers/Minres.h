// MINRES for Hermitian (possibly indefinite) systems.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "solvers/Solver.h"

#include <string>

namespace Iterative {

class Minres : public SolverBase<Minres> {
public:
    explicit Minres(const vexaSparseMinresOptions* options) : options_(copyOrDefault(options)) {}
    // No option is checked here; a singular A shows up during the solve as a breakdown.
    void parameterCheck() const override {}
    std::string name() const override { return "minres"; }

    // M must be positive definite: a non-positive or non-finite r^H M^-1 r ends the solve with a
    // breakdown.
    template <typename T>
    void details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                  Vector<T>& x);

private:
    vexaSparseMinresOptions options_;
};

} // namespace Iterative
