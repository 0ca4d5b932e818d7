// ILU(0): incomplete LU factorisation in A's own pattern. L (unit diagonal,
// implicit) and U share one factor matrix F; application is two triangular
// solves on views of F.
#pragma once

#include "api/DefaultValues.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "platform/Platform.h"
#include "preconditioners/Preconditioner.h"

namespace Iterative {

class Ilu0 : public PreconditionerBase<Ilu0> {
public:
    explicit Ilu0(const vexaSparseIlu0Options* options) : options_(copyOrDefault(options)) {}
    std::string name() const override { return "ilu0"; }
    void parameterCheck() const override {}

    // The factor of the CSR matrix A as a matrix of the platform's kind, whose
    // triangular views (makeMatrixView_) solve with L and U: on the host a
    // HostIlu0Factor with its level schedule; on the device the factor made by
    // the device library, or the host factor uploaded where it cannot make it.
    template <typename T>
    static std::shared_ptr<Matrix<T>> setUp(const Platform& platform, const Matrix<T>& A,
                                            const vexaSparseIlu0Options& options);

    template <typename T> void generate_(const Context&, const Platform& platform, const Matrix<T>& A) {
        auto F = setUp(platform, A, options_);
        // The views do not own F's arrays: F stays in its slot as long as they are used.
        F_.get<T>() = F;
        L_.get<T>() = F->makeMatrixView_(SideType::Lower, DiagType::Unit);
        U_.get<T>() = F->makeMatrixView_(SideType::Upper, DiagType::NonUnit);
        t_.get<T>() = platform.makeVector(static_cast<T*>(nullptr), A.n());
    }
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const {
        Vector<T>& t = *t_.get<T>();
        if (op == TransOp::NoTrans) {
            // y = U^-1 (L^-1 x)
            L_.get<T>()->trsv_(SideType::Lower, op, DiagType::Unit, x, t);
            U_.get<T>()->trsv_(SideType::Upper, op, DiagType::NonUnit, t, y);
        } else {
            // y = op(L)^-1 (op(U)^-1 x)
            U_.get<T>()->trsv_(SideType::Upper, op, DiagType::NonUnit, x, t);
            L_.get<T>()->trsv_(SideType::Lower, op, DiagType::Unit, t, y);
        }
    }

private:
    vexaSparseIlu0Options options_;
    TypedContainer<Matrix> F_;
    TypedContainer<Matrix> L_;
    TypedContainer<Matrix> U_;
    // Mutable in effect: apply is const but writes the work vector between the solves.
    TypedContainer<Vector> t_;
};

} // namespace Iterative
