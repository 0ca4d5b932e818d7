// Identities between the methods, checked on their residual histories: BiCG is
// CG on Hermitian positive definite systems, BiCGSTAB(1) is BiCGSTAB, the
// explicit transpose changes nothing, MINRES never lets its residual grow, and
// MINRES and GMRES reach the minimal residuals over their Krylov spaces computed
// densely in double.
#include "KrylovTestSupport.h"

namespace krylovtest {
namespace {

template <typename T> class Identities : public ::testing::Test {
protected:
    static vexaSparseConfig config(double tolerance, int maxIterations) {
        vexaSparseConfig c = Session().config();
        c.relativeTolerance = tolerance;
        c.maxIterations = maxIterations;
        return c;
    }
    // Two runs that compute the same iterates in exact arithmetic: the same
    // number of iterations, and histories (relative to ||r0||) apart by rounding
    // that may grow by `perIteration` units of T per iteration.
    static void expectSameRun(const Solve<T>& a, const Solve<T>& b, double perIteration) {
        EXPECT_EQ(a.result.flag, vexaSparseRelativeConvergence) << a.text;
        EXPECT_EQ(b.result.flag, vexaSparseRelativeConvergence) << b.text;
        EXPECT_EQ(a.result.iterations, b.result.iterations);
        const std::vector<double> ha = a.written(), hb = b.written();
        for (size_t k = 0; k < std::min(ha.size(), hb.size()); ++k)
            EXPECT_NEAR(ha[k], hb[k], tolerance<T>(perIteration * static_cast<double>(k + 1)))
                << "iteration " << k;
    }
};
TYPED_TEST_SUITE(Identities, Precisions);

// r~ stays equal to r, so rho, sigma and every update are CG's; in the complex
// precisions the matrix is Hermitian but not real.
TYPED_TEST(Identities, bicg_repeats_cg_on_hermitian_positive_definite_systems) {
    using T = TypeParam;
    for (int explicitTranspose : {0, 1}) {
        SCOPED_TRACE(explicitTranspose);
        System<T> a(poisson2D<T>(16), rhs<T>(256)), b(poisson2D<T>(16), rhs<T>(256));
        const vexaSparseConfig c = this->config(reachable<T>(), 400);
        const Solve<T> cg = solve(a, {Kind::Cg}, c, noPreconditioner);
        const Solve<T> bicg = solve(b, {Kind::Bicg, explicitTranspose}, c, noPreconditioner);
        this->expectSameRun(bicg, cg, 10);
        EXPECT_LE(distance(b.x, a.x), tolerance<T>(100));
    }
}

// BiCGSTAB(1) runs the same recurrences in another order (the correction of x is
// accumulated and mapped through M^-1 once): up to rounding, the same iterates.
TYPED_TEST(Identities, bicgstabl1_repeats_bicgstab) {
    using T = TypeParam;
    for (bool withJacobi : {false, true}) {
        SCOPED_TRACE(withJacobi);
        const Csr<T> A = convectionDiffusion<T>(10, 0.5, 1.0);
        System<T> a(A, rhs<T>(A.n)), b(A, rhs<T>(A.n));
        const vexaSparseConfig c = this->config(reachable<T>(), 400);
        const Solve<T> ref = solve(a, {Kind::Bicgstab}, c, withJacobi ? jacobi : noPreconditioner);
        const Solve<T> l1 = solve(b, {Kind::Bicgstabl, 1}, c, withJacobi ? jacobi : noPreconditioner);
        this->expectSameRun(l1, ref, 1000);
        EXPECT_LE(distance(b.x, a.x), tolerance<T>(100));
    }
}

// BiCGSTAB(l) without a preconditioner from x = 0, in double: the Bi-CG part as
// published, the minimal-residual polynomial by the normal equations of
// min ||R_0 - sum gamma_j R_j|| instead of Gram-Schmidt. The relative residual of
// each outer iteration.
template <typename T>
std::vector<double> referenceBicgstabl(const Csr<T>& A, const std::vector<T>& b, int l, int outer) {
    using V = std::vector<Wide>;
    const size_t n = b.size();
    const auto dot = [](const V& x, const V& y) { // x^H y
        Wide s = 0;
        for (size_t i = 0; i < x.size(); ++i)
            s += std::conj(x[i]) * y[i];
        return s;
    };
    const auto apply = [&](const V& v) {
        V y(n);
        for (int i = 0; i < A.n; ++i)
            for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
                y[i] += wide(A.val[k]) * v[A.colInd[k]];
        return y;
    };
    V r(n), u(n);
    for (size_t i = 0; i < n; ++i)
        r[i] = wide(b[i]);
    const V rt = r;
    const double r0 = std::sqrt(dot(r, r).real());
    Wide rho0 = 1, alpha = 0, omega = 1;
    std::vector<double> history{1.0};
    for (int it = 0; it < outer; ++it) {
        std::vector<V> R(l + 1, V(n)), U(l + 1, V(n));
        R[0] = r;
        U[0] = u;
        rho0 = -omega * rho0;
        for (int j = 0; j < l; ++j) {
            const Wide rho1 = dot(rt, R[j]);
            const Wide beta = alpha * rho1 / rho0;
            rho0 = rho1;
            for (int i = 0; i <= j; ++i)
                for (size_t k = 0; k < n; ++k)
                    U[i][k] = R[i][k] - beta * U[i][k];
            U[j + 1] = apply(U[j]);
            alpha = rho0 / dot(rt, U[j + 1]);
            for (int i = 0; i <= j; ++i)
                for (size_t k = 0; k < n; ++k)
                    R[i][k] -= alpha * U[i + 1][k];
            R[j + 1] = apply(R[j]);
        }
        // G gamma = c with G_ij = R_i^H R_j, c_i = R_i^H R_0 (i, j = 1 ... l), by elimination.
        std::vector<V> G(l, V(l + 1));
        for (int i = 0; i < l; ++i) {
            for (int j = 0; j < l; ++j)
                G[i][j] = dot(R[i + 1], R[j + 1]);
            G[i][l] = dot(R[i + 1], R[0]);
        }
        for (int p = 0; p < l; ++p)
            for (int i = p + 1; i < l; ++i) {
                const Wide f = G[i][p] / G[p][p];
                for (int j = p; j <= l; ++j)
                    G[i][j] -= f * G[p][j];
            }
        V gamma(l);
        for (int i = l - 1; i >= 0; --i) {
            Wide s = G[i][l];
            for (int j = i + 1; j < l; ++j)
                s -= G[i][j] * gamma[j];
            gamma[i] = s / G[i][i];
        }
        r = R[0];
        u = U[0];
        for (int j = 1; j <= l; ++j)
            for (size_t k = 0; k < n; ++k) {
                r[k] -= gamma[j - 1] * R[j][k];
                u[k] -= gamma[j - 1] * U[j][k];
            }
        omega = gamma[l - 1];
        history.push_back(std::sqrt(dot(r, r).real()) / r0);
    }
    return history;
}

// The Gram-Schmidt form of the minimal-residual part against the normal
// equations. The first outer iteration runs every formula of the method (l Bi-CG
// steps, the polynomial, the updates); later ones drift apart at a rate set by
// the conditioning of R_1 ... R_l, so only the first is compared.
TYPED_TEST(Identities, bicgstabl_first_iteration_reaches_the_reference_residual) {
    using T = TypeParam;
    const Csr<T> A = convectionDiffusion<T>(10, 0.5, 1.0);
    for (int l : {2, 3}) {
        SCOPED_TRACE(l);
        System<T> s(A, rhs<T>(A.n));
        const Solve<T> out =
            solve(s, {Kind::Bicgstabl, l}, this->config(reachable<T>(), 1), noPreconditioner);
        const double ref = referenceBicgstabl(A, s.b, l, 1)[1];
        EXPECT_NEAR(out.history[1], ref, tolerance<T>(100) * ref);
    }
}

// A^H x by the transposed product of A, or by the product of A^H formed once.
TYPED_TEST(Identities, explicit_transpose_changes_nothing) {
    using T = TypeParam;
    const Csr<T> A = convectionDiffusion<T>(12, 0.5, 1.0);
    System<T> a(A, rhs<T>(A.n)), b(A, rhs<T>(A.n));
    const vexaSparseConfig c = this->config(reachable<T>(), 400);
    const Solve<T> implicitly = solve(a, {Kind::Bicg, 0}, c, jacobi);
    const Solve<T> explicitly = solve(b, {Kind::Bicg, 1}, c, jacobi, Form::Coo);
    this->expectSameRun(explicitly, implicitly, 10);
    EXPECT_LE(distance(b.x, a.x), tolerance<T>(100));
}

TYPED_TEST(Identities, minres_history_never_increases_on_indefinite_systems) {
    using T = TypeParam;
    const Csr<T>& si2 = shared<T>("Si2.mtx");
    const Csr<T> shifted = shiftedPoisson<T>(12, 1.0); // Hermitian, not real, in the complex precisions
    for (const Csr<T>* A : {&si2, &shifted}) {
        System<T> s(*A, rhs<T>(A->n));
        const Solve<T> out = solve(s, {Kind::Minres}, this->config(reachable<T>(), 2000), noPreconditioner);
        EXPECT_EQ(out.result.flag, vexaSparseRelativeConvergence) << out.text;
        const std::vector<double> h = out.written();
        for (size_t k = 1; k < h.size(); ++k)
            EXPECT_LE(h[k], h[k - 1] * (1 + tolerance<T>(10))) << "iteration " << k;
    }
}

// The first reported iteration holds two updates of x, so entry k of MINRES's
// history is the minimal residual over K_{k+1}. Finite-precision Lanczos lags
// behind the dense reference once orthogonality is lost, so only the first
// iterations are compared.
TYPED_TEST(Identities, minres_reaches_the_minimal_residuals) {
    using T = TypeParam;
    const Csr<T> A = shiftedPoisson<T>(10, 1.0);
    System<T> s(A, rhs<T>(A.n));
    const Solve<T> out = solve(s, {Kind::Minres}, this->config(reachable<T>(), 200), noPreconditioner);
    const std::vector<double> h = out.written();
    const std::vector<double> ref = minimalResiduals(A, s.b, 12);
    ASSERT_GE(h.size(), 11u);
    for (size_t k = 1; k <= 10; ++k)
        EXPECT_NEAR(h[k], ref[k + 1], tolerance<T>(20.0 * static_cast<double>(k)) * ref[k + 1])
            << "iteration " << k;
}

// One cycle of GMRES(m) minimises the residual over K_m: without a preconditioner
// its first history entry is the reference's m-th. With m >= n the first cycle is
// full GMRES and solves the system, with a preconditioner too.
TYPED_TEST(Identities, gmres_cycle_reaches_the_minimal_residual) {
    using T = TypeParam;
    const Csr<T> A = convectionDiffusion<T>(6, 0.5, 1.0);
    const std::vector<double> ref = minimalResiduals(A, rhs<T>(A.n), 6);
    for (int m : {1, 2, 4, 6}) {
        SCOPED_TRACE(m);
        System<T> s(A, rhs<T>(A.n));
        const Solve<T> out = solve(s, {Kind::Gmres, m}, this->config(reachable<T>(), 1), noPreconditioner);
        EXPECT_NEAR(out.history[1], ref[m], tolerance<T>(50.0 * m) * ref[m]);
    }
    for (bool withJacobi : {false, true})
        for (int m : {A.n, A.n + 7}) {
            SCOPED_TRACE(std::to_string(m) + (withJacobi ? " jacobi" : ""));
            System<T> s(A, rhs<T>(A.n));
            const Solve<T> out = solve(s, {Kind::Gmres, m}, this->config(reachable<T>(), 5),
                                       withJacobi ? jacobi : noPreconditioner);
            EXPECT_EQ(out.result.flag, vexaSparseRelativeConvergence) << out.text;
            EXPECT_EQ(out.result.iterations, 1);
            EXPECT_LE(s.residual(), reachable<T>());
        }
}

} // namespace
} // namespace krylovtest
