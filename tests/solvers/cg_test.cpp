// Conjugate gradients through the exported interface, on the host: every data
// form, with and without Jacobi, on a generated Poisson problem and on matrices of
// the shared collection. The returned x is judged by ||b - A x|| / ||b|| recomputed
// in double, which must agree with the residual the solver reported.
#include "SolverTestSupport.h"

#include <cstring>

namespace solvertest {
namespace {

const Form forms[] = {Form::CsrZero, Form::CsrOne, Form::Csc, Form::Coo, Form::MatrixFree};

// How far the recomputed residual may drift from the recurrence residual after k
// iterations: k roundings of products of size ||A|| ||x||, against ||b||.
template <typename T> double drift(const System<T>& s, int k) {
    return tolerance<T>(4.0 * (k + 1)) * normInf(s.A) * norm(s.x) / norm(s.b);
}

// The reported outcome of a converged solve agrees with the recomputed residual.
template <typename T> void expectSolved(const System<T>& s, const vexaSparseResult& r, double tol) {
    EXPECT_EQ(r.flag, vexaSparseRelativeConvergence);
    EXPECT_LE(r.relativeResidual, tol);
    // No initial guess: r0 = b, so the relative residual is measured against ||b||.
    EXPECT_NEAR(r.initialResidual, norm(s.b), tolerance<T>(10 + std::sqrt(s.A.n)) * norm(s.b));
    EXPECT_NEAR(s.residual(), r.relativeResidual, drift(s, r.iterations))
        << "after " << r.iterations << " iterations";
}

template <typename T> class Cg : public ::testing::Test {};
TYPED_TEST_SUITE(Cg, Precisions);

TYPED_TEST(Cg, every_data_form_solves_the_poisson_problem) {
    using T = TypeParam;
    for (const bool withJacobi : {false, true})
        for (const Form form : forms) {
            SCOPED_TRACE(formName(form) + (withJacobi ? " with jacobi" : ""));
            Session session;
            session.cg();
            if (withJacobi) session.jacobi();
            System<T> s(poisson2D<T>(24), rhs<T>(24 * 24));
            ASSERT_EQ(s.attach(session, form), vexaSparseNoError) << session.lastStatus();
            vexaSparseConfig config = session.config();
            config.relativeTolerance = reachable<T>();
            vexaSparseResult result{};
            const vexaSparseStatus status = session.execute(config, result);
            if (withJacobi && form == Form::MatrixFree) {
                // A product function has no diagonal to invert.
                EXPECT_EQ(status, vexaSparseFeatureNotImplemented);
                EXPECT_EQ(session.lastStatus(), "feature not implemented: jacobi preconditioner");
                continue;
            }
            ASSERT_EQ(status, vexaSparseNoError) << session.lastStatus();
            EXPECT_EQ(session.lastStatus(),
                      summary("cg", withJacobi ? "jacobi" : "no preconditioner", result));
            expectSolved(s, result, config.relativeTolerance);
        }
}

struct SharedCase {
    const char* file;
    bool jacobi;
    int maxIterations;
    const char* precisions; // of "sdcz": single, double, single complex, double complex
};

// Ill-conditioned files run in double precision only; Hermitian ones in the
// complex precisions only.
const SharedCase sharedCases[] = {
    {"gr_30_30.mtx", false, 200, "sdcz"},     {"gr_30_30.mtx", true, 200, "sdcz"},
    {"lap2D_5pt_n100.mtx", true, 1000, "sd"}, {"nos6.mtx", true, 1000, "d"},
    {"bcsstk01.mtx", true, 1000, "dz"},       {"mhd1280b.mtx", true, 3000, "z"},
};

template <typename T> char letter() {
    if constexpr (vexa::isComplex<T>)
        return eps<T>() > 1e-10 ? 'c' : 'z';
    else
        return eps<T>() > 1e-10 ? 's' : 'd';
}

TYPED_TEST(Cg, shared_positive_definite_matrices) {
    using T = TypeParam;
    for (const SharedCase& c : sharedCases) {
        if (!std::strchr(c.precisions, letter<T>())) continue;
        SCOPED_TRACE(std::string(c.file) + (c.jacobi ? " with jacobi" : ""));
        Session session;
        session.cg();
        if (c.jacobi) session.jacobi();
        const Csr<T> A = loadShared<T>(c.file);
        System<T> s(A, rhs<T>(A.n));
        ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
        vexaSparseConfig config = session.config();
        config.relativeTolerance = reachable<T>();
        config.maxIterations = c.maxIterations;
        vexaSparseResult result{};
        ASSERT_EQ(session.execute(config, result), vexaSparseNoError) << session.lastStatus();
        expectSolved(s, result, config.relativeTolerance);
    }
}

TYPED_TEST(Cg, identity_converges_in_one_iteration) {
    using T = TypeParam;
    for (const bool withJacobi : {false, true}) {
        Session session;
        session.cg();
        if (withJacobi) session.jacobi();
        System<T> s(diagonal<T>(std::vector<double>(9, 1.0)), rhs<T>(9));
        s.attach(session, Form::CsrZero);
        vexaSparseResult result{};
        EXPECT_EQ(session.execute(session.config(), result), vexaSparseNoError) << session.lastStatus();
        EXPECT_EQ(result.flag, vexaSparseRelativeConvergence);
        EXPECT_EQ(result.iterations, 1);
        EXPECT_EQ(result.relativeResidual, 0.0);
        EXPECT_EQ(distance(s.x, s.b), 0.0);
    }
}

// p^H A p <= 0 ends the solve with a breakdown at the iteration where it happens.
TYPED_TEST(Cg, indefinite_matrix_breaks_down) {
    using T = TypeParam;
    {
        Session session;
        session.cg();
        System<T> s(diagonal<T>({1.0, -2.0}), std::vector<T>(2, T(1)));
        s.attach(session, Form::CsrZero);
        vexaSparseResult result{};
        EXPECT_EQ(session.execute(session.config(), result), vexaSparseNonConvergence);
        EXPECT_EQ(result.flag, vexaSparseBreakdown);
        EXPECT_EQ(result.iterations, 0);
        EXPECT_EQ(session.lastStatus(), summary("cg", "no preconditioner", result));
    }
    // One negative eigenvalue among positive ones: p reaches its direction later.
    std::vector<double> d;
    for (int i = 0; i < 20; ++i)
        d.push_back(i == 7 ? -0.5 : 1.0 + i);
    Session session;
    session.cg();
    System<T> s(diagonal<T>(d), rhs<T>(20));
    s.attach(session, Form::CsrZero);
    const Reference ref = referenceCg(s.A, s.b, 20);
    ASSERT_GT(ref.breakdownAt, 0);
    vexaSparseResult result{};
    EXPECT_EQ(session.execute(session.config(), result), vexaSparseNonConvergence);
    EXPECT_EQ(result.flag, vexaSparseBreakdown);
    EXPECT_EQ(result.iterations, ref.breakdownAt);
}

// COO data are converted once: a second execution still solves the matrix of the
// first, until the data are set again.
TYPED_TEST(Cg, repeated_execution_reuses_the_prepared_matrix) {
    using T = TypeParam;
    Session session;
    session.cg();
    System<T> s(poisson2D<T>(8), rhs<T>(64));
    ASSERT_EQ(s.attach(session, Form::Coo), vexaSparseNoError);
    vexaSparseConfig config = session.config();
    config.relativeTolerance = reachable<T>();
    vexaSparseResult result{};
    ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
    const Csr<T> before = s.A;

    // The caller's COO values become those of 2A.
    for (T& v : s.val)
        v = v * T(2);
    ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
    EXPECT_LE(trueResidual(before, s.x, s.b), drift(s, result.iterations) + config.relativeTolerance);

    for (T& v : s.A.val)
        v = v * T(2);
    ASSERT_EQ(s.attach(session, Form::Coo), vexaSparseNoError);
    ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
    expectSolved(s, result, config.relativeTolerance);
}

// One CG step from x0 = 0 gives x1 = alpha D^-1 b: its direction shows which
// diagonal the preconditioner was generated from.
template <typename T>
double offDirection(const std::vector<T>& x, const std::vector<T>& b, const std::vector<double>& d) {
    // x_i d_i / b_i is the same for every i when x is parallel to D^-1 b.
    const Wide ref = wide(x[0]) * d[0] / wide(b[0]);
    double worst = 0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::abs(wide(x[i]) * d[i] / wide(b[i]) - ref));
    return worst / std::abs(ref);
}

TYPED_TEST(Cg, repeated_execution_reuses_the_generated_jacobi) {
    using T = TypeParam;
    Session session;
    session.cg();
    session.jacobi();
    const int n = 30;
    std::vector<Entry> e;
    std::vector<double> oldDiag, newDiag;
    for (int i = 0; i < n; ++i) {
        oldDiag.push_back(4.0 + i % 5);
        newDiag.push_back(oldDiag.back() * (1 + i % 3));
        e.push_back({i, i, oldDiag.back()});
        if (i + 1 < n) {
            e.push_back({i, i + 1, -1.0});
            e.push_back({i + 1, i, -1.0});
        }
    }
    System<T> s(fromEntries<T>(n, e), rhs<T>(n));
    ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
    vexaSparseConfig config = session.config();
    vexaSparseResult first{}, second{}, third{};
    ASSERT_EQ(session.execute(config, first), vexaSparseNoError) << session.lastStatus();

    // The CSR arrays are used in place: the new diagonal reaches the product at
    // once, but the preconditioner generated from the old one stays.
    for (int i = 0; i < n; ++i)
        for (int k = s.first[i]; k < s.first[i + 1]; ++k)
            if (s.second[k] == i) s.val[k] = scalar<T>(newDiag[i]);
    config.maxIterations = 1;
    EXPECT_EQ(session.execute(config, second), vexaSparseNonConvergence);
    EXPECT_LE(offDirection(s.x, s.b, oldDiag), tolerance<T>(10));
    EXPECT_LT(second.preconditionerTime, first.preconditionerTime + 1e-3);

    // Setting the data again regenerates it.
    for (int i = 0; i < n; ++i)
        for (int k = s.A.rowPtr[i]; k < s.A.rowPtr[i + 1]; ++k)
            if (s.A.colInd[k] == i) s.A.val[k] = scalar<T>(newDiag[i]);
    ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
    EXPECT_EQ(session.execute(config, third), vexaSparseNonConvergence);
    EXPECT_LE(offDirection(s.x, s.b, newDiag), tolerance<T>(10));
}

// The caller's preconditioner, here Jacobi by hand, counting its applications.
template <typename T> struct UserJacobi {
    std::vector<T> inverse;
    int calls = 0;
    std::string ops;
    static void apply(char op, const Public<T>* xp, Public<T>* yp, void* user) {
        auto& self = *static_cast<UserJacobi*>(user);
        ++self.calls;
        if (self.ops.find(op) == std::string::npos) self.ops += op;
        const T* x = reinterpret_cast<const T*>(xp);
        T* y = reinterpret_cast<T*>(yp);
        for (size_t i = 0; i < self.inverse.size(); ++i)
            y[i] = self.inverse[i] * x[i];
    }
};

TYPED_TEST(Cg, user_preconditioner_is_applied_once_per_iteration) {
    using T = TypeParam;
    const int n = 50;
    std::vector<double> d;
    for (int i = 0; i < n; ++i)
        d.push_back(std::pow(10.0, (i % 10) / 3.0));
    UserJacobi<T> user;
    for (double v : d)
        user.inverse.push_back(scalar<T>(1.0 / v));
    Session session;
    session.cg();
    vexaSparseUserDefinedOptions o{};
    Api<T>::userFunction(o) = &UserJacobi<T>::apply;
    ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(session.handle, session.plan, &o, &user),
              vexaSparseNoError);
    System<T> s(diagonal<T>(d), rhs<T>(n));
    s.attach(session, Form::MatrixFree);
    vexaSparseResult result{};
    ASSERT_EQ(session.execute(session.config(), result), vexaSparseNoError) << session.lastStatus();
    // An exact preconditioner: one iteration.
    EXPECT_EQ(result.iterations, 1);
    EXPECT_EQ(user.calls, result.iterations);
    EXPECT_EQ(user.ops, "N");
    EXPECT_LE(s.residual(), tolerance<T>(10));
    EXPECT_EQ(session.lastStatus(), summary("cg", "user defined", result));

    // A second execution applies it again without any generation.
    user.calls = 0;
    ASSERT_EQ(session.execute(session.config(), result), vexaSparseNoError);
    EXPECT_EQ(user.calls, 1);
}

} // namespace
} // namespace solvertest
