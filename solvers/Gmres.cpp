// Left-preconditioned restarted GMRES(m) (Saad and Schultz 1986; Saad, Iterative
// Methods for Sparse Linear Systems, alg. 6.9 with M^-1 on the left): Arnoldi with
// modified Gram-Schmidt, the Hessenberg least-squares problem reduced by Givens
// rotations as it grows, one triangular solve on the host per cycle. One cycle is
// one iteration. Per Arnoldi step j: one product, one preconditioner application,
// j + 1 inner products and axpy, one norm and one scaling; per cycle one more
// product, one application and two norms for b - A x and M^-1 (b - A x), and
// one norm of x when the stagnation test is on. A stop request (run time,
// interrupt) ends the cycle after the Arnoldi step in progress, and a NaN or
// infinity in the step's column ends the solve with the steps before it.
// x.dot_(y) conjugates y, so z.dot_(V_i) is V_i^H z.
#include "solvers/Gmres.h"

#include "data/HostDenseMatrix.h"
#include "data/HostVector.h"
#include "data/Matrix.h"
#include "data/Vector.h"
#include "platform/Platform.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/VectorFactory.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace Iterative {

namespace {

// a / d for a real d, part by part.
template <typename T> T divide(const T& a, vexa::Real<T> d) {
    if constexpr (vexa::isComplex<T>)
        return T(a.re / d, a.im / d);
    else
        return a / d;
}

template <typename T> vexa::Real<T> squaredModulus(const T& a) {
    return vexa::real(a) * vexa::real(a) + vexa::imag(a) * vexa::imag(a);
}

// (h1, h2) <- (conj(c) h1 - conj(s) h2, s h1 + c h2)
template <typename T> void rotate(const T& c, const T& s, T& h1, T& h2) {
    const T a = h1, b = h2;
    h1 = vexa::conj(c) * a - vexa::conj(s) * b;
    h2 = s * a + c * b;
}

} // namespace

