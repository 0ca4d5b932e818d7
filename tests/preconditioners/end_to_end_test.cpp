// The four preconditioners through the exported interface: with CG on
// symmetric positive definite systems and with BiCGSTAB and GMRES on
// nonsymmetric ones, each cuts the iteration count where theory says it should,
// and the returned x is judged by ||b - A x|| / ||b|| recomputed in double.
// Then the statuses and texts of the generation failures.
#include "solvers/SolverTestSupport.h"

#include <initializer_list>

namespace {

using namespace solvertest;

enum class Pc { None, BlockJacobi, Ilu0, Ainv, Fainv };

std::string pcName(Pc p) {
    switch (p) {
    case Pc::None:
        return "none";
    case Pc::BlockJacobi:
        return "block jacobi";
    case Pc::Ilu0:
        return "ilu0";
    case Pc::Ainv:
        return "ainv";
    default:
        return "fainv";
    }
}

vexaSparseStatus selectPc(Session& s, Pc p, int option) {
    switch (p) {
    case Pc::None:
        return vexaSparseSetNoPreconditioner(s.handle, s.plan, nullptr);
    case Pc::BlockJacobi: {
        vexaSparseBlockjacobiOptions o{option};
        return vexaSparseSetBlockJacobiPreconditioner(s.handle, s.plan, &o);
    }
    case Pc::Ilu0:
        return vexaSparseSetIlu0Preconditioner(s.handle, s.plan, nullptr);
    case Pc::Ainv: {
        vexaSparseAinvOptions o{option, 0.0};
        return vexaSparseSetAinvPreconditioner(s.handle, s.plan, &o);
    }
    default: {
        vexaSparseFainvOptions o{option, 0.0};
        return vexaSparseSetFainvPreconditioner(s.handle, s.plan, &o);
    }
    }
}

enum class Method { Cg, Bicgstab, Gmres };

vexaSparseStatus selectSolver(Session& s, Method m) {
    switch (m) {
    case Method::Cg:
        return vexaSparseSetCgSolver(s.handle, s.plan, nullptr);
    case Method::Bicgstab:
        return vexaSparseSetBicgstabSolver(s.handle, s.plan, nullptr);
    default:
        return vexaSparseSetGmresSolver(s.handle, s.plan, nullptr);
    }
}

struct Outcome {
    vexaSparseResult result{};
    double residual = 0;
};

// Solves with the given solver and preconditioner from x = 0 and checks that
// the solve converged to an answer whose recomputed residual agrees.
template <typename T>
Outcome solveWith(const Csr<T>& A, Method method, Pc p, int option, double tol, int maxIterations,
                  Form form) {
    // The recurrence residual of CG and BiCGSTAB drifts from the true one by
    // rounding: a few digits of room. Left-preconditioned GMRES stops on
    // ||M^-1 r||, which may differ from ||r|| by the condition number of M.
    const double room = method == Method::Gmres ? 1e4 : 100;
    Session s;
    EXPECT_EQ(selectSolver(s, method), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(selectPc(s, p, option), vexaSparseNoError) << s.lastStatus();
    System<T> sys(A, rhs<T>(A.n));
    EXPECT_EQ(sys.attach(s, form), vexaSparseNoError) << s.lastStatus();
    vexaSparseConfig config = s.config();
    config.relativeTolerance = tol;
    config.maxIterations = maxIterations;
    Outcome r;
    EXPECT_EQ(s.execute(config, r.result), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(r.result.flag, vexaSparseRelativeConvergence) << s.lastStatus();
    r.residual = sys.residual();
    EXPECT_LE(r.residual, room * tol) << pcName(p) << ": recomputed residual";
    return r;
}

// -Laplace(u) + b . grad(u) on a side x side grid, upwind differences with
// b = (beta, beta / 2): nonsymmetric, diagonally dominant. In the complex
// precisions the couplings carry a phase.
template <typename T> Csr<T> convectionDiffusion(int side, double beta) {
    const Wide phase = vexa::isComplex<T> ? std::polar(1.0, 0.4) : Wide(1.0);
    std::vector<Entry> e;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int i = r * side + c;
            e.push_back({i, i, 4.0 + 1.5 * beta});
            if (c > 0) e.push_back({i, i - 1, -(1.0 + beta) * phase});
            if (c + 1 < side) e.push_back({i, i + 1, -1.0 * std::conj(phase)});
            if (r > 0) e.push_back({i, i - side, -(1.0 + beta / 2) * phase});
            if (r + 1 < side) e.push_back({i, i + side, -1.0 * std::conj(phase)});
        }
    return fromEntries<T>(side * side, e);
}

struct Case {
    Pc p;
    int option;
    Form form;
    double ratio; // at most this share of the unpreconditioned iterations
};

template <typename T>
void expectFewerIterations(const Csr<T>& A, Method method, double tol, std::initializer_list<Case> cases) {
    const Outcome none = solveWith(A, method, Pc::None, 0, tol, 20000, Form::CsrZero);
    for (const Case& c : cases) {
        SCOPED_TRACE(pcName(c.p) + " " + std::to_string(c.option) + " " + formName(c.form));
        const Outcome r = solveWith(A, method, c.p, c.option, tol, 20000, c.form);
        EXPECT_LT(r.result.iterations, none.result.iterations * c.ratio)
            << "preconditioned " << r.result.iterations << ", unpreconditioned " << none.result.iterations;
    }
}

template <typename T> class PreconditionedSolve : public ::testing::Test {};
TYPED_TEST_SUITE(PreconditionedSolve, Precisions);

// CG needs a Hermitian positive definite M: block Jacobi, ILU(0) of a matrix
// whose factor stays positive, and G^H G all are. Line blocks halve the
// condition number of the Laplacian; ILU(0) and the factorized inverses cut it
// by more.
TYPED_TEST(PreconditionedSolve, cg_on_the_laplacian) {
    using T = TypeParam;
    expectFewerIterations(poisson2D<T>(32), Method::Cg, reachable<T>(),
                          {{Pc::BlockJacobi, 32, Form::CsrOne, 0.9},
                           {Pc::Ilu0, 0, Form::Coo, 0.5},
                           {Pc::Fainv, 0, Form::CsrZero, 0.75},
                           {Pc::Fainv, 1, Form::Csc, 0.6}});
}

// Nonsymmetric: BiCGSTAB with every preconditioner but the factorized inverse,
// which is meant for Hermitian positive definite matrices, and restarted GMRES
// (whose iterations are restart cycles) in the double precisions.
TYPED_TEST(PreconditionedSolve, bicgstab_and_gmres_on_convection_diffusion) {
    using T = TypeParam;
    const Csr<T> A = convectionDiffusion<T>(32, 1.0);
    expectFewerIterations(A, Method::Bicgstab, reachable<T>(),
                          {{Pc::Ilu0, 0, Form::CsrZero, 0.4},
                           {Pc::Ainv, 0, Form::Csc, 0.9},
                           {Pc::Ainv, 1, Form::CsrZero, 0.75},
                           {Pc::BlockJacobi, 8, Form::Coo, 0.9}});
    if (eps<T>() < 1e-10)
        expectFewerIterations(A, Method::Gmres, reachable<T>(),
                              {{Pc::Ilu0, 0, Form::CsrZero, 0.5}, {Pc::Ainv, 1, Form::CsrZero, 0.9}});
}

// Matrices of the shared collection, in double precision.
TEST(PreconditionedSolveShared, cg_on_lap2d_and_nos6) {
    {
        SCOPED_TRACE("lap2D_5pt_n100");
        expectFewerIterations(loadShared<double>("lap2D_5pt_n100.mtx"), Method::Cg, 1e-10,
                              {{Pc::Ilu0, 0, Form::CsrZero, 0.5}, {Pc::Fainv, 1, Form::CsrZero, 0.6}});
    }
    {
        // Scaling matters on badly scaled nos6 (condition 8e6).
        SCOPED_TRACE("nos6");
        expectFewerIterations(loadShared<double>("nos6.mtx"), Method::Cg, 1e-8,
                              {{Pc::BlockJacobi, 5, Form::CsrZero, 0.5},
                               {Pc::Ilu0, 0, Form::CsrZero, 0.5},
                               {Pc::Fainv, 0, Form::CsrZero, 0.5}});
    }
}

// A nonsymmetric flow matrix of the collection with BiCGSTAB; its unknowns come
// in blocks of 4.
TEST(PreconditionedSolveShared, bicgstab_on_2dcyl1) {
    expectFewerIterations(loadShared<double>("2dcyl1.mtx"), Method::Bicgstab, 1e-10,
                          {{Pc::Ilu0, 0, Form::CsrZero, 0.25},
                           {Pc::Ainv, 0, Form::CsrZero, 0.9},
                           {Pc::BlockJacobi, 4, Form::CsrZero, 0.9}});
}

// What a caller sees when generation fails: the status, the text, and the
// preconditioner left not generated.
TEST(PreconditionerFailures, statuses_and_texts) {
    struct FailureCase {
        const char* name;
        Pc p;
        int option;
        Form form;
        bool missingDiagonal;
        vexaSparseStatus status;
        const char* text;
    };
    const FailureCase cases[] = {
        {"block jacobi, matrix free", Pc::BlockJacobi, 5, Form::MatrixFree, false,
         vexaSparseFeatureNotImplemented, "feature not implemented: block jacobi preconditioner"},
        {"ilu0, matrix free", Pc::Ilu0, 0, Form::MatrixFree, false, vexaSparseFeatureNotImplemented,
         "feature not implemented: ilu0 preconditioner"},
        {"ainv, matrix free", Pc::Ainv, 0, Form::MatrixFree, false, vexaSparseFeatureNotImplemented,
         "feature not implemented: ainv preconditioner"},
        {"fainv, matrix free", Pc::Fainv, 0, Form::MatrixFree, false, vexaSparseFeatureNotImplemented,
         "feature not implemented: factorized ainv preconditioner"},
        {"ainv, one-based csr", Pc::Ainv, 0, Form::CsrOne, false, vexaSparseFeatureNotImplemented,
         "feature not implemented: spai preconditioning"},
        {"fainv, one-based csr", Pc::Fainv, 0, Form::CsrOne, false, vexaSparseFeatureNotImplemented,
         "feature not implemented: factorized spai preconditioning"},
        {"ilu0, missing diagonal", Pc::Ilu0, 0, Form::CsrZero, true, vexaSparsePreconditionerError,
         "preconditioner error: input matrix is missing a diagonal element"},
        {"fainv, missing diagonal", Pc::Fainv, 0, Form::Coo, true, vexaSparsePreconditionerError,
         "preconditioner error: input matrix is missing diagonal"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.cg();
        ASSERT_EQ(selectPc(s, c.p, c.option), vexaSparseNoError) << s.lastStatus();
        Csr<double> A = poisson2D<double>(4);
        if (c.missingDiagonal) {
            // Drop the diagonal entry of row 5.
            std::vector<Entry> e;
            for (int i = 0; i < A.n; ++i)
                for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
                    if (!(i == 5 && A.colInd[k] == 5)) e.push_back({i, A.colInd[k], wide(A.val[k])});
            A = fromEntries<double>(A.n, e);
        }
        System<double> sys(A, rhs<double>(A.n));
        ASSERT_EQ(sys.attach(s, c.form), vexaSparseNoError) << s.lastStatus();
        vexaSparseResult result{};
        EXPECT_EQ(s.execute(s.config(), result), c.status);
        EXPECT_EQ(s.lastStatus(), c.text);
        // Still not generated: the next execution fails the same way.
        EXPECT_EQ(s.execute(s.config(), result), c.status);
    }
}

TEST(PreconditionerFailures, block_size_is_checked_when_selected) {
    Session s;
    ASSERT_EQ(selectPc(s, Pc::Ilu0, 0), vexaSparseNoError);
    EXPECT_EQ(selectPc(s, Pc::BlockJacobi, 0), vexaSparseArgumentError);
    EXPECT_EQ(s.lastStatus(), "argument error: precondOpts.blockSize > 0");
    char buf[256] = {};
    ASSERT_EQ(vexaSparseGetPlanPreconditionerString(s.handle, s.plan, buf, sizeof buf), vexaSparseNoError);
    EXPECT_EQ(std::string(buf), "ilu0") << "the plan keeps its previous preconditioner";
}

} // namespace
