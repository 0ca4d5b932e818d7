// Sparse approximate inverse (SPAI): M ~ A^-1 in the pattern of a power of A,
// column by column by least squares; application is one product.
#pragma once

#include "api/DefaultValues.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"

namespace Iterative {

class Ainv : public PreconditionerBase<Ainv> {
public:
    explicit Ainv(const vexaSparseAinvOptions* options) : options_(copyOrDefault(options)) {}
    std::string name() const override { return "approximate inverse"; }
    void parameterCheck() const override {}

    // M of the zero-based CSR matrix A, computed on the host, as a matrix of the platform's kind.
    template <typename T>
    static std::shared_ptr<Matrix<T>> setUp(const Platform& platform, const Matrix<T>& A,
                                            const vexaSparseAinvOptions& options);

    template <typename T> void generate_(const Context&, const Platform& platform, const Matrix<T>& A) {
        M_.get<T>() = setUp(platform, A, options_);
    }
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const {
        M_.get<T>()->mvm_(op, T(1), x, T(0), y);
    }

private:
    vexaSparseAinvOptions options_;
    TypedContainer<Matrix> M_;
};

} // namespace Iterative
