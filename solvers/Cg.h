// Conjugate gradients for Hermitian positive definite systems.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "solvers/Solver.h"

#include <string>

namespace Iterative {

class Cg : public SolverBase<Cg> {
public:
    // options_ is a value member, so the solver keeps its own settings and does not read the
    // caller's struct afterwards.
    explicit Cg(const vexaSparseCgOptions* options) : options_(copyOrDefault(options)) {}
    // Nothing in the options is checked before a solve.
    void parameterCheck() const override {}
    std::string name() const override { return "cg"; }

    // Solves A x = b with preconditioner M for scalar type T, updating x in place.
    template <typename T>
    void details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                  Vector<T>& x);

private:
    vexaSparseCgOptions options_;
};

} // namespace Iterative
