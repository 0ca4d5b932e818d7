// Restarted GMRES for general systems.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "solvers/Solver.h"

#include <string>

namespace Iterative {

class Gmres : public SolverBase<Gmres> {
public:
    explicit Gmres(const vexaSparseGmresOptions* options) : options_(copyOrDefault(options)) {}
    void parameterCheck() const override {
        // Only a negative restart is rejected here; a restart of 0 passes this check but details_
        // refuses it, since a cycle without an Arnoldi step never changes x.
        if (options_.restart < 0) ArgumentException::raise("solverOpts.restart >= 0");
    }
    // The restart length is part of the name: restart 30 gives "gmres(30)".
    std::string name() const override { return "gmres(" + std::to_string(options_.restart) + ")"; }

    // Caps the restart length at n, the size of x.
    template <typename T>
    void details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                  Vector<T>& x);

private:
    vexaSparseGmresOptions options_;
};

} // namespace Iterative
