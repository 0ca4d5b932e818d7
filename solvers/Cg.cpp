// Preconditioned conjugate gradients (Hestenes-Stiefel; Saad, Iterative Methods
// for Sparse Linear Systems, alg. 9.1). Per iteration: one product, one
// preconditioner application, two inner products (each fused with the product or
// the application where the platform can), two axpy and one xpay, one norm for the
// convergence step (fused with r's update, and a diagonal preconditioner's application
// with its inner product fused there too) and two more when the stagnation test is on. A
// convergence is claimed on b - A x (one more product); when that misses the
// tolerance the recurrence restarts from it. x.dot_(y) conjugates y, so
// z.dot_(r) is r^H z.
#include "solvers/Cg.h"

#include "data/Matrix.h"
#include "data/ScalarTypes.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/VectorFactory.h"

#include <optional>

namespace Iterative {

template <typename T>
void Cg::details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                  Vector<T>& x) {
    using R = vexa::Real<T>;
    const R eps = std::numeric_limits<R>::epsilon();
    const int n = x.n();
    VectorFactory<T> make(platform);
    Vector<T>& r = make(n);
    Vector<T>& p = make(n);
    Vector<T>& q = make(n);
    Vector<T>& z = make(n);

    iteration0(A, x, b, r);
    T rhoPrev = T(0);
    std::optional<T> rhoNext; // r^H z, where the update of r computed z too
    bool restart = true;      // p starts from z: first iteration, or r replaced by b - A x
    for (;;) {
        const T rho = rhoNext && !restart ? *rhoNext : M.applyDot(r, z); // z = M^-1 r and r^H z
        breakdownIfDegenerate(x, rho);
        if (restart) {
            p.copy_(z);
        } else {
            const T beta = rho / rhoPrev;
            breakdownIfDegenerate(x, beta);
            p.xpay_(beta, z); // p = z + beta * p
        }
        const T pi = A.mvmDot_(p, q); // q = A p and p^H A p
        if (!vexa::IsFinite(pi) || vexa::real(pi) <= 0) breakdown(x);
        const T alpha = rho / pi;
        if (!vexa::IsFinite(alpha)) breakdown(x);
        if (config_->useStagnationCheck) updateStagnation(vexa::abs(alpha) * p.nrm2_() < eps * x.nrm2_());
        x.axpy_(alpha, p); // x = x + alpha * p
        // r = r - alpha * q and ||r||, with z and rho of the next iteration where M can
        const double rNorm = M.updateApplyDot(-alpha, q, r, z, rhoNext);
        ++result_->iterations;
        restart = checkRecurrence(x, r, rNorm);
        rhoPrev = rho;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Cg::details_(const Platform&, const Preconditioner&, const Matrix<T>&, const Vector<T>&,   \
                               Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
