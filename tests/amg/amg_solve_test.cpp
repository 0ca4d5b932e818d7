// The multigrid preconditioner through the exported interface and directly: the
// cycle's symmetry and its adjoint against explicit matrices, convergence with CG and
// GMRES checked by recomputed residuals, grid independence, the robustness cases and
// the option checks.
#include "AmgTestSupport.h"

#include "api/Context.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "platform/HostPlatform.h"
#include "preconditioners/Amg.h"

namespace amgtest {
namespace {

using Iterative::TransOp;
using ::testing::HasSubstr;

template <typename T> class AmgSolve : public ::testing::Test {};
TYPED_TEST_SUITE(AmgSolve, Precisions);

// M^-1 as a dense matrix (row-major), one application per unit vector.
template <typename T>
std::vector<std::vector<Wide>> explicitOperator(const Iterative::Amg& M, TransOp op, int n) {
    std::vector<std::vector<Wide>> D(static_cast<size_t>(n), std::vector<Wide>(static_cast<size_t>(n)));
    Iterative::HostVectorAlloc<T> x(n), y(n);
    for (int j = 0; j < n; ++j) {
        x.fill_(T(0));
        x.val()[j] = T(1);
        M.apply(op, x, y);
        for (int i = 0; i < n; ++i)
            D[i][j] = wide(y.val()[i]);
    }
    return D;
}

// The transposed applications are the adjoint of the cycle, for every smoother and
// both cycles, on a nonsymmetric matrix with several levels; on a Hermitian matrix the
// cycle itself is Hermitian (what CG needs).
TYPED_TEST(AmgSolve, TransposedApplicationsAreTheAdjointCycle) {
    using T = TypeParam;
    struct Case {
        const char* name;
        int smoother, cycle, aggregation, coarsening;
    };
    const Case cases[] = {{"chebyshev V", 0, 0, 0, 0},
                          {"jacobi W", 1, 1, 0, 0},
                          {"gauss-seidel V", 2, 0, 1, 0},
                          {"hybrid gauss-seidel W", 3, 1, 0, 0},
                          {"classical, hybrid gauss-seidel V", 3, 0, 0, 1},
                          {"classical, chebyshev V", 0, 0, 0, 1}};
    for (const bool hermitian : {false, true}) {
        const Csr<T> A = hermitian ? poisson2D<T>(7) : convectionDiffusion<T>(7, 0.6, 0.5);
        const int n = A.n;
        std::vector<T> val(A.val.begin(), A.val.end());
        std::vector<int> rowPtr = A.rowPtr, colInd = A.colInd;
        Iterative::HostCsrMatrixRef<T> matrix(n, n, A.nnz(), val.data(), rowPtr.data(), colInd.data(), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (hermitian ? " hermitian" : " nonsymmetric"));
            vexaSparseAmgOptions o = amgDefaults();
            o.smoother = c.smoother;
            o.cycle = c.cycle;
            o.aggregation = c.aggregation;
            o.coarsening = c.coarsening;
            o.coarseSize = 4;
            Iterative::Context context;
            Iterative::HostPlatform platform(context, nullptr);
            Iterative::Amg M(&o);
            M.generate(context, platform, static_cast<const Iterative::Matrix<T>&>(matrix));
            EXPECT_THAT(M.report(), HasSubstr("    2 ")); // three levels at least
            const auto N = explicitOperator<T>(M, TransOp::NoTrans, n);
            const auto H = explicitOperator<T>(M, TransOp::ConjTrans, n);
            const auto Tr = explicitOperator<T>(M, TransOp::Trans, n);
            double scale = 0, worstH = 0, worstT = 0, worstSelf = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    scale = std::max(scale, std::abs(N[i][j]));
                    worstH = std::max(worstH, std::abs(H[i][j] - std::conj(N[j][i])));
                    worstT = std::max(worstT, std::abs(Tr[i][j] - N[j][i]));
                    worstSelf = std::max(worstSelf, std::abs(N[i][j] - std::conj(N[j][i])));
                }
            EXPECT_LE(worstH, tolerance<T>(1000) * scale);
            EXPECT_LE(worstT, tolerance<T>(1000) * scale);
            if (hermitian) {
                EXPECT_LE(worstSelf, tolerance<T>(1000) * scale);
            } else {
                EXPECT_GT(worstSelf, 1e-3 * scale); // the check above is not vacuous
            }
        }
    }
}

