// BiCGSTAB(L) for general systems.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "solvers/Solver.h"

#include <string>

namespace Iterative {

class Bicgstabl : public SolverBase<Bicgstabl> {
public:
    explicit Bicgstabl(const vexaSparseBicgstablOptions* options) : options_(copyOrDefault(options)) {}
    void parameterCheck() const override {
        // This rejects only a negative l; details_ also raises on l = 0 and throws bad_alloc when
        // l is the largest int, since it sizes an (l + 1) by (l + 1) host matrix.
        if (options_.l < 0) ArgumentException::raise("solverOpts.l >= 0");
    }
    // The name carries l, so l = 2 gives bicgstabl(2).
    std::string name() const override { return "bicgstabl(" + std::to_string(options_.l) + ")"; }

    template <typename T>
    void details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                  Vector<T>& x);

private:
    vexaSparseBicgstablOptions options_;
};

} // namespace Iterative
