// Right-preconditioned BiCGSTAB (van der Vorst 1992; Saad, Iterative Methods for
// Sparse Linear Systems, alg. 7.7 with M^-1 on the right). Two half-steps per
// iteration, each with one preconditioner application and one product; the
// iteration ends early when the half-step residual s meets the tolerance. Per
// iteration: four inner products, four copy, six axpy or xpay, two norms (s and
// the convergence step) and four more when the stagnation test is on; one more
// product per convergence claim, checked on b - A x. x.dot_(y) conjugates y, so
// r.dot_(rh) is rh^H r.
#include "solvers/Bicgstab.h"

#include "data/Matrix.h"
#include "data/ScalarTypes.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/VectorFactory.h"

namespace Iterative {

template <typename T>
void Bicgstab::details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A,
                        const Vector<T>& b, Vector<T>& x) {
    using R = vexa::Real<T>;
    const R eps = std::numeric_limits<R>::epsilon();
    const int n = x.n();
    VectorFactory<T> make(platform);
    Vector<T>& r = make(n);
    Vector<T>& rh = make(n); // fixed shadow residual
    Vector<T>& v = make(n);
    Vector<T>& p = make(n);
    Vector<T>& ph = make(n);
    Vector<T>& s = make(n);
    Vector<T>& sh = make(n);
    Vector<T>& t = make(n);
    Vector<T>& h = make(n); // iterate after the first half-step

    iteration0(A, x, b, r);
    T rhoPrev = T(0), alpha = T(0), omega = T(0);
    bool restart = true; // first iteration, or r replaced by b - A x
    for (;;) {
        if (restart) rh.copy_(r); // a new shadow residual
        const T rho = r.dot_(rh); // rh^H r
        breakdownIfDegenerate(x, rho);
        if (restart) {
            p.copy_(r);
        } else {
            // A zero omega of the last iteration makes beta non-finite here.
            const T beta = (alpha / omega) * (rho / rhoPrev);
            breakdownIfDegenerate(x, beta);
            p.axpbypcz_(T(1), r, -beta * omega, v, beta); // p = r + beta * (p - omega * v)
        }
        M.apply(TransOp::NoTrans, p, ph);
        A.mvm_(TransOp::NoTrans, T(1), ph, T(0), v);
        const T sigma = v.dot_(rh); // rh^H v
        breakdownIfDegenerate(x, sigma);
        alpha = rho / sigma;
        if (config_->useStagnationCheck) updateStagnation(vexa::abs(alpha) * ph.nrm2_() < eps * x.nrm2_());
        h.waxpy_(x, alpha, ph); // h = x + alpha * ph
        s.waxpy_(r, -alpha, v); // s = r - alpha * v
        // Once s meets the tolerance, h is the answer: the second half-step would
        // only divide rounding noise by rounding noise (t = 0 on an exact solve).
        if (meetsTolerance(s.nrm2_())) {
            x.copy_(h);
            r.copy_(s);
            ++result_->iterations;
            restart = checkRecurrence(x, r);
            rhoPrev = rho;
            continue;
        }

        M.apply(TransOp::NoTrans, s, sh);
        A.mvm_(TransOp::NoTrans, T(1), sh, T(0), t);
        const auto [tau, ts] = t.dot2_(s, t); // t^H t and t^H s in one pass
        breakdownIfDegenerate(x, tau);
        omega = ts / tau;
        if (!vexa::IsFinite(omega)) finish(x, vexaSparseBreakdown);
        if (config_->useStagnationCheck) updateStagnation(vexa::abs(omega) * sh.nrm2_() < eps * h.nrm2_());
        x.waxpy_(h, omega, sh); // x = h + omega * sh
        r.waxpy_(s, -omega, t); // r = s - omega * t
        ++result_->iterations;
        restart = checkRecurrence(x, r);
        rhoPrev = rho;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Bicgstab::details_(const Platform&, const Preconditioner&, const Matrix<T>&,               \
                                     const Vector<T>&, Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