TYPED_TEST(AmgSolve, CgOnPoissonInEveryPrecision) {
    using T = TypeParam;
    System<T> s(poisson2D<T>(40), rhs<T>(1600));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = reachable<T>();
    config.maxIterations = 100;
    const auto out = solve(s, {Kind::Cg}, config, amg(amgDefaults()));
    EXPECT_EQ(out.status, vexaSparseNoError) << out.text;
    // The phased complex Laplacian's smoothest modes are not the constant the default
    // near-null space assumes: a few more iterations there.
    EXPECT_LE(out.result.iterations, vexa::isComplex<T> ? 30 : 16);
    EXPECT_LE(s.residual(), 10 * reachable<T>() * norm(s.b));
    EXPECT_THAT(out.text,
                HasSubstr("cg with amg (smoothed aggregation, V-cycle, chebyshev degree 2, 1 sweep)"));
    // The caller's one-based CSR and scrambled one-based COO arrays give the same hierarchy.
    for (const Form form : {Form::CsrOne, Form::Coo}) {
        System<T> other(poisson2D<T>(40), rhs<T>(1600));
        const auto again = solve(other, {Kind::Cg}, config, amg(amgDefaults()), form);
        EXPECT_EQ(again.status, vexaSparseNoError) << again.text;
        EXPECT_EQ(again.result.iterations, out.result.iterations);
        EXPECT_LE(other.residual(), 10 * reachable<T>() * norm(other.b));
    }
}

TYPED_TEST(AmgSolve, GmresOnConvectionDiffusion) {
    using T = TypeParam;
    System<T> s(convectionDiffusion<T>(30, 0.5, 0.2), rhs<T>(900));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = reachable<T>();
    config.maxIterations = 20;
    for (const int aggregation : {0, 1}) {
        vexaSparseAmgOptions o = amgDefaults();
        o.aggregation = aggregation;
        o.smoother = 2;
        std::fill(s.x.begin(), s.x.end(), T(0));
        const auto out = solve(s, {Kind::Gmres, 30}, config, amg(o));
        EXPECT_EQ(out.status, vexaSparseNoError) << out.text;
        EXPECT_LE(s.residual(), 10 * reachable<T>() * norm(s.b)) << "aggregation " << aggregation;
    }
}

// Classical coarsening with each smoother it suits: CG on the Laplacian (fewer
// iterations than smoothed aggregation's on the real grid) and GMRES on convection-
// diffusion, each checked on the residual recomputed from x.
TYPED_TEST(AmgSolve, ClassicalCoarseningSolves) {
    using T = TypeParam;
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = reachable<T>();
    config.maxIterations = 100;
    System<T> base(poisson2D<T>(40), rhs<T>(1600));
    const int aggregationIterations = solve(base, {Kind::Cg}, config, amg(amgDefaults())).result.iterations;
    for (const int smoother : {3, 0}) {
        SCOPED_TRACE("smoother " + std::to_string(smoother));
        vexaSparseAmgOptions o = amgDefaults();
        o.coarsening = 1;
        o.smoother = smoother;
        System<T> s(poisson2D<T>(40), rhs<T>(1600));
        const auto out = solve(s, {Kind::Cg}, config, amg(o));
        EXPECT_EQ(out.status, vexaSparseNoError) << out.text;
        EXPECT_LE(s.residual(), 10 * reachable<T>() * norm(s.b));
        if (!vexa::isComplex<T>) {
            EXPECT_LT(out.result.iterations, aggregationIterations);
        }
        System<T> g(convectionDiffusion<T>(30, 0.5, 0.2), rhs<T>(900));
        const auto nonsymmetric = solve(g, {Kind::Gmres, 30}, config, amg(o));
        EXPECT_EQ(nonsymmetric.status, vexaSparseNoError) << nonsymmetric.text;
        EXPECT_LE(g.residual(), 10 * reachable<T>() * norm(g.b));
    }
}

