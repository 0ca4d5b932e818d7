// The edge cases of the methods: the identity matrix, GMRES without Arnoldi steps
// (restart 0) or with an invariant Krylov space, BiCGSTAB(L) with l = 0, the
// stagnation exits, and the operations BiCG asks of a caller's preconditioner
// and product.
#include "KrylovTestSupport.h"

#include <algorithm>

namespace krylovtest {
namespace {

template <typename T> class EdgeCases : public ::testing::Test {};
TYPED_TEST_SUITE(EdgeCases, Precisions);

struct IdentityCase {
    const char* name;
    Method method;
    bool unitResidual; // r0 = 2 e_3, or a general vector
    vexaSparseFlag flag;
    int iterations;
    bool solved; // x = b; otherwise x is left as it started
};

// With A = I every method solves in one iteration. BiCGSTAB and BiCGSTAB(L)
// meet s = 0 (R_0 = 0) after their first Bi-CG step and stop there instead of
// dividing by the zeros that follow (t^H t, sigma_1, r~^H U_2); MINRES meets a
// zero second Lanczos norm, the end of its Krylov space, and takes the update it
// has. MINRES's zero needs exact arithmetic (r0 along a unit vector): otherwise
// it is a rounding-level norm and the solve simply converges. For GMRES a general
// r0 leaves H(1, 0) at rounding level instead of 0.
const IdentityCase identityCases[] = {
    {"bicg", {Kind::Bicg, 0}, true, vexaSparseRelativeConvergence, 1, true},
    {"bicg_explicit_transpose", {Kind::Bicg, 1}, true, vexaSparseRelativeConvergence, 1, true},
    {"bicg_general", {Kind::Bicg, 0}, false, vexaSparseRelativeConvergence, 1, true},
    {"bicgstab_converges_on_identity", {Kind::Bicgstab}, true, vexaSparseRelativeConvergence, 1, true},
    {"bicgstab_converges_on_identity_general",
     {Kind::Bicgstab},
     false,
     vexaSparseRelativeConvergence,
     1,
     true},
    {"bicgstabl1_converges_on_identity", {Kind::Bicgstabl, 1}, false, vexaSparseRelativeConvergence, 1, true},
    {"bicgstabl2_converges_on_identity", {Kind::Bicgstabl, 2}, false, vexaSparseRelativeConvergence, 1, true},
    {"full_gmres", {Kind::Gmres, 50}, true, vexaSparseRelativeConvergence, 1, true},
    {"full_gmres_noise_level_krylov_space", {Kind::Gmres, 50}, false, vexaSparseRelativeConvergence, 1, true},
    {"gmres4_noise_level_krylov_space", {Kind::Gmres, 4}, false, vexaSparseRelativeConvergence, 1, true},
    {"minres_exhausted_krylov_space_on_identity",
     {Kind::Minres},
     true,
     vexaSparseRelativeConvergence,
     1,
     true},
};

TYPED_TEST(EdgeCases, identity_matrix) {
    using T = TypeParam;
    const int n = 9;
    for (const IdentityCase& c : identityCases) {
        SCOPED_TRACE(c.name);
        std::vector<T> start(n), b = rhs<T>(n);
        for (int i = 0; i < n; ++i)
            start[i] = scalar<T>(0.25 * i, vexa::isComplex<T> ? -0.5 : 0.0);
        if (c.unitResidual) {
            b = start;
            b[3] += T(2); // exact: b - x0 = 2 e_3
        }
        System<T> s(diagonal<T>(std::vector<double>(n, 1.0)), b);
        s.x = start;
        vexaSparseConfig config = Session().config();
        config.useInitialGuess = 1;
        const Solve<T> out = solve(s, c.method, config, noPreconditioner);
        EXPECT_EQ(out.result.flag, c.flag) << out.text;
        EXPECT_EQ(out.result.iterations, c.iterations);
        if (c.solved) {
            EXPECT_LE(distance(s.x, s.b), tolerance<T>(10));
            EXPECT_LE(out.result.relativeResidual, tolerance<T>(10));
        } else {
            EXPECT_EQ(distance(s.x, start), 0.0);
        }
    }
}

// restart 0 would take no Arnoldi step and never change x: the solve refuses to
// start, as BiCGSTAB(L) does with l = 0.
TYPED_TEST(EdgeCases, gmres_restart_zero_is_an_argument_error) {
    using T = TypeParam;
    System<T> s(convectionDiffusion<T>(5, 0.5), rhs<T>(25));
    std::fill(s.x.begin(), s.x.end(), scalar<T>(0.5));
    const std::vector<T> start = s.x;
    vexaSparseConfig config = Session().config();
    config.useInitialGuess = 1;
    config.maxIterations = 6;
    const Solve<T> out = solve(s, {Kind::Gmres, 0}, config, noPreconditioner);
    EXPECT_EQ(out.status, vexaSparseArgumentError);
    EXPECT_EQ(out.text, "argument error: solverOpts.restart > 0 is required to run gmres");
    EXPECT_EQ(out.history, std::vector<double>(7, -1.0)); // no iteration was recorded
    EXPECT_EQ(s.x, start);
}

// b = 3 e_2 on diag(1 ... n): V_0 = e_2 and A V_0 = 2 V_0, so the first Arnoldi
// step ends with H(1, 0) = 0 exactly. The cycle must stop there without dividing
// by zero, and x = 1.5 e_2 exactly.
TYPED_TEST(EdgeCases, gmres_invariant_krylov_space_ends_the_cycle_cleanly) {
    using T = TypeParam;
    const int n = 12;
    std::vector<double> d(n);
    for (int i = 0; i < n; ++i)
        d[i] = i + 1.0;
    for (int restart : {1, 5, n, 3 * n}) {
        SCOPED_TRACE(restart);
        std::vector<T> b(n, T(0));
        b[1] = scalar<T>(3.0);
        System<T> s(diagonal<T>(d), b);
        const Solve<T> out = solve(s, {Kind::Gmres, restart}, Session().config(), noPreconditioner);
        EXPECT_EQ(out.result.flag, vexaSparseRelativeConvergence) << out.text;
        EXPECT_EQ(out.result.iterations, 1);
        EXPECT_EQ(out.result.absoluteResidual, 0.0);
        std::vector<T> expected(n, T(0));
        expected[1] = scalar<T>(1.5);
        EXPECT_EQ(distance(s.x, expected), 0.0);
    }
}

// A preconditioner that maps every residual to zero leaves GMRES nothing to
// build a basis from: x stays as it is instead of turning into NaN.
TYPED_TEST(EdgeCases, gmres_with_a_vanishing_preconditioned_residual_leaves_x_alone) {
    using T = TypeParam;
    System<T> s(convectionDiffusion<T>(4, 0.5), rhs<T>(16));
    vexaSparseConfig config = Session().config();
    config.maxIterations = 3;
    const Solve<T> out = solve(s, {Kind::Gmres, 5}, config, [](Session& session) {
        vexaSparseUserDefinedOptions o{};
        Api<T>::userFunction(o) = [](char, const Public<T>*, Public<T>* y, void*) {
            std::fill_n(reinterpret_cast<T*>(y), 16, T(0));
        };
        ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(session.handle, session.plan, &o, nullptr),
                  vexaSparseNoError);
    });
    EXPECT_EQ(out.result.flag, vexaSparseMaxIterationsReached) << out.text;
    EXPECT_EQ(out.written(), std::vector<double>(4, 1.0));
    EXPECT_EQ(s.x, std::vector<T>(16, T(0)));
}

// l = 0 passes the option check, but the method needs at least one Bi-CG step:
// the solve refuses to start instead of reading past its arrays.
TYPED_TEST(EdgeCases, bicgstabl_with_l_zero_is_an_argument_error) {
    using T = TypeParam;
    System<T> s(convectionDiffusion<T>(4, 0.5), rhs<T>(16));
    std::fill(s.x.begin(), s.x.end(), scalar<T>(7.0));
    const Solve<T> out = solve(s, {Kind::Bicgstabl, 0}, Session().config(), noPreconditioner);
    EXPECT_EQ(out.status, vexaSparseArgumentError);
    EXPECT_EQ(out.text, "argument error: solverOpts.l > 0 is required to run bicgstabl");
    EXPECT_EQ(s.x, std::vector<T>(16, scalar<T>(7.0)));
}

// x0 = (1e18, 0 ...), b = (1e18, 1 ...) on a spread diagonal: r0 = (0, 1 ...) and
// every update is negligible against ||x|| ~ 1e18 in every precision.
template <typename T> std::unique_ptr<System<T>> stagnatingSystem() {
    const int n = 40;
    std::vector<double> d(n);
    for (int i = 0; i < n; ++i)
        d[i] = i == 0 ? 1.0 : 1.0 + 9.0 * (i - 1) / (n - 2);
    std::vector<T> b(n, T(1));
    b[0] = scalar<T>(1e18);
    auto s = std::make_unique<System<T>>(diagonal<T>(d), b);
    s->x[0] = scalar<T>(1e18);
    return s;
}

struct StagnationCase {
    const char* name;
    Method method;
    vexaSparseFlag flag; // with the stagnation test on
    int iterations;
};

// BiCG and MINRES count one negligible update per iteration, BiCGSTAB two (one
// per half-step), GMRES and BiCGSTAB(L) one per cycle.
const StagnationCase stagnationCases[] = {
    {"bicg", {Kind::Bicg, 0}, vexaSparseStagnation, 5},
    {"bicgstab", {Kind::Bicgstab}, vexaSparseStagnation, 3},
    {"minres", {Kind::Minres}, vexaSparseStagnation, 5},
    {"gmres2", {Kind::Gmres, 2}, vexaSparseStagnation, 5},
    {"bicgstabl2", {Kind::Bicgstabl, 2}, vexaSparseStagnation, 5},
};

TYPED_TEST(EdgeCases, stagnation_exits) {
    using T = TypeParam;
    for (const StagnationCase& c : stagnationCases)
        for (int check : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (check ? " checked" : " unchecked"));
            const auto s = stagnatingSystem<T>();
            vexaSparseConfig config = Session().config();
            config.useInitialGuess = 1;
            config.useStagnationCheck = check;
            config.relativeTolerance = 1e-12;
            config.maxIterations = 6;
            const Solve<T> out = solve(*s, c.method, config, noPreconditioner);
            EXPECT_EQ(out.result.flag, check ? c.flag : vexaSparseMaxIterationsReached) << out.text;
            EXPECT_EQ(out.result.iterations, check ? c.iterations : 6);
        }
}

