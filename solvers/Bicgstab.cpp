// Right-preconditioned BiCGSTAB (van der Vorst 1992; Saad, Iterative Methods for
// Sparse Linear Systems, alg. 7.7 with M^-1 on the right). Two half-steps per
// iteration, each with one preconditioner application and one product; the
// iteration ends early when the half-step residual s meets the tolerance. Per
// iteration: four inner products and four vector updates (p; s with its norm; x
// by both half-steps at once; r with its norm and the next rh^H r), and four
// norms more when the stagnation test is on; one more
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

    iteration0(A, x, b, r);
    T rhoPrev = T(0), alpha = T(0), omega = T(0);
    T rhoNext = T(0);     // rh^H r, computed with the last update of r
    bool haveRho = false; // whether rhoNext belongs to the present r
    bool restart = true;  // first iteration, or r replaced by b - A x
    for (;;) {
        if (restart) rh.copy_(r);                                 // a new shadow residual
        const T rho = haveRho && !restart ? rhoNext : r.dot_(rh); // rh^H r
        haveRho = false;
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
        breakdownIfNotFinite(x, alpha);
        if (config_->useStagnationCheck) updateStagnation(vexa::abs(alpha) * ph.nrm2_() < eps * x.nrm2_());
        const double sNorm = s.waxpyNrm2_(r, -alpha, v); // s = r - alpha * v
        // Once s meets the tolerance, x + alpha * ph is the answer: the second
        // half-step would only divide rounding noise by rounding noise (t = 0 on an
        // exact solve).
        if (meetsTolerance(sNorm)) {
            x.axpy_(alpha, ph);
            r.copy_(s);
            ++result_->iterations;
            restart = checkRecurrence(x, r, sNorm);
            rhoPrev = rho;
            continue;
        }

        M.apply(TransOp::NoTrans, s, sh);
        A.mvm_(TransOp::NoTrans, T(1), sh, T(0), t);
        const auto [tau, ts] = t.dot2_(s, t); // t^H t and t^H s in one pass
        breakdownIfDegenerate(x, tau);
        omega = ts / tau;
        breakdownIfNotFinite(x, omega);
        // Both half-steps in one pass: x = (x + alpha * ph) + omega * sh.
        x.axpbypcz_(alpha, ph, omega, sh, T(1));
        // Stagnation: the second half-step is negligible against the iterate it
        // updates. The new x differs from that iterate by exactly this step, so
        // the test reads x: the outcome can differ only at the threshold.
        if (config_->useStagnationCheck) updateStagnation(vexa::abs(omega) * sh.nrm2_() < eps * x.nrm2_());
        const auto [rNorm, rhoOfR] = r.waxpyNrm2Dot_(s, -omega, t, rh); // r = s - omega * t
        ++result_->iterations;
        restart = checkRecurrence(x, r, rNorm);
        rhoNext = rhoOfR;
        haveRho = true;
        rhoPrev = rho;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Bicgstab::details_(const Platform&, const Preconditioner&, const Matrix<T>&,               \
                                     const Vector<T>&, Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