// A single-precision hierarchy under the data's double precision: CG still reaches a
// double-precision tolerance (checked on the residual recomputed from x), in about as
// many iterations as with the double hierarchy; on single-precision data the option
// changes nothing. The right-hand side is also scaled far above single precision's
// largest number: the cycle's input is scaled into range, so the solve is the same.
TYPED_TEST(AmgSolve, MixedPrecisionHierarchy) {
    using T = TypeParam;
    const bool doubleData = std::is_same_v<vexa::Real<T>, double>;
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = reachable<T>();
    config.maxIterations = 100;
    vexaSparseAmgOptions single = amgDefaults();
    single.mixedPrecision = 1;
    System<T> reference(poisson2D<T>(40), rhs<T>(1600));
    const auto plain = solve(reference, {Kind::Cg}, config, amg(amgDefaults()));
    ASSERT_EQ(plain.status, vexaSparseNoError) << plain.text;
    for (const double scale : {1.0, 1e45}) {
        SCOPED_TRACE("b scaled by " + std::to_string(scale));
        if (!doubleData && scale != 1.0) continue; // out of the data's own range
        std::vector<T> b = rhs<T>(1600);
        for (T& v : b)
            v = v * T(static_cast<vexa::Real<T>>(scale));
        System<T> s(poisson2D<T>(40), b);
        const auto out = solve(s, {Kind::Cg}, config, amg(single));
        ASSERT_EQ(out.status, vexaSparseNoError) << out.text;
        EXPECT_LE(s.residual(), 10 * reachable<T>() * norm(s.b));
        EXPECT_LE(out.result.iterations, plain.result.iterations + 2);
        if (doubleData) {
            EXPECT_THAT(out.text, HasSubstr("1 sweep, single-precision hierarchy)"));
        } else {
            EXPECT_EQ(out.result.iterations, plain.result.iterations);
        }
    }
}

// An entry that single precision cannot hold: status 2, the text names the level.
TEST(AmgSolveApi, MixedPrecisionRefusesEntriesOutOfSingleRange) {
    Csr<double> A = poisson2D<double>(20);
    for (double& v : A.val)
        v *= 1e300;
    System<double> s(std::move(A), rhs<double>(400));
    vexaSparseAmgOptions o = amgDefaults();
    o.mixedPrecision = 1;
    const auto out = solve(s, {Kind::Cg}, Session().config(), amg(o));
    EXPECT_EQ(out.status, vexaSparsePreconditionerError) << out.text;
    EXPECT_THAT(out.text, HasSubstr("amg: level 0 has an entry out of single-precision range"));
    // The same matrix with the hierarchy in double solves.
    const auto plain = solve(s, {Kind::Cg}, Session().config(), amg(amgDefaults()));
    EXPECT_EQ(plain.status, vexaSparseNoError) << plain.text;
}

// BiCG uses the conjugate-transposed application in its shadow recurrence.
TEST(AmgSolveApi, BicgConvergesWithTheAdjointCycle) {
    System<double> s(convectionDiffusion<double>(30, 0.5, 0.2), rhs<double>(900));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = 1e-10;
    config.maxIterations = 100;
    const auto out = solve(s, {Kind::Bicg}, config, amg(amgDefaults()));
    EXPECT_EQ(out.status, vexaSparseNoError) << out.text;
    EXPECT_LE(s.residual(), 1e-9 * norm(s.b));
}

int cgIterations(const Csr<double>& A, vexaSparseAmgOptions o = amgDefaults()) {
    System<double> s(Csr<double>(A), rhs<double>(A.n));
    vexaSparseConfig config = Session().config();
    config.relativeTolerance = 1e-8;
    config.maxIterations = 200;
    const auto out = solve(s, {Kind::Cg}, config, amg(o));
    EXPECT_EQ(out.status, vexaSparseNoError) << out.text;
    EXPECT_LE(s.residual(), 1e-7 * norm(s.b));
    return out.result.iterations;
}

// From about 10^3 to 10^5 unknowns the W-cycle's iteration count grows by 30 % at most,
// the V-cycle's (the default) by 50 % at most: the smallest grids have two levels and an
// exact coarse solve, the largest three or four (measured: V 2D 10 -> 15, 3D 9 -> 11;
// W 2D 10 -> 12, 3D 9 -> 10). Classical coarsening with hybrid Gauss-Seidel grows by
// 30 % at most too (measured: 2D 7 -> 8, 3D 6 -> 7).
TEST(AmgSolveApi, IterationsDoNotGrowWithTheGrid) {
    vexaSparseAmgOptions w = amgDefaults();
    w.cycle = 1;
    for (const auto& [o, growth] :
         {std::pair{amgDefaults(), 1.5}, std::pair{w, 1.3}, std::pair{classicalDefaults(), 1.3}}) {
        SCOPED_TRACE(o.coarsening ? "classical" : o.cycle ? "W-cycle" : "V-cycle");
        const int small2D = cgIterations(poisson2D<double>(32), o);
        const int large2D = cgIterations(poisson2D<double>(316), o);
        EXPECT_LE(large2D, growth * small2D) << small2D << " -> " << large2D;
        const int small3D = cgIterations(poisson3D<double>(10), o);
        const int large3D = cgIterations(poisson3D<double>(46), o);
        EXPECT_LE(large3D, growth * small3D) << small3D << " -> " << large3D;
    }
}