// Jacobi supplied by the caller: y = op(D)^-1 x, with every operation recorded.
template <typename T> struct CallerJacobi {
    std::vector<T> inverse;
    std::string ops;

    static void apply(char op, const Public<T>* xp, Public<T>* yp, void* user) {
        auto& self = *static_cast<CallerJacobi*>(user);
        const T* x = reinterpret_cast<const T*>(xp);
        T* y = reinterpret_cast<T*>(yp);
        self.ops += op;
        for (size_t i = 0; i < self.inverse.size(); ++i)
            y[i] = (op == 'C' ? vexa::conj(self.inverse[i]) : self.inverse[i]) * x[i];
    }
};

template <typename T> CallerJacobi<T> callerJacobi(const Csr<T>& A) {
    CallerJacobi<T> p;
    for (int i = 0; i < A.n; ++i)
        for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
            if (A.colInd[k] == i) p.inverse.push_back(T(1) / A.val[k]);
    return p;
}

// Only BiCG's shadow recurrence applies M^-H; it must reach the caller as 'C',
// and the caller's Jacobi must then give the iterates of the built-in one.
TYPED_TEST(EdgeCases, caller_preconditioner_receives_the_shadow_operation) {
    using T = TypeParam;
    const Method methods[] = {{Kind::Bicg, 0},      {Kind::Bicg, 1},   {Kind::Bicgstab},
                              {Kind::Bicgstabl, 2}, {Kind::Gmres, 10}, {Kind::Minres}};
    const Csr<T> A = convectionDiffusion<T>(8, 0.5, 1.0);
    for (const Method& m : methods) {
        SCOPED_TRACE(methodName(m));
        CallerJacobi<T> caller = callerJacobi(A);
        System<T> a(A, rhs<T>(A.n)), b(A, rhs<T>(A.n));
        vexaSparseConfig config = Session().config();
        config.relativeTolerance = reachable<T>();
        config.maxIterations = 300;
        const Solve<T> builtIn = solve(a, m, config, jacobi);
        const Solve<T> supplied = solve(b, m, config, [&](Session& s) {
            vexaSparseUserDefinedOptions o{};
            Api<T>::userFunction(o) = &CallerJacobi<T>::apply;
            ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(s.handle, s.plan, &o, &caller),
                      vexaSparseNoError)
                << s.lastStatus();
        });
        if (m.kind == Kind::Minres) {
            // A nonsymmetric matrix is no system for MINRES: only the operations count here.
            EXPECT_EQ(supplied.result.flag, builtIn.result.flag);
        } else {
            EXPECT_EQ(builtIn.result.flag, vexaSparseRelativeConvergence) << builtIn.text;
            EXPECT_EQ(supplied.result.iterations, builtIn.result.iterations);
            const std::vector<double> h = supplied.written(), ref = builtIn.written();
            for (size_t k = 0; k < std::min(h.size(), ref.size()); ++k)
                EXPECT_NEAR(h[k], ref[k], tolerance<T>(100) * static_cast<double>(k + 1))
                    << "iteration " << k;
        }
        const auto count = [&](char op) {
            return static_cast<int>(std::count(caller.ops.begin(), caller.ops.end(), op));
        };
        EXPECT_EQ(count('T'), 0);
        EXPECT_EQ(count('C'), m.kind == Kind::Bicg ? count('N') : 0);
        EXPECT_GT(count('N'), 0);
    }
}

