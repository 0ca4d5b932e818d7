// Preconditioned bi-conjugate gradients (Fletcher 1976; Saad, Iterative Methods
// for Sparse Linear Systems, alg. 7.3 with a preconditioner). A shadow recurrence
// with A^H and M^-H runs beside the residual one; only r is tested. Per
// iteration: two products (one with A^H), two preconditioner applications (one
// with ConjTrans), two inner products, two xpay or copy, three axpy, one norm for
// the convergence step and two more when the stagnation test is on. A
// convergence is claimed on b - A x (one more product); when that misses the
// tolerance both recurrences restart from it. x.dot_(y) conjugates y, so
// z.dot_(rt) is rt^H z.
#include "solvers/Bicg.h"

#include "data/Matrix.h"
#include "data/Vector.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/VectorFactory.h"

#include "data/ScalarTypes.h"
#include <memory>

namespace Iterative {

template <typename T>
void Bicg::details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A, const Vector<T>& b,
                    Vector<T>& x) {
    using R = vexa::Real<T>;
    const R eps = std::numeric_limits<R>::epsilon();
    const int n = x.n();
    VectorFactory<T> make(platform);
    Vector<T>& p = make(n);
    Vector<T>& r = make(n);
    Vector<T>& q = make(n);
    Vector<T>& z = make(n);
    Vector<T>& pt = make(n);
    Vector<T>& rt = make(n);
    Vector<T>& qt = make(n);
    Vector<T>& zt = make(n);

    // With an explicit A^H the shadow product is a plain product with it.
    std::shared_ptr<Matrix<T>> AH;
    if (options_.explicitTranspose) AH = A.transpose_(true);
    const auto shadowProduct = [&](const Vector<T>& v, Vector<T>& y) {
        if (AH)
            AH->mvm_(TransOp::NoTrans, T(1), v, T(0), y);
        else
            A.mvm_(TransOp::ConjTrans, T(1), v, T(0), y);
    };

    iteration0(A, x, b, r);
    T rhoPrev = T(0);
    bool restart = true; // first iteration, or r replaced by b - A x
    for (;;) {
        if (restart) rt.copy_(r); // a new shadow residual
        M.apply(TransOp::NoTrans, r, z);
        M.apply(TransOp::ConjTrans, rt, zt);
        const T rho = z.dot_(rt); // rt^H z
        breakdownIfDegenerate(x, rho);
        if (restart) {
            p.copy_(z);
            pt.copy_(zt);
        } else {
            const T beta = rho / rhoPrev;
            breakdownIfDegenerate(x, beta);
            p.xpay_(beta, z);               // p = z + beta * p
            pt.xpay_(vexa::conj(beta), zt); // pt = zt + conj(beta) * pt
        }
        A.mvm_(TransOp::NoTrans, T(1), p, T(0), q);
        shadowProduct(pt, qt);
        const T sigma = q.dot_(pt); // pt^H A p
        breakdownIfDegenerate(x, sigma);
        const T alpha = rho / sigma;
        breakdownIfNotFinite(x, alpha);
        if (config_->useStagnationCheck) updateStagnation(vexa::abs(alpha) * p.nrm2_() < eps * x.nrm2_());
        x.axpy_(alpha, p);                // x = x + alpha * p
        r.axpy_(-alpha, q);               // r = r - alpha * q
        rt.axpy_(-vexa::conj(alpha), qt); // rt = rt - conj(alpha) * qt
        ++result_->iterations;
        restart = checkRecurrence(x, r);
        rhoPrev = rho;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Bicg::details_(const Platform&, const Preconditioner&, const Matrix<T>&, const Vector<T>&, \
                                 Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