TEST(AmgSolveApi, CgOnTheRepositorysSpdMatrices) {
    for (const char* name :
         {"gr_30_30.mtx", "lap2D_5pt_n100.mtx", "nos6.mtx", "bcsstk01.mtx", "Laplace3D10.mtx"}) {
        SCOPED_TRACE(name);
        // nos6 (condition about 10^7) leaves little room below 1e-9 in double: cgIterations
        // solves to 1e-8 and checks the residual to 1e-7.
        for (const vexaSparseAmgOptions& o : {amgDefaults(), classicalDefaults()}) {
            SCOPED_TRACE(o.coarsening ? "classical" : "smoothed aggregation");
            cgIterations(shared<double>(name), o);
        }
    }
}

// Every awkward matrix either solves or fails with status 2 and a text naming the row.
TEST(AmgSolveApi, RobustnessCases) {
    const auto edit = [](Csr<double> A, int row, double diagonal, bool dropRow) {
        std::vector<Entry> e;
        for (int i = 0; i < A.n; ++i)
            for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
                if (i == row && dropRow) continue;
                if (i == row && A.colInd[q] == i) {
                    if (diagonal != diagonal) continue; // NaN: no diagonal entry at all
                    e.push_back({i, i, diagonal});
                } else {
                    e.push_back({i, A.colInd[q], A.val[q]});
                }
            }
        return fromEntries<double>(A.n, e);
    };
    const double none = std::nan("");
    const Csr<double> P = poisson2D<double>(30);
    // Two 30 x 30 grids side by side, and an unknown coupled to nothing between them.
    std::vector<Entry> two;
    for (int i = 0; i < P.n; ++i)
        for (int q = P.rowPtr[i]; q < P.rowPtr[i + 1]; ++q) {
            two.push_back({i, P.colInd[q], P.val[q]});
            two.push_back({i + P.n + 1, P.colInd[q] + P.n + 1, P.val[q]});
        }
    two.push_back({P.n, P.n, 3.0});
    // The Neumann Laplacian: rows sum to zero, singular, constant null space.
    Csr<double> neumann = P;
    for (int i = 0; i < P.n; ++i)
        for (int q = P.rowPtr[i]; q < P.rowPtr[i + 1]; ++q)
            if (P.colInd[q] == i) neumann.val[q] = double(P.rowPtr[i + 1] - P.rowPtr[i] - 1);

    // An infinite entry off the diagonal of a matrix solved by the coarse solve alone
    // (its singular value decomposition once looped without end on the NaN it made):
    // the data check refuses it before the set-up sees it.
    Csr<double> infinite = poisson2D<double>(5);
    for (int q = infinite.rowPtr[3]; q < infinite.rowPtr[4]; ++q)
        if (infinite.colInd[q] != 3) infinite.val[q] = HUGE_VAL;

    struct Case {
        const char* name;
        Csr<double> A;
        bool consistent; // b = A * (something), needed by the singular system
        vexaSparseStatus status;
        const char* text;
    };
    const Case cases[] = {
        {"missing diagonal", edit(P, 417, none, false), false, vexaSparsePreconditionerError,
         "preconditioner error: amg: row 417 has a missing, zero or non-finite diagonal entry"},
        {"zero diagonal", edit(P, 5, 0.0, false), false, vexaSparsePreconditionerError,
         "preconditioner error: amg: row 5 has a missing, zero or non-finite diagonal entry"},
        {"empty row", edit(P, 899, 0.0, true), false, vexaSparsePreconditionerError,
         "preconditioner error: amg: row 899 has a missing, zero or non-finite diagonal entry"},
        {"isolated unknown and two components", fromEntries<double>(2 * P.n + 1, two), false,
         vexaSparseNoError, ""},
        {"singular neumann laplacian", neumann, true, vexaSparseNoError, ""},
        {"smaller than the coarse size", poisson2D<double>(12), false, vexaSparseNoError, ""},
        {"zero diagonal below the coarse size", edit(poisson2D<double>(5), 3, 0.0, false), false,
         vexaSparseNoError, ""},
        {"one unknown", diagonal<double>({4.0}), false, vexaSparseNoError, ""},
        {"infinite entry below the coarse size", infinite, false, vexaSparseDataFormatError,
         "error: matrix value at row 3, column 2 is not finite (rows and columns counted from 0)"},
    };
    for (const vexaSparseAmgOptions& o : {amgDefaults(), classicalDefaults()})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (o.coarsening ? ", classical" : ""));
            std::vector<double> b = rhs<double>(c.A.n);
            if (c.consistent) {
                const std::vector<Wide> Ab = multiply(c.A, b);
                for (int i = 0; i < c.A.n; ++i)
                    b[i] = Ab[i].real();
            }
            System<double> s(Csr<double>(c.A), b);
            vexaSparseConfig config = Session().config();
            config.relativeTolerance = 1e-9;
            config.maxIterations = 100;
            const auto out = solve(s, {Kind::Gmres, 30}, config, amg(o));
            EXPECT_EQ(out.status, c.status) << out.text;
            if (c.status != vexaSparseNoError) {
                EXPECT_EQ(out.text, c.text);
            } else {
                EXPECT_LE(s.residual(), 1e-8 * norm(s.b));
            }
        }
}

