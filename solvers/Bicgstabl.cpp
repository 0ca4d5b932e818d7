// Right-preconditioned BiCGSTAB(l) (Sleijpen and Fokkema 1993, with modified
// Gram-Schmidt in the minimal-residual part). One outer iteration: l Bi-CG steps
// on the residuals R_0..R_l and directions U_0..U_l of A M^-1, then a polynomial
// of degree l minimising the residual; the correction d lives in the
// right-preconditioned space and reaches x as M^-1 d. The cycle stops after the
// Bi-CG step whose residual meets the tolerance, or after the one in progress when
// a stop is requested. Per outer iteration: 2l products, 2l + 1 preconditioner
// applications, l norms and O(l^2) inner products and axpy, two norms more when
// the stagnation test is on; one more product per convergence claim, checked on
// b - A x.
// x.dot_(y) conjugates y, so R_j.dot_(rt) is rt^H R_j.
#include "solvers/Bicgstabl.h"

#include "data/HostDenseMatrix.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "platform/Platform.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/VectorFactory.h"

#include "data/ScalarTypes.h"
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace Iterative {

template <typename T>
void Bicgstabl::details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A,
                         const Vector<T>& b, Vector<T>& x) {
    // With l = 0 both parts are empty and the update would read gamma_1.
    if (options_.l < 1) ArgumentException::raise("solverOpts.l > 0 is required to run bicgstabl");
    const int l = options_.l;
    // (l + 1)^2 host scalars beyond an int count are out of memory, like any allocation.
    if (l == std::numeric_limits<int>::max()) throw std::bad_alloc();
    HostDenseMatrixAlloc<T> tau(l + 1, l + 1, IndexType::ZeroBased); // tau(i, j), 1 <= i < j <= l
    std::vector<T> sigma(l + 1, T(0)), gamma(l + 1, T(0)), gamma1(l + 1, T(0)), gamma2(l + 1, T(0));

    using Real = vexa::Real<T>;
    const Real eps = std::numeric_limits<Real>::epsilon();
    const int n = x.n();
    VectorFactory<T> make(platform);
    Vector<T>& r = make(n);
    Vector<T>& u = make(n);
    Vector<T>& rt = make(n); // fixed shadow residual
    Vector<T>& d = make(n);  // correction of x, before M^-1
    Vector<T>& t = make(n);
    std::vector<std::shared_ptr<Vector<T>>> Rs, Us;
    for (int i = 0; i <= l; ++i)
        Rs.push_back(platform.makeVector(static_cast<T*>(nullptr), n));
    for (int i = 0; i <= l; ++i)
        Us.push_back(platform.makeVector(static_cast<T*>(nullptr), n));
    const auto R = [&](int i) -> Vector<T>& { return *Rs[i]; };
    const auto U = [&](int i) -> Vector<T>& { return *Us[i]; };

    iteration0(A, x, b, r);
    T rho0 = T(1), alpha = T(0), omega = T(1);
    bool restart = true; // first iteration, or r replaced by b - A x
    for (;;) {
        if (restart) {
            // Start afresh: a new shadow residual and no direction carried over.
            u.fill_(T(0));
            rt.copy_(r);
            rho0 = T(1);
            alpha = T(0);
            omega = T(1);
        }
        U(0).copy_(u);
        R(0).copy_(r);
        d.fill_(T(0));
        rho0 = -omega * rho0;

        // Bi-CG part. The cycle ends early after the step whose residual meets the
        // tolerance, or when a stop is requested (run time, interrupt): x then takes
        // the steps done, whose residual R_0 is known.
        bool converged = false, cut = false;
        for (int j = 0; j < l && !converged && !cut; ++j) {
            const T rho1 = R(j).dot_(rt); // rt^H R_j
            breakdownIfDegenerate(x, rho0);
            const T beta = (rho1 / rho0) * alpha;
            breakdownIfNotFinite(x, beta);
            for (int i = 0; i <= j; ++i) {
                U(i).scal_(-beta);
                U(i).axpy_(T(1), R(i)); // U_i = R_i - beta * U_i
            }
            M.apply(TransOp::NoTrans, U(j), t);
            A.mvm_(TransOp::NoTrans, T(1), t, T(0), U(j + 1));
            const T g = U(j + 1).dot_(rt); // rt^H U_{j+1}
            breakdownIfDegenerate(x, g);
            alpha = rho1 / g;
            breakdownIfNotFinite(x, alpha);
            for (int i = 0; i <= j; ++i)
                R(i).axpy_(-alpha, U(i + 1)); // R_i = R_i - alpha * U_{i+1}
            d.axpy_(alpha, U(0));             // d = d + alpha * U_0
            rho0 = rho1;
            // R_0 is the residual of x + M^-1 d. Once it meets the tolerance the
            // rest of the cycle would only work on rounding noise.
            const Real r0 = R(0).nrm2_();
            if (!vexa::IsFinite(r0)) breakdown(x);
            converged = meetsTolerance(r0);
            cut = !converged && stopRequested();
            if (!converged && !cut) {
                M.apply(TransOp::NoTrans, R(j), t);
                A.mvm_(TransOp::NoTrans, T(1), t, T(0), R(j + 1));
            }
        }
        const bool whole = !converged && !cut;

        // Minimal-residual part: modified Gram-Schmidt on R_1..R_l.
        for (int j = 1; j <= l && whole; ++j) {
            for (int i = 1; i < j; ++i) {
                tau(i, j) = R(j).dot_(R(i)) / sigma[i]; // R_i^H R_j / sigma_i
                R(j).axpy_(-tau(i, j), R(i));
            }
            sigma[j] = R(j).dot_(R(j));
            breakdownIfDegenerate(x, sigma[j]);
            gamma1[j] = R(0).dot_(R(j)) / sigma[j]; // R_j^H R_0 / sigma_j
        }
        if (whole) {
            gamma[l] = gamma1[l];
            omega = gamma[l];
            for (int j = l - 1; j >= 1; --j) {
                T s = T(0);
                for (int i = j + 1; i <= l; ++i)
                    s += tau(j, i) * gamma[i];
                gamma[j] = gamma1[j] - s;
            }
            for (int j = 1; j < l; ++j) {
                T s = T(0);
                for (int i = j + 1; i < l; ++i)
                    s += tau(j, i) * gamma[i + 1];
                gamma2[j] = gamma[j + 1] + s;
            }
            for (int j = 1; j <= l; ++j) {
                breakdownIfNotFinite(x, gamma[j]);
                breakdownIfNotFinite(x, gamma1[j]);
                breakdownIfNotFinite(x, gamma2[j]);
            }

            d.axpy_(gamma[1], R(0));      // d = d + gamma_1 * R_0
            R(0).axpy_(-gamma1[l], R(l)); // R_0 = R_0 - gamma'_l * R_l
            U(0).axpy_(-gamma[l], U(l));  // U_0 = U_0 - gamma_l * U_l
            for (int j = 1; j < l; ++j) {
                U(0).axpy_(-gamma[j], U(j));
                d.axpy_(gamma2[j], R(j));
                R(0).axpy_(-gamma1[j], R(j));
            }
            u.copy_(U(0));
        }

        r.copy_(R(0));
        M.apply(TransOp::NoTrans, d, t);
        // Stagnation: the correction M^-1 d is negligible against ||x||.
        if (config_->useStagnationCheck) {
            const Real step = t.nrm2_();
            if (!vexa::IsFinite(step)) breakdown(x);
            updateStagnation(step < eps * x.nrm2_());
        }
        x.axpy_(T(1), t); // x = x + M^-1 d
        ++result_->iterations;
        // A cycle cut short either claims convergence or meets the test of its stop
        // request, so it ends the solve or restarts it: u and omega are not needed then.
        restart = checkRecurrence(x, r) || !whole;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Bicgstabl::details_(const Platform&, const Preconditioner&, const Matrix<T>&,              \
                                      const Vector<T>&, Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
