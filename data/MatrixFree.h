// An operator known only through the caller's product function. The library
// asks it for plain products only: y = op(A) x, with no scaling or accumulation.
#pragma once

#include "data/Matrix.h"
#include "data/PublicTypes.h"

namespace Iterative {

template <typename T> class MatrixFree : public Matrix<T> {
public:
    // y = op(A) x for op 'N', 'T' or 'C'; x and y are device addresses on the CUDA platforms.
    using function_t = ProductFunction<T>;

    MatrixFree(PlatformType platform, int m, int n, function_t function, void* userData)
        : platform_(platform), m_(m), n_(n), function_(function), userData_(userData) {}

    int m() const override { return m_; }
    int n() const override { return n_; }
    PlatformType platform() const override { return platform_; }
    std::string name() const override { return "matrix free"; }

    // alpha must be exactly 1 and beta exactly 0; anything else is not implemented.
    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override;

private:
    PlatformType platform_;
    int m_;
    int n_;
    function_t function_;
    void* userData_;
};

} // namespace Iterative
