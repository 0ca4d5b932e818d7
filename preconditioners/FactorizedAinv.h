// Factorized sparse approximate inverse for Hermitian positive definite A:
// M = G^H G ~ A^-1 with G upper triangular; application is two products.
#pragma once

#include "api/DefaultValues.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "platform/Platform.h"
#include "preconditioners/Preconditioner.h"

namespace Iterative {

class FactorizedAinv : public PreconditionerBase<FactorizedAinv> {
public:
    explicit FactorizedAinv(const vexaSparseFainvOptions* options) : options_(copyOrDefault(options)) {}
    std::string name() const override {
        switch (options_.pattern) {
        case 1:
            return "factorized approximate inverse (AA pattern)";
        case 2:
            return "factorized approximate inverse (AAA pattern)";
        case 3:
            return "factorized approximate inverse (AAAA pattern)";
        default:
            return "factorized approximate inverse";
        }
    }
    void parameterCheck() const override {}

    // G of the zero-based CSR matrix A, computed on the host, as a matrix of the platform's kind.
    template <typename T>
    static std::shared_ptr<Matrix<T>> setUp(const Platform& platform, const Matrix<T>& A,
                                            const vexaSparseFainvOptions& options);

    template <typename T> void generate_(const Context&, const Platform& platform, const Matrix<T>& A) {
        auto G = setUp(platform, A, options_);
        auto GH = G->transpose_(true);
        auto t = platform.makeVector(static_cast<T*>(nullptr), A.n());
        G_.get<T>() = G;
        GH_.get<T>() = GH;
        t_.get<T>() = t;
    }
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const {
        Vector<T>& t = *t_.get<T>();
        if (op == TransOp::NoTrans) {
            // y = G^H (G x)
            G_.get<T>()->mvm_(op, T(1), x, T(0), t);
            GH_.get<T>()->mvm_(op, T(1), t, T(0), y);
        } else {
            GH_.get<T>()->mvm_(op, T(1), x, T(0), t);
            G_.get<T>()->mvm_(op, T(1), t, T(0), y);
        }
    }

private:
    vexaSparseFainvOptions options_;
    TypedContainer<Matrix> G_;
    TypedContainer<Matrix> GH_;
    TypedContainer<Vector> t_;
};

} // namespace Iterative