TEST(AmgSolveApi, OptionChecksAndTexts) {
    Session s;
    struct Case {
        void (*change)(vexaSparseAmgOptions&);
        const char* text;
    };
    const Case cases[] = {
        {[](vexaSparseAmgOptions& o) { o.cycle = 2; }, "argument error: precondOpts.cycle != {0, 1}"},
        {[](vexaSparseAmgOptions& o) { o.smoother = -1; },
         "argument error: precondOpts.smoother != {0, 1, 2, 3}"},
        {[](vexaSparseAmgOptions& o) { o.sweeps = 0; }, "argument error: 1 <= precondOpts.sweeps <= 100"},
        {[](vexaSparseAmgOptions& o) { o.chebyshevDegree = 17; },
         "argument error: 1 <= precondOpts.chebyshevDegree <= 16"},
        {[](vexaSparseAmgOptions& o) { o.jacobiWeight = std::nan(""); },
         "argument error: 0 <= precondOpts.jacobiWeight < 2"},
        {[](vexaSparseAmgOptions& o) { o.aggregation = 2; },
         "argument error: precondOpts.aggregation != {0, 1}"},
        {[](vexaSparseAmgOptions& o) { o.strengthThreshold = -0.1; },
         "argument error: 0 <= precondOpts.strengthThreshold <= 1"},
        {[](vexaSparseAmgOptions& o) { o.coarseSize = 4001; },
         "argument error: 1 <= precondOpts.coarseSize <= 4000"},
        {[](vexaSparseAmgOptions& o) { o.maxLevels = 0; }, "argument error: precondOpts.maxLevels >= 1"},
        {[](vexaSparseAmgOptions& o) { o.nullSpaceSize = 33; },
         "argument error: 0 <= precondOpts.nullSpaceSize <= 32"},
        {[](vexaSparseAmgOptions& o) { o.nullSpaceSize = 1; },
         "argument error: precondOpts.nullSpace != 0 when precondOpts.nullSpaceSize > 0"},
        {[](vexaSparseAmgOptions& o) { o.mixedPrecision = 2; },
         "argument error: precondOpts.mixedPrecision != {0, 1}"},
        {[](vexaSparseAmgOptions& o) { o.coarsening = 2; },
         "argument error: precondOpts.coarsening != {0, 1}"},
        {[](vexaSparseAmgOptions& o) { o.classicalThreshold = 1; },
         "argument error: 0 <= precondOpts.classicalThreshold < 1"},
        {[](vexaSparseAmgOptions& o) {
             static double vector[4] = {1, 1, 1, 1};
             o.coarsening = 1;
             o.nullSpaceSize = 1;
             o.nullSpace = vector;
         },
         "argument error: precondOpts.nullSpaceSize == 0 when precondOpts.coarsening == 1"},
    };
    for (const Case& c : cases) {
        vexaSparseAmgOptions o = amgDefaults();
        c.change(o);
        EXPECT_EQ(vexaSparseSetAmgPreconditioner(s.handle, s.plan, &o), vexaSparseArgumentError);
        EXPECT_EQ(s.lastStatus(), c.text);
    }
    EXPECT_EQ(vexaSparseAmgOptionsInit(s.handle, nullptr), vexaSparseArgumentError);
    EXPECT_EQ(vexaSparseSetAmgPreconditioner(nullptr, s.plan, nullptr), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseGetPreconditionerReportString(s.handle, s.plan, nullptr, 10),
              vexaSparseArgumentError);

    vexaSparseAmgOptions o = amgDefaults();
    o.cycle = 1;
    o.smoother = 2;
    o.sweeps = 2;
    ASSERT_EQ(vexaSparseSetAmgPreconditioner(s.handle, s.plan, &o), vexaSparseNoError);
    char buf[256] = {};
    ASSERT_EQ(vexaSparseGetPlanPreconditionerString(s.handle, s.plan, buf, sizeof buf), vexaSparseNoError);
    EXPECT_STREQ(buf, "amg (smoothed aggregation, W-cycle, symmetric gauss-seidel, 2 sweeps)");
    const vexaSparseAmgOptions classical = classicalDefaults();
    ASSERT_EQ(vexaSparseSetAmgPreconditioner(s.handle, s.plan, &classical), vexaSparseNoError);
    ASSERT_EQ(vexaSparseGetPlanPreconditionerString(s.handle, s.plan, buf, sizeof buf), vexaSparseNoError);
    EXPECT_STREQ(buf, "amg (classical coarsening, V-cycle, hybrid gauss-seidel, 1 sweep)");
    ASSERT_EQ(vexaSparseSetAmgPreconditioner(s.handle, s.plan, &o), vexaSparseNoError);
    // Nothing to report before the first execution.
    EXPECT_EQ(report(s), "");
    s.cg();
    // The set-up reads zero-based arrays in place and copies one-based ones: the same
    // hierarchy either way.
    std::string hierarchy;
    for (const Form form : {Form::CsrOne, Form::CsrZero}) {
        SCOPED_TRACE(form == Form::CsrOne ? "one-based" : "zero-based");
        Csr<double> A = poisson2D<double>(40);
        System<double> sys(Csr<double>(A), rhs<double>(A.n));
        ASSERT_EQ(sys.attach(s, form), vexaSparseNoError);
        vexaSparseResult r{};
        EXPECT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
        const std::string text = report(s);
        EXPECT_THAT(text, HasSubstr("level  unknowns  nonzeros\n    0      1600      7840\n"));
        EXPECT_THAT(text, HasSubstr("operator complexity 1."));
        ASSERT_THAT(text, HasSubstr("set-up "));
        const std::string levels = text.substr(0, text.find("set-up "));
        if (hierarchy.empty()) hierarchy = levels;
        EXPECT_EQ(levels, hierarchy);
    }
}

