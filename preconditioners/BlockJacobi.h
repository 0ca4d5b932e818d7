// Block Jacobi: the inverses of the diagonal blocks of A, as a block-diagonal
// CSR matrix; application is one product.
#pragma once

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"

#include <string>

namespace Iterative {

class BlockJacobi : public PreconditionerBase<BlockJacobi> {
public:
    explicit BlockJacobi(const vexaSparseBlockjacobiOptions* options) : options_(copyOrDefault(options)) {}
    std::string name() const override {
        return "block jacobi (n=" + std::to_string(options_.blockSize) + ")";
    }
    void parameterCheck() const override {
        if (options_.blockSize <= 0) ArgumentException::raise("precondOpts.blockSize > 0");
    }

    // The block-diagonal inverse of the CSR matrix A (pc/block_jacobi.h), computed
    // where A lives, as a matrix of the platform's kind.
    template <typename T>
    static std::shared_ptr<Matrix<T>> setUp(const Platform& platform, const Matrix<T>& A,
                                            const vexaSparseBlockjacobiOptions& options);

    template <typename T> void generate_(const Context&, const Platform& platform, const Matrix<T>& A) {
        B_.get<T>() = setUp(platform, A, options_);
    }
    template <typename T> void apply_(TransOp op, const Vector<T>& x, Vector<T>& y) const {
        B_.get<T>()->mvm_(op, T(1), x, T(0), y);
    }

private:
    vexaSparseBlockjacobiOptions options_;
    TypedContainer<Matrix> B_;
};

} // namespace Iterative
