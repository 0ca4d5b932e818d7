// Jacobi: M = diag(A). Generation builds D^-1 as a CSR matrix on A's platform
// (a zero or missing diagonal entry gives 1), marked diagonal so that its
// product is one pointwise pass; application is one product.
#pragma once

#include "api/DefaultValues.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"

namespace Iterative {

class Jacobi : public PreconditionerBase<Jacobi> {
public:
    explicit Jacobi(const vexaSparseJacobiOptions* options) : options_(copyOrDefault(options)) {}
    std::string name() const override { return "jacobi"; }
    void parameterCheck() const override {}

    // D^-1 of the CSR matrix A, computed where A lives, as a matrix of the platform's kind.
    template <typename T>
    static std::shared_ptr<Matrix<T>> setUp(const Platform& platform, const Matrix<T>& A,
                                            const vexaSparseJacobiOptions& options);

    template <typename T> void generate_(const Context&, const Platform& platform, const Matrix<T>& A) {
        D_.get<T>() = setUp(platform, A, options_);
    }
    // y = op(D^-1) x
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const {
        D_.get<T>()->mvm_(op, T(1), x, T(0), y);
    }
    template <typename T> T applyDot_(const Vector<T>& x, Vector<T>& y) const {
        return D_.get<T>()->mvmDot_(x, y);
    }
    template <typename T>
    vexa::Real<T> updateApplyDot_(T a, const Vector<T>& q, Vector<T>& r, Vector<T>& z,
                                  std::optional<T>& rho) const {
        const auto [norm, dot] = D_.get<T>()->axpyMvmDot_(a, q, r, z);
        rho = dot;
        return norm;
    }

private:
    vexaSparseJacobiOptions options_;
    TypedContainer<Matrix> D_;
};

} // namespace Iterative
