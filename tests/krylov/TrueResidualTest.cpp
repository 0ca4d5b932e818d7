// A claimed convergence is a true one: whenever a solve says it converged, the
// residual b - A x of the x it returns, recomputed independently in double, meets
// the tolerance, and that is the residual the result and the history report. The
// recurrences drift from b - A x by rounding, most where the preconditioner is
// exact (the recurrence then continues on rounding noise) and on ill-conditioned
// matrices; every method checks its claim on b - A x and restarts from it when
// the claim fails.
#include "Catalogue.h"
#include "KrylovTestSupport.h"

#include <cmath>
#include <functional>

namespace krylovtest {
namespace {

template <typename T> class TrueResidual : public ::testing::Test {};
TYPED_TEST_SUITE(TrueResidual, Precisions);

using Setup = std::function<void(Session&)>;

struct Pc {
    const char* name;
    Setup setup;
};

// Every preconditioner of the catalogue, with its default options.
const std::vector<Pc> preconditioners = [] {
    std::vector<Pc> table;
    vexasparse::catalogue::forEach(
        vexasparse::catalogue::Kind::Preconditioner, [&](const vexasparse::catalogue::Entry& e) {
            table.push_back({e.name, [&e](Session& s) {
                                 ASSERT_EQ(e.set(s.handle, s.plan, {}), vexaSparseNoError) << s.lastStatus();
                             }});
        });
    return table;
}();

const Method methods[] = {
    {Kind::Cg},           {Kind::Bicg, 0},      {Kind::Bicg, 1},   {Kind::Bicgstab}, {Kind::Bicgstabl, 1},
    {Kind::Bicgstabl, 2}, {Kind::Bicgstabl, 4}, {Kind::Gmres, 20}, {Kind::Minres},
};

const Pc& pcNamed(const std::string& name) {
    for (const Pc& pc : preconditioners)
        if (name == pc.name) return pc;
    throw std::invalid_argument(name);
}

// tridiag(-1, 2, -1): ILU0 is its exact LU factorisation.
template <typename T> Csr<T> laplacian1D(int n) {
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i) {
        e.push_back({i, i, 2.0});
        if (i > 0) e.push_back({i, i - 1, -1.0});
        if (i + 1 < n) e.push_back({i, i + 1, -1.0});
    }
    return fromEntries<T>(n, e);
}

// 1, 2, ..., 7, 1, 2, ...
template <typename T> std::vector<T> repeating(int n) {
    std::vector<T> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[i] = scalar<T>(1.0 + i % 7);
    return b;
}

// A positive diagonal spread over four orders of magnitude: every preconditioner
// inverts it exactly (up to rounding).
template <typename T> Csr<T> spreadDiagonal(int n) {
    std::vector<double> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        d[i] = std::pow(10.0, 4.0 * i / (n - 1));
    return diagonal<T>(d);
}

// What the solver itself can see of b - A x: it forms b - A x in T, and row i
// rounds by at most (k + 1) eps(T) (|b_i| + sum_j |a_ij x_j|) for a row of k
// entries (twice that for complex products). The recomputation in double may
// differ from it by that much, relative to ||b||; a factor 2 covers the norm.
template <typename T>
double roundingOfResidual(const Csr<T>& A, const std::vector<T>& x, const std::vector<T>& b) {
    double bound = 0;
    for (int i = 0; i < A.n; ++i) {
        double row = std::abs(wide(b[i]));
        for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
            row += std::abs(wide(A.val[k]) * wide(x[A.colInd[k]]));
        const int entries = A.rowPtr[i + 1] - A.rowPtr[i];
        bound += std::pow(tolerance<T>(2.0 * (entries + 1)) * row, 2);
    }
    return std::sqrt(bound) / norm(b);
}

// Whenever the flag says converged: ||b - A x|| / ||b|| recomputed in double
// meets the tolerance (x0 = 0, so ||b|| is the initial residual the relative
// residual is measured against), the result reports that residual, and the
// history's last entry is the result's relative residual.
template <typename T>
bool expectTrueConvergence(const Csr<T>& A, const std::vector<T>& x, const std::vector<T>& b,
                           const Solve<T>& out, const vexaSparseConfig& config) {
    const bool converged =
        out.status == vexaSparseNoError && (out.result.flag == vexaSparseRelativeConvergence ||
                                            out.result.flag == vexaSparseAbsoluteConvergence);
    if (!converged) return false;
    const double measured = trueResidual(A, x, b);
    const double slack = roundingOfResidual(A, x, b);
    if (out.result.flag == vexaSparseRelativeConvergence)
        EXPECT_LE(measured, config.relativeTolerance + slack) << out.text;
    else
        EXPECT_LE(measured * norm(b), config.absoluteTolerance + slack * norm(b)) << out.text;
    EXPECT_NEAR(out.result.relativeResidual, measured, slack) << out.text;
    EXPECT_EQ(out.written().back(), out.result.relativeResidual);
    return true;
}

// A tolerance each precision reaches on these systems: the ones of condition
// 1e4 and more stagnate near cond(A) eps(T) in single precision.
template <typename T> double tightTolerance() {
    return std::max(1e-10, 1e4 * eps<T>());
}

struct ExactCase {
    const char* system; // "tridiagonal", "diagonal" or "identity"
    const char* pc;     // a preconditioner that is exact on that system
};

// Systems on which the preconditioner is exact: after one step the recurrence
// residual is rounding noise, and a method that goes on with it drifts away from
// b - A x. Every method must converge on them, and converge truly.
const ExactCase exactCases[] = {
    {"tridiagonal", "ilu0"}, {"diagonal", "jacobi"}, {"diagonal", "blockjacobi"}, {"diagonal", "ilu0"},
    {"diagonal", "ainv"},    {"diagonal", "fainv"},  {"identity", "none"},
};

// BiCGSTAB(l) with a preconditioner that is exact on A: it converges truly, in one
// Bi-CG step where the factor is exact to cond(A) eps(T).
template <typename T> void expectOneStepWithExactFactor(const Csr<T>& A, int l, const char* pc) {
    System<T> s(A, repeating<T>(A.n));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = tightTolerance<T>();
    const Solve<T> out = solve(s, {Kind::Bicgstabl, l}, config, pcNamed(pc).setup);
    EXPECT_EQ(out.result.flag, vexaSparseRelativeConvergence) << out.text;
    if (eps<T>() < 1e-10) {
        EXPECT_EQ(out.result.iterations, 1);
    }
    expectTrueConvergence(A, s.x, s.b, out, config);
}

template <typename T> Csr<T> exactSystem(const std::string& name, int n) {
    if (name == "tridiagonal") return laplacian1D<T>(n);
    if (name == "diagonal") return spreadDiagonal<T>(n);
    return diagonal<T>(std::vector<double>(static_cast<size_t>(n), 1.0));
}

TYPED_TEST(TrueResidual, every_method_converges_truly_with_an_exact_preconditioner) {
    using T = TypeParam;
    const int n = 200;
    for (const ExactCase& c : exactCases)
        for (const Method& m : methods) {
            SCOPED_TRACE(std::string(c.system) + " " + c.pc + " " + methodName(m));
            const Csr<T> A = exactSystem<T>(c.system, n);
            System<T> s(A, repeating<T>(n));
            vexaSparseConfig config = Session().config();
            config.relativeTolerance = tightTolerance<T>();
            config.maxIterations = 50;
            const Solve<T> out = solve(s, m, config, pcNamed(c.pc).setup);
            EXPECT_TRUE(expectTrueConvergence(A, s.x, s.b, out, config)) << out.text;
            // The factors are exact up to cond(A) eps(T), which is 2e-3 in single
            // precision for the tridiagonal matrix: a few more iterations there.
            EXPECT_LE(out.result.iterations, eps<T>() > 1e-10 ? 10 : 3) << out.text;
        }
}

struct RealCase {
    const char* matrix;
    bool hermitian; // CG and MINRES apply
};

// Small matrices of the shared collection, well and ill conditioned, SPD and not.
const RealCase realCases[] = {
    {"bcsstk01.mtx", true}, {"nos6.mtx", true},     {"orsirr_1.mtx", false},
    {"fs1831.mtx", false},  {"young1c.mtx", false},
};

TYPED_TEST(TrueResidual, every_claimed_convergence_on_real_matrices_is_true) {
    using T = TypeParam;
    int converged = 0, solves = 0;
    for (const RealCase& c : realCases) {
        if (std::string(c.matrix) == "young1c.mtx" && !vexa::isComplex<T>) continue;
        const Csr<T>& A = shared<T>(c.matrix);
        for (const Pc& pc : preconditioners)
            for (const Method& m : methods) {
                if (!c.hermitian && (m.kind == Kind::Cg || m.kind == Kind::Minres)) continue;
                SCOPED_TRACE(std::string(c.matrix) + " " + pc.name + " " + methodName(m));
                System<T> s(A, rhs<T>(A.n));
                vexaSparseConfig config = Session().config();
                config.relativeTolerance = tightTolerance<T>();
                config.maxIterations = 300;
                const Solve<T> out = solve(s, m, config, pc.setup);
                if (out.status == vexaSparsePreconditionerError) continue; // FSAI on a nonsymmetric matrix
                ++solves;
                converged += expectTrueConvergence(A, s.x, s.b, out, config);
            }
    }
    // Enough of the solves converge for the check above to mean something.
    EXPECT_GE(converged, solves / 3);
}

// The claim is also checked against the absolute tolerance.
TYPED_TEST(TrueResidual, absolute_convergence_is_measured_on_b_minus_a_x) {
    using T = TypeParam;
    const int n = 200;
    for (const Method& m : methods) {
        SCOPED_TRACE(methodName(m));
        const Csr<T> A = laplacian1D<T>(n);
        System<T> s(A, repeating<T>(n));
        vexaSparseConfig config = Session().config();
        config.relativeTolerance = 1e-300; // must be positive
        config.absoluteTolerance = tightTolerance<T>() * norm(s.b);
        config.maxIterations = 50;
        const Solve<T> out = solve(s, m, config, pcNamed("ilu0").setup);
        // An exactly zero residual passes the relative test first.
        EXPECT_TRUE(expectTrueConvergence(A, s.x, s.b, out, config)) << out.text;
    }
}

// Reported: BiCGSTAB(L) with ILU0 on tridiag(-1, 2, -1), n = 200, b = 1 ... 7,
// claimed 1.7e-11 at a true 1.8e-3: after the first Bi-CG step the residual was
// converged and the rest of the cycle worked on rounding noise.
TYPED_TEST(TrueResidual, bicgstabl_ilu0_exact_tridiagonal_reports_true_residual) {
    using T = TypeParam;
    const int n = 200;
    for (int l : {1, 2, 3, 4}) {
        SCOPED_TRACE(l);
        expectOneStepWithExactFactor(laplacian1D<T>(n), l, "ilu0");
    }
}

// Reported: BiCGSTAB(L) with ILU0 or FSAI on a diagonal matrix claimed 1e-12 at a
// true 1e-2.
TYPED_TEST(TrueResidual, bicgstabl_exact_preconditioner_on_diagonal_reports_true_residual) {
    using T = TypeParam;
    const int n = 200;
    for (const char* pc : {"ilu0", "fainv"}) {
        SCOPED_TRACE(pc);
        expectOneStepWithExactFactor(spreadDiagonal<T>(n), 2, pc);
    }
}

// Reported: MINRES without a preconditioner on an ill-conditioned SPD structural
// matrix claimed 3e-11 at a true 5e-8. The claim now fails on b - A x and the
// Lanczos process restarts from it.
TEST(TrueResidualDouble, minres_ill_conditioned_spd_reports_true_residual) {
    using T = double;
    const Csr<T>& A = shared<T>("bcsstk01.mtx");
    System<T> s(A, rhs<T>(A.n));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = 1e-10;
    config.maxIterations = 2000;
    const Solve<T> out = solve(s, {Kind::Minres}, config, noPreconditioner);
    EXPECT_TRUE(expectTrueConvergence(A, s.x, s.b, out, config)) << out.text;
}

// Reported: GMRES(50) with Jacobi on orsirr_1 and only an absolute tolerance
// stalled at a relative residual of 3e-7 for 2000 cycles, while the relative
// tolerance converged in 15: every cycle ended once the preconditioned estimate,
// a thousand times smaller than b - A x, met the absolute tolerance.
TEST(TrueResidualDouble, gmres_with_an_absolute_tolerance_runs_whole_cycles) {
    using T = double;
    const Csr<T>& A = shared<T>("orsirr_1.mtx");
    System<T> s(A, rhs<T>(A.n));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = 1e-300; // must be positive
    config.absoluteTolerance = 1e-10 * norm(s.b);
    config.maxIterations = 100;
    const Solve<T> out = solve(s, {Kind::Gmres, 50}, config, jacobi);
    EXPECT_EQ(out.result.flag, vexaSparseAbsoluteConvergence) << out.text;
    EXPECT_TRUE(expectTrueConvergence(A, s.x, s.b, out, config)) << out.text;
}

// With useBestAnswer the iterate chosen by its recurrence residual is reported
// with the residual it really has. Without tolerances the recurrence runs far
// below what x achieves on an ill-conditioned matrix.
TYPED_TEST(TrueResidual, best_answer_reports_the_true_residual_of_the_best_iterate) {
    using T = TypeParam;
    const Csr<T>& A = shared<T>("bcsstk01.mtx");
    for (const Method& m : {Method{Kind::Cg}, Method{Kind::Bicgstab}, Method{Kind::Minres}}) {
        SCOPED_TRACE(methodName(m));
        System<T> s(A, rhs<T>(A.n));
        vexaSparseConfig config = Session().config();
        config.relativeTolerance = 1e-300; // must be positive
        config.absoluteTolerance = 1e-300;
        config.maxIterations = 400;
        config.useBestAnswer = 1;
        const Solve<T> out = solve(s, m, config, noPreconditioner);
        ASSERT_NE(out.result.flag, vexaSparseRelativeConvergence) << out.text;
        const double measured = trueResidual(A, s.x, s.b);
        EXPECT_NEAR(out.result.relativeResidual, measured, roundingOfResidual(A, s.x, s.b)) << out.text;
        EXPECT_NEAR(out.result.absoluteResidual, measured * norm(s.b),
                    roundingOfResidual(A, s.x, s.b) * norm(s.b));
    }
}

// A solve that ends without converging (here at the iteration limit, past the
// accuracy the precision allows, where the recurrences run far below b - A x)
// reports the residual its x has, in the result and the history's last entry.
TYPED_TEST(TrueResidual, a_solve_that_does_not_converge_reports_the_true_residual) {
    using T = TypeParam;
    const Csr<T>& A = shared<T>("bcsstk01.mtx");
    for (const Method& m : methods) {
        SCOPED_TRACE(methodName(m));
        System<T> s(A, rhs<T>(A.n));
        vexaSparseConfig config = Session().config();
        config.relativeTolerance = 1e-300; // must be positive
        config.absoluteTolerance = 1e-300;
        config.maxIterations = 400;
        config.useStagnationCheck = 0;
        const Solve<T> out = solve(s, m, config, noPreconditioner);
        ASSERT_NE(out.result.flag, vexaSparseRelativeConvergence) << out.text;
        ASSERT_NE(out.result.flag, vexaSparseAbsoluteConvergence) << out.text;
        const double measured = trueResidual(A, s.x, s.b);
        if (!std::isfinite(measured)) continue; // a breakdown may leave no usable x
        EXPECT_NEAR(out.result.relativeResidual, measured, roundingOfResidual(A, s.x, s.b)) << out.text;
        EXPECT_EQ(out.written().back(), out.result.relativeResidual);
    }
}

// A restart from b - A x goes on within the iteration limit: on a matrix where
// the first claim fails the solve still ends converged or at the limit, never
// with a claim that is not true, and every history entry up to the last is
// written.
TYPED_TEST(TrueResidual, a_failed_claim_restarts_within_the_limits) {
    using T = TypeParam;
    const Csr<T>& A = shared<T>("nos6.mtx");
    for (const Method& m : methods) {
        if (m.kind == Kind::Gmres) continue; // measures b - A x every cycle
        SCOPED_TRACE(methodName(m));
        System<T> s(A, rhs<T>(A.n));
        vexaSparseConfig config = Session().config();
        config.relativeTolerance = std::max(1e-12, 10 * eps<T>());
        config.maxIterations = 3000;
        const Solve<T> out = solve(s, m, config, jacobi);
        EXPECT_LE(out.result.iterations, config.maxIterations);
        for (double h : out.written())
            EXPECT_GE(h, 0.0);
        expectTrueConvergence(A, s.x, s.b, out, config);
    }
}

} // namespace
} // namespace krylovtest