TEST(AmgSolveApi, MatrixFreeDataAreRefused) {
    System<double> s(poisson2D<double>(10), rhs<double>(100));
    const auto out = solve(s, {Kind::Cg}, Session().config(), amg(amgDefaults()), Form::MatrixFree);
    EXPECT_EQ(out.status, vexaSparseFeatureNotImplemented) << out.text;
}

// Given near-null-space vectors are used in the caller's order, also when the
// platform reorders: the constant given explicitly behaves as the default.
TEST(AmgSolveApi, NearNullSpaceVectorsInTheCallersOrder) {
    const Csr<double> A = poisson2D<double>(40);
    std::vector<double> ones(static_cast<size_t>(A.n), 1.0);
    vexaSparseAmgOptions o = amgDefaults();
    const int plain = cgIterations(A, o);
    o.nullSpaceSize = 1;
    o.nullSpace = ones.data();
    EXPECT_EQ(cgIterations(A, o), plain);
    for (const int reordering : {vexaSparseNoReordering, vexaSparseSymamdReordering}) {
        // Constant and a linear function, the second given permuted would break it.
        std::vector<double> two(ones);
        for (int i = 0; i < A.n; ++i)
            two.push_back(i % 40);
        o.nullSpaceSize = 2;
        o.nullSpace = two.data();
        System<double> s(Csr<double>(A), rhs<double>(A.n));
        Session session;
        session.host(reordering);
        session.cg();
        amg(o)(session);
        ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
        vexaSparseConfig config = session.config();
        config.relativeTolerance = 1e-8;
        vexaSparseResult r{};
        EXPECT_EQ(session.execute(config, r), vexaSparseNoError) << session.lastStatus();
        EXPECT_LE(r.iterations, plain + 3) << "reordering " << reordering;
        EXPECT_LE(s.residual(), 1e-7 * norm(s.b));
    }
}

} // namespace
} // namespace amgtest
