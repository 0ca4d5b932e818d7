// Preconditioned MINRES (Paige and Saunders 1975, in the short-recurrence form
// of their SYMMLQ/MINRES codes): a preconditioned Lanczos process whose
// tridiagonal matrix is reduced by Givens rotations as it grows. Besides the
// directions w it carries p = A w, so the residual r = b - A x follows by
// recurrence and is what the convergence step measures. Per iteration: one
// product, one preconditioner application, two inner products, eight axpy, three
// scalings, one norm for the convergence step and two more when the stagnation
// test is on; the shifts of the Lanczos and direction vectors swap pointers
// instead of copying, leaving one copy. A convergence is claimed on b - A x (one
// more product); when that misses the tolerance, or the Krylov space is
// exhausted, the Lanczos process restarts from it. x.dot_(y) conjugates y, so
// y.dot_(r2) is r2^H M^-1 r2.
#include "solvers/Minres.h"

#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/VectorFactory.h"

#include "data/ScalarTypes.h"
#include <utility>

namespace Iterative {

template <typename T>
void Minres::details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A,
                      const Vector<T>& b, Vector<T>& x) {
    using R = vexa::Real<T>;
    const R eps = std::numeric_limits<R>::epsilon();
    const int n = x.n();
    VectorFactory<T> make(platform);
    Vector<T>& r = make(n);
    Vector<T>* y = &make(n);
    Vector<T>* v = &make(n);
    Vector<T>* r2 = &make(n);
    Vector<T>* r1 = &make(n);
    Vector<T>& u = make(n);
    Vector<T>* w = &make(n);
    Vector<T>* w1 = &make(n);
    Vector<T>* w2 = &make(n);
    Vector<T>* p = &make(n);
    Vector<T>* p1 = &make(n);
    Vector<T>* p2 = &make(n);

    // beta = sqrt(r2^H M^-1 r2), with y <- M^-1 r2; M must be positive definite.
    // A zero after the first Lanczos step means the Krylov space is exhausted:
    // the update it ends with is the solution (the next rotation has s = 0).
    const auto lanczosNorm = [&](bool zeroAllowed) {
        M.apply(TransOp::NoTrans, *r2, *y);
        const T rho = y->dot_(*r2);
        if (zeroAllowed && rho == T(0)) return T(0);
        if (!vexa::IsFinite(rho) || vexa::real(rho) <= 0) breakdown(x);
        return vexa::sqrt(rho);
    };
    // The next Lanczos residual becomes r2; the buffer of the old r1 is free for y.
    const auto shiftLanczos = [&]() {
        std::swap(r1, r2);
        std::swap(r2, y);
    };

    T alpha = T(0), gamma = T(0), s = T(0), c = T(0), epsilon = T(0), deltaBar = T(0), phiBar = T(0),
      betaPrev = T(0), beta = T(0);
    // The first Lanczos step and the first update from the residual r, not
    // counted as an iteration: at the start and after r is replaced by b - A x.
    const auto start = [&]() {
        r2->copy_(r);
        const T beta1 = lanczosNorm(false);
        std::swap(v, y);
        v->scal_(T(1) / beta1); // v = M^-1 r2 / beta1
        A.mvm_(TransOp::NoTrans, T(1), *v, T(0), *y);
        u.copy_(*y);
        alpha = y->dot_(*v);                        // v^H A v
        y->axpy_(-(alpha / beta1), *r2);            // y = A v - (alpha / beta1) r2
        y->axpy_(-(y->dot_(*v) / v->dot_(*v)), *v); // local reorthogonalisation against v
        shiftLanczos();
        const T beta2 = lanczosNorm(true);
        gamma = vexa::sqrt(alpha * alpha + beta2 * beta2);
        // A v = 0 (A is singular), or for complex values a gamma^2 that cancels
        breakdownIfDegenerate(x, gamma);
        w1->fill_(T(0));
        p1->fill_(T(0));
        w->copy_(*v);
        w->scal_(T(1) / gamma);
        p->copy_(u);
        p->scal_(T(1) / gamma); // p = A w
        s = beta2 / gamma;
        c = alpha / gamma;
        x.axpy_(beta1 * c, *w);
        r.axpy_(-(beta1 * c), *p);
        epsilon = T(0);
        deltaBar = beta2;
        phiBar = s * beta1;
        betaPrev = beta1;
        beta = beta2;
    };
    iteration0(A, x, b, r);
    start();
    for (;;) {
        if (beta == T(0)) {
            // The start exhausted the Krylov space and its update is the answer
            // up to rounding: a convergence step, then the solve ends or restarts.
            ++result_->iterations;
            if (!checkRecurrence(x, r)) trueResidual(x, r);
            start();
            continue;
        }
        std::swap(v, y);
        v->scal_(T(1) / beta); // v = y / beta
        A.mvm_(TransOp::NoTrans, T(1), *v, T(0), *y);
        std::swap(p2, p1); // p2 <- p1, p1 <- p, p <- A v
        std::swap(p1, p);
        p->copy_(*y);
        y->axpy_(-(beta / betaPrev), *r1);
        alpha = y->dot_(*v);
        y->axpy_(-(alpha / beta), *r2);
        shiftLanczos();
        const T betaNext = lanczosNorm(true);
        std::swap(w2, w1); // w2 <- w1, w1 <- w, w <- v; v is rewritten before it is read
        std::swap(w1, w);
        std::swap(w, v);

        const T delta = c * deltaBar + s * alpha; // previous rotation
        w->axpy_(-delta, *w1);
        w->axpy_(-epsilon, *w2); // w = v - delta w1 - epsilon w2
        p->axpy_(-delta, *p1);
        p->axpy_(-epsilon, *p2); // p = A v - delta p1 - epsilon p2
        const T gammaBar = s * deltaBar - c * alpha;
        epsilon = s * betaNext;
        deltaBar = -c * betaNext;
        gamma = vexa::sqrt(gammaBar * gammaBar + betaNext * betaNext);
        breakdownIfDegenerate(x, gamma);
        w->scal_(T(1) / gamma);
        p->scal_(T(1) / gamma);
        s = betaNext / gamma; // new rotation
        c = gammaBar / gamma;
        const T phi = phiBar * c;
        breakdownIfNotFinite(x, phi);

        if (config_->useStagnationCheck) updateStagnation(vexa::abs(phi) * w->nrm2_() < eps * x.nrm2_());
        x.axpy_(phi, *w);  // x = x + phi w
        r.axpy_(-phi, *p); // r = r - phi A w
        ++result_->iterations;
        const bool replaced = checkRecurrence(x, r);
        if (replaced || betaNext == T(0)) {
            // An exhausted space leaves no Lanczos vector to go on with.
            if (!replaced) trueResidual(x, r);
            start();
            continue;
        }
        betaPrev = beta;
        beta = betaNext;
        phiBar = phiBar * s;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Minres::details_(const Platform&, const Preconditioner&, const Matrix<T>&,                 \
                                   const Vector<T>&, Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
