// Placeholder a plan holds before a method is chosen: every solve ends at once with
// vexaSparseNoSolverSelected and leaves x untouched.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "solvers/Solver.h"

#include <string>

namespace Iterative {

class NoSolver : public SolverBase<NoSolver> {
public:
    explicit NoSolver(const vexaSparseEmptyOptions* options) : options_(copyOrDefault(options)) {}
    void parameterCheck() const override {}
    std::string name() const override { return "no solver"; }

    template <typename T>
    void details_(const Platform&, const Preconditioner&, const Matrix<T>&, const Vector<T>&, Vector<T>&) {
        throw vexaSparseNoSolverSelected;
    }

private:
    vexaSparseEmptyOptions options_;
};

} // namespace Iterative