// Without an explicit transpose BiCG asks a matrix-free operator for A^H x with
// 'C'; an explicit transpose of such an operator cannot be formed.
TYPED_TEST(EdgeCases, matrix_free_bicg_uses_the_conjugate_transpose_product) {
    using T = TypeParam;
    const Csr<T> A = convectionDiffusion<T>(8, 0.5, 1.0);
    System<T> csr(A, rhs<T>(A.n)), free(A, rhs<T>(A.n));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = reachable<T>();
    const Solve<T> ref = solve(csr, {Kind::Bicg, 0}, config, noPreconditioner);
    const Solve<T> out = solve(free, {Kind::Bicg, 0}, config, noPreconditioner, Form::MatrixFree);
    EXPECT_EQ(out.result.flag, vexaSparseRelativeConvergence) << out.text;
    EXPECT_EQ(out.result.iterations, ref.result.iterations);
    EXPECT_LE(distance(free.x, csr.x), tolerance<T>(1000));

    System<T> again(A, rhs<T>(A.n));
    const Solve<T> refused = solve(again, {Kind::Bicg, 1}, config, noPreconditioner, Form::MatrixFree);
    EXPECT_EQ(refused.status, vexaSparseFeatureNotImplemented) << refused.text;
}

} // namespace
} // namespace krylovtest
