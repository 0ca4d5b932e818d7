// Bi-conjugate gradients for general systems.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "solvers/Solver.h"

#include <string>

namespace Iterative {

// Runs preconditioned bi-conjugate gradients through details_, with one instantiation for each
// scalar type; its loop has no exit of its own and ends inside the checks it calls.
class Bicg : public SolverBase<Bicg> {
public:
    // details_ reads explicitTranspose from this copy; when set, A^H is formed once per solve.
    explicit Bicg(const vexaSparseBicgOptions* options) : options_(copyOrDefault(options)) {}
    void parameterCheck() const override {}
    std::string name() const override { return "bicg"; }

    template <typename T>
    void details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                  Vector<T>& x);

private:
    vexaSparseBicgOptions options_;
};

} // namespace Iterative
