// Preconditioned MINRES (Paige and Saunders 1975, in the short-recurrence form
// of their SYMMLQ/MINRES codes): a preconditioned Lanczos process whose
// tridiagonal matrix is reduced by Givens rotations as it grows. Besides the
// directions w it carries p = A w, so the residual r = b - A x follows by
// recurrence and is what the convergence step measures. Per iteration: one
// product, one preconditioner application, two inner products, eight axpy, three
// scalings, one norm for the convergence step and two more when the stagnation
// test is on; the shifts of the Lanczos and direction vectors swap pointers
// instead of copying, leaving one copy. x.dot_(y) conjugates y, so y.dot_(r2) is
// r2^H M^-1 r2.
#include "solvers/Minres.h"

#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/VectorFactory.h"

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
    const auto lanczosNorm = [&]() {
        M.apply(TransOp::NoTrans, *r2, *y);
        const T rho = y->dot_(*r2);
        if (!vexa::IsFinite(rho) || vexa::real(rho) <= 0) finish(x, vexaSparseBreakdown);
        return vexa::sqrt(rho);
    };
    // The next Lanczos residual becomes r2; the buffer of the old r1 is free for y.
    const auto shiftLanczos = [&]() {
        std::swap(r1, r2);
        std::swap(r2, y);
    };

    // The first Lanczos step and the first update, not counted as an iteration.
    iteration0(A, x, b, r);
    r2->copy_(r);
    const T beta1 = lanczosNorm();
    std::swap(v, y);
    v->scal_(T(1) / beta1); // v = M^-1 r2 / beta1
    A.mvm_(TransOp::NoTrans, T(1), *v, T(0), *y);
    u.copy_(*y);
    T alpha = y->dot_(*v);                      // v^H A v
    y->axpy_(-(alpha / beta1), *r2);            // y = A v - (alpha / beta1) r2
    y->axpy_(-(y->dot_(*v) / v->dot_(*v)), *v); // local reorthogonalisation against v
    shiftLanczos();
    const T beta2 = lanczosNorm();
    T gamma = vexa::sqrt(alpha * alpha + beta2 * beta2);
    w1->fill_(T(0));
    p1->fill_(T(0));
    w->copy_(*v);
    w->scal_(T(1) / gamma);
    p->copy_(u);
    p->scal_(T(1) / gamma); // p = A w
    T s = beta2 / gamma, c = alpha / gamma;
    x.axpy_(beta1 * c, *w);
    r.axpy_(-(beta1 * c), *p);
    T epsilon = T(0), deltaBar = beta2, phiBar = s * beta1, betaPrev = beta1, beta = beta2;

    for (;;) {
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
        const T betaNext = lanczosNorm();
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
        w->scal_(T(1) / gamma);
        p->scal_(T(1) / gamma);
        s = betaNext / gamma; // new rotation
        c = gammaBar / gamma;
        const T phi = phiBar * c;

        if (config_->useStagnationCheck) updateStagnation(vexa::abs(phi) * w->nrm2_() < eps * x.nrm2_());
        x.axpy_(phi, *w);  // x = x + phi w
        r.axpy_(-phi, *p); // r = r - phi A w
        ++result_->iterations;
        checkConvergence(x, r);
        betaPrev = beta;
        beta = betaNext;
        phiBar = phiBar * s;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Minres::details_(const Platform&, const Preconditioner&, const Matrix<T>&,                 \
                                   const Vector<T>&, Vector<T>&);
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