template <typename T>
void Gmres::details_(const Platform& platform, const Preconditioner& M, const Matrix<T>& A,
                     const Vector<T>& b, Vector<T>& x) {
    // Without an Arnoldi step a cycle could never change x.
    if (options_.restart < 1) ArgumentException::raise("solverOpts.restart > 0 is required to run gmres");
    using R = vexa::Real<T>;
    const int n = x.n();
    const int m = std::min(options_.restart, n);
    // m + 1 rows of host scalars beyond an int count are out of memory, like any allocation.
    if (m == std::numeric_limits<int>::max()) throw std::bad_alloc();

    // The projected problem stays on the host whatever the platform.
    HostDenseMatrixAlloc<T> H(m + 1, m, IndexType::ZeroBased);
    HostVectorAlloc<T> g(m + 1), c(m + 1), s(m + 1);

    VectorFactory<T> make(platform);
    Vector<T>& r = make(n);
    Vector<T>& z = make(n);
    Vector<T>& w = make(n);
    Vector<T>& t = make(n);
    std::vector<std::shared_ptr<Vector<T>>> basis;
    for (int i = 0; i <= m; ++i)
        basis.push_back(platform.makeVector(static_cast<T*>(nullptr), n));
    const auto V = [&](int i) -> Vector<T>& { return *basis[i]; };

    // Every cycle, the first included, starts from the left-preconditioned
    // residual M^-1 (b - A x): the least-squares problem lives in that space. The
    // convergence step measures b - A x itself, as for the other methods: the
    // preconditioned norm against the unpreconditioned first residual would let a
    // preconditioner's scale alone pass the relative test.
    iteration0(A, x, b, t);
    const Vector<T>& rhs = this->rhs<T>(); // b, or its scaled copy
    M.apply(TransOp::NoTrans, t, r);
    R beta = r.nrm2_();
    // A preconditioner that yields a NaN or infinity ends the solve here, x as it is.
    if (!vexa::IsFinite(beta)) finish(x, vexaSparseBreakdown);
    // The Arnoldi estimate measures M^-1 (b - A x) but the absolute test b - A x:
    // the estimate is scaled by the cycle's ratio of the two, or a preconditioner
    // that shrinks the residual would end every cycle after a few steps.
    R scale = beta > R(0) ? t.nrm2_() / beta : R(1);
    // Below this fraction of beta the least-squares residual is rounding noise of
    // the length-n inner products: the Krylov space is numerically invariant, and
    // a basis vector made from the noise would wreck the triangular solve.
    const R noise = 4 * std::sqrt(static_cast<R>(n)) * std::numeric_limits<R>::epsilon();
    // A cycle that lowers the preconditioned residual by less than this fraction
    // makes no progress that could reach any tolerance within the iteration limit.
    const R progress = std::sqrt(std::numeric_limits<R>::epsilon());
    for (;;) {
        // A preconditioner that maps the residual to zero leaves no Krylov space to
        // search: the cycle then leaves x as it is.
        const int steps = beta > R(0) ? m : 0;
        if (steps > 0) {
            V(0).copy_(r);
            V(0).scal_(T(R(1) / beta));
            g.fill_(T(0));
            g(0) = T(beta);
        }

        int k = 0;              // Arnoldi steps of this cycle
        bool claimed = false;   // the cycle's estimate says the tolerance is met
        bool nonFinite = false; // step k met a NaN or infinity and is not taken
        R estimate = beta;      // ||M^-1 (b - A x)|| once x takes the k steps
        for (int j = 0; j < steps; ++j) {
            A.mvm_(TransOp::NoTrans, T(1), V(j), T(0), w);
            M.apply(TransOp::NoTrans, w, z);
            // Modified Gram-Schmidt; each subtraction shares its pass over z with
            // the next inner product, the last one with the norm.
            H(0, j) = z.dot_(V(0)); // V_0^H z
            for (int i = 0; i < j; ++i)
                H(i + 1, j) = z.axpyDot_(-H(i, j), V(i), V(i + 1)); // V_{i+1}^H z
            const R h = z.axpyNrm2_(-H(j, j), V(j));
            H(j + 1, j) = T(h);
            // A NaN or infinity in the new column (from A or M) must not reach x:
            // the cycle ends with the steps before it.
            nonFinite = !vexa::IsFinite(h);
            for (int i = 0; i <= j && !nonFinite; ++i)
                nonFinite = !vexa::IsFinite(H(i, j));
            if (nonFinite) break;
            // A zero norm means the Krylov space is invariant: the cycle ends here
            // and V_{j+1}, never read, is left alone instead of divided by zero.
            const bool invariant = h == R(0);
            if (!invariant) {
                V(j + 1).copy_(z);
                V(j + 1).scal_(T(R(1) / h));
            }
            for (int i = 0; i < j; ++i)
                rotate(c(i), s(i), H(i, j), H(i + 1, j));
            if (!invariant) {
                const T a = H(j, j), bj = H(j + 1, j);
                const R d = std::sqrt(squaredModulus(a) + squaredModulus(bj));
                c(j) = divide(a, d);
                s(j) = -divide(bj, d);
                rotate(c(j), s(j), H(j, j), H(j + 1, j));
                rotate(c(j), s(j), g(j), g(j + 1));
            }
            k = j + 1;
            estimate = vexa::abs(g(j + 1));
            const bool absolute =
                !(static_cast<double>(scale * estimate) * unscale_ > config_->absoluteTolerance);
            claimed = invariant || absolute || estimate <= noise * beta;
            // A stop request acts after this step, with the steps done so far.
            if (claimed || k >= m || stopRequested()) break;
        }
        claimed = claimed || (k > 0 && meetsTolerance(static_cast<double>(scale * estimate)));

        // Stagnation: the cycle's correction, of norm ||y|| (the basis is orthonormal),
        // is negligible against ||x||, or it barely lowers the preconditioned residual.
        HostVectorAlloc<T> y(k);
        if (k > 0) H.trsv_(SideType::Upper, TransOp::NoTrans, DiagType::NonUnit, g, y);
        if (config_->useStagnationCheck) {
            R yNorm = 0;
            for (int i = 0; i < k; ++i)
                yNorm += squaredModulus(y(i));
            const R eps = std::numeric_limits<R>::epsilon();
            updateStagnation(std::sqrt(yNorm) < eps * x.nrm2_() || estimate >= (R(1) - progress) * beta);
        }
        if (k > 0) {
            std::vector<const Vector<T>*> used;
            for (int i = 0; i < k; ++i)
                used.push_back(&V(i));
            x.axpySum_(std::span<const T>(y.val(), static_cast<std::size_t>(k)), used); // x += sum y_i V_i
        }
        // x took the finite steps; the result reports its residual b - A x.
        if (nonFinite) breakdown(x);

        A.mvm_(TransOp::NoTrans, T(1), x, T(0), w);
        const R tNorm = t.waxpyNrm2_(rhs, T(-1), w); // t = b - A x
        ++result_->iterations;
        checkConvergence(x, static_cast<double>(tNorm), claimed ? Measured::Claim : Measured::TrueResidual);
        M.apply(TransOp::NoTrans, t, r);
        beta = r.nrm2_();
        if (!vexa::IsFinite(beta)) finish(x, vexaSparseBreakdown); // x was measured just now
        scale = beta > R(0) ? tNorm / beta : R(1);
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Gmres::details_(const Platform&, const Preconditioner&, const Matrix<T>&,                  \
                                  const Vector<T>&, Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
