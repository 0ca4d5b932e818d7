// Classical coarsening and the hybrid Gauss-Seidel smoother: the strength rule on
// hand-made rows, the split's guarantees on model problems, the interpolation against
// the constant vector, the sweep against a dense triangular solve, and the cycle's
// symmetry when two threads share the sweep.
#include "AmgTestSupport.h"

#include "api/Context.h"
#include "data/CsrKernels.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "pc/amg/classical.h"
#include "pc/amg/hierarchy.h"
#include "platform/HostPlatform.h"
#include "preconditioners/Amg.h"

#include <omp.h>

#include <map>
#include <random>
#include <set>

namespace amgtest {
namespace {

using pc::amg::CoarsePoint;
using pc::amg::FinePoint;

template <typename T> class AmgClassical : public ::testing::Test {};
TYPED_TEST_SUITE(AmgClassical, Precisions);

std::set<int> row(const pc::amg::Graph& S, int i) {
    return {S.colInd.begin() + S.rowPtr[i], S.colInd.begin() + S.rowPtr[i + 1]};
}

// Rows chosen to meet each part of the rule at threshold 0.25: a weak negative and a
// positive coupling (real data ignores the positive one, complex data compares moduli),
// a negative diagonal (the signs turn), a row whose couplings all push, a stored zero.
TEST(AmgClassicalStrength, FollowsTheLargestPullingCoupling) {
    const std::vector<Entry> entries = {
        {0, 0, 4.0},  {0, 1, -1.0}, {0, 2, -0.2}, {0, 3, 2.0}, // row 0
        {1, 1, -4.0}, {1, 0, 1.0},  {1, 2, -3.0},              // row 1: negative diagonal
        {2, 2, 2.0},  {2, 1, 1.0},                             // row 2: nothing pulls
        {3, 3, 1.0},  {3, 0, 0.0},  {3, 1, -1.0},              // row 3: a stored zero
    };
    struct Case {
        bool complex;
        std::vector<std::set<int>> strong;
    };
    const Case cases[] = {{false, {{1}, {0}, {}, {1}}}, {true, {{1, 3}, {0, 2}, {1}, {1}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complex ? "complex" : "real");
        const pc::amg::Graph S =
            c.complex
                ? pc::amg::classicalStrength(toAmg(fromEntries<vexa::Complex<double>>(4, entries)), 0.25)
                : pc::amg::classicalStrength(toAmg(fromEntries<double>(4, entries)), 0.25);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row(S, i), c.strong[i]) << "row " << i;
    }
}

// y-couplings eps times the x-couplings: only the x direction is strong.
Csr<double> anisotropic(int m, double eps) {
    std::vector<Entry> e;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c) {
            const int i = r * m + c;
            e.push_back({i, i, 2.0 + 2.0 * eps});
            if (c > 0) e.push_back({i, i - 1, -1.0});
            if (c + 1 < m) e.push_back({i, i + 1, -1.0});
            if (r > 0) e.push_back({i, i - m, -eps});
            if (r + 1 < m) e.push_back({i, i + m, -eps});
        }
    return fromEntries<double>(m * m, e);
}

// The 9-point Laplacian (8 on the diagonal, -1 to all eight neighbours): its first
// pass leaves strongly coupled F points without a shared C point, which the second
// pass must mend.
Csr<double> ninePoint(int m) {
    std::vector<Entry> e;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c)
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if (r + dr >= 0 && r + dr < m && c + dc >= 0 && c + dc < m)
                        e.push_back({r * m + c, (r + dr) * m + c + dc, dr == 0 && dc == 0 ? 8.0 : -1.0});
    return fromEntries<double>(m * m, e);
}

// Every F point that depends on something strongly has a strong C point, and shares
// one with each strong F neighbour; the C points are not all points (which would meet
// both trivially): about half on the 5-point and anisotropic grids, fewer in 3D.
TEST(AmgClassicalSplit, FinePointsHaveSharedCoarseInfluencers) {
    struct Case {
        const char* name;
        Csr<double> A;
        double lo, hi; // the C fraction
    };
    std::vector<Entry> isolated = {{0, 0, 1.0}};
    // A random graph Laplacian: unknowns joined to a few random others with random weights.
    std::vector<Entry> graph;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 399);
    std::uniform_real_distribution<double> weight(0.1, 1);
    for (int i = 0; i < 400; ++i) {
        graph.push_back({i, i, 1e-3});
        for (int k = 0; k < 3; ++k) {
            const int j = pick(random);
            if (j == i) continue;
            const double a = weight(random);
            graph.insert(graph.end(), {{i, j, -a}, {j, i, -a}, {i, i, a}, {j, j, a}});
        }
    }
    const Csr<double> randomLaplacian = fromEntries<double>(400, graph);
    const Case cases[] = {
        {"2D Poisson", poisson2D<double>(30), 0.4, 0.55},
        {"random graph Laplacian", randomLaplacian, 0.1, 0.75},
        {"3D Poisson", poisson3D<double>(9), 0.2, 0.55},
        {"convection-diffusion", convectionDiffusion<double>(20, 0.5, 0.2), 0.2, 0.6},
        {"anisotropic", anisotropic(20, 0.01), 0.45, 0.55},
        {"9-point", ninePoint(30), 0.15, 0.5},
        {"one isolated unknown", fromEntries<double>(1, isolated), 0, 0},
    };
    // Several blocks: the first pass on each alone, the second mending their boundaries.
    for (const Case& c : cases)
        for (const int blocks : {1, 2, 3, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(blocks) + " blocks");
            const pc::amg::Graph S = pc::amg::classicalStrength(toAmg(c.A), 0.25);
            const std::vector<signed char> split = pc::amg::splitCoarseFine(S, blocks);
            ASSERT_EQ(split.size(), static_cast<size_t>(c.A.n));
            int coarse = 0;
            for (int i = 0; i < c.A.n; ++i) {
                ASSERT_TRUE(split[i] == CoarsePoint || split[i] == FinePoint);
                coarse += split[i] == CoarsePoint;
                if (split[i] != FinePoint) continue;
                std::set<int> coarseOfI;
                for (int j : row(S, i))
                    if (split[j] == CoarsePoint) coarseOfI.insert(j);
                if (!row(S, i).empty()) {
                    EXPECT_FALSE(coarseOfI.empty()) << "F point " << i;
                }
                for (int j : row(S, i)) {
                    if (split[j] != FinePoint) continue;
                    bool shared = false;
                    for (int k : row(S, j))
                        shared = shared || coarseOfI.count(k) > 0;
                    EXPECT_TRUE(shared) << "F points " << i << " and " << j;
                }
            }
            const double fraction = static_cast<double>(coarse) / c.A.n;
            EXPECT_GE(fraction, c.lo);
            // Blocks of a few dozen points are mostly boundary, where C points gather.
            EXPECT_LE(fraction, blocks == 1 ? c.hi : std::max(c.hi, 0.7));
        }
}

// Where A's rows sum to zero (the Neumann Laplacian, and so every Galerkin level of its
// hierarchy) P reproduces the constant vector; C rows are unit rows. The coarse levels'
// 9-point operators have strong F-F couplings, so the distribution over shared C
// points is exercised (counted, so that the check cannot pass without it).
TYPED_TEST(AmgClassical, InterpolationReproducesConstantsWhereRowsSumToZero) {
    using T = TypeParam;
    Csr<T> neumann = poisson2D<T>(24, false);
    for (int i = 0; i < neumann.n; ++i)
        for (int q = neumann.rowPtr[i]; q < neumann.rowPtr[i + 1]; ++q)
            if (neumann.colInd[q] == i)
                neumann.val[q] = scalar<T>(neumann.rowPtr[i + 1] - neumann.rowPtr[i] - 1);
    pc::amg::Parameters p;
    p.classical = true;
    p.coarseSize = 10;
    const auto h = pc::amg::buildHierarchy(toAmg(neumann), p, {}, 0);
    ASSERT_GE(h.levels.size(), 3u);
    int fineFineCouplings = 0;
    for (size_t l = 0; l + 1 < h.levels.size(); ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        const auto& L = h.levels[l];
        const pc::amg::Graph S = pc::amg::classicalStrength(L.A, 0.25);
        const std::vector<signed char> split = pc::amg::splitCoarseFine(S, pc::amg::splitBlocks(L.A.m));
        int nc = 0;
        for (int i = 0; i < L.A.m; ++i) {
            Wide sum = 0;
            for (int q = L.P.rowPtr[i]; q < L.P.rowPtr[i + 1]; ++q)
                sum += wide(L.P.val[q]);
            EXPECT_NEAR(std::abs(sum - 1.0), 0, tolerance<T>(100)) << "row " << i;
            if (split[i] == CoarsePoint) {
                ASSERT_EQ(L.P.rowPtr[i + 1] - L.P.rowPtr[i], 1);
                EXPECT_EQ(L.P.colInd[L.P.rowPtr[i]], nc++);
                EXPECT_EQ(L.P.val[L.P.rowPtr[i]], T(1));
            } else {
                for (int j : row(S, i))
                    fineFineCouplings += split[j] == FinePoint;
            }
        }
        EXPECT_EQ(L.P.n, nc);
    }
    EXPECT_GT(fineFineCouplings, 0);
}

// Weights worked out by hand for a given split: F points 0 and 1 coupled strongly to
// each other and to C points 2 and 3. Each F point's coupling to the other is spread
// over its C points in proportion to the other's couplings to them; a positive
// coupling (real data) is weak and joins the diagonal, and counts for nothing in the
// spread. Lumping the F-F coupling into the diagonal instead gives other weights.
TYPED_TEST(AmgClassical, InterpolationWeightsOfAWorkedExample) {
    using T = TypeParam;
    struct Case {
        const char* name;
        double a12;
        std::vector<std::map<int, double>> rows;
    };
    std::vector<Case> cases = {
        {"all couplings pull", -1.0, {{{0, 0.375}, {1, 0.625}}, {{0, 0.5}, {1, 1.0}}}}};
    if (!vexa::isComplex<T>)
        cases.push_back({"one coupling pushes", 1.0, {{{0, 0.25}, {1, 0.75}}, {{1, 1.0}}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Entry> e = {{0, 0, 4.0}, {0, 1, -2.0}, {0, 2, -1.0},  {0, 3, -1.0},
                                      {1, 1, 4.0}, {1, 0, -2.0}, {1, 2, c.a12}, {1, 3, -3.0},
                                      {2, 2, 4.0}, {2, 0, -1.0}, {3, 3, 4.0},   {3, 1, -1.0}};
        const auto P = pc::amg::classicalInterpolation(
            toAmg(fromEntries<T>(4, e)), {FinePoint, FinePoint, CoarsePoint, CoarsePoint}, 0.25);
        ASSERT_EQ(P.n, 2);
        for (int i = 0; i < 4; ++i) {
            std::map<int, double> got;
            for (int q = P.rowPtr[i]; q < P.rowPtr[i + 1]; ++q) {
                EXPECT_EQ(wide(P.val[q]).imag(), 0);
                got[P.colInd[q]] = wide(P.val[q]).real();
            }
            const std::map<int, double> want = i < 2 ? c.rows[i] : std::map<int, double>{{i - 2, 1.0}};
            ASSERT_EQ(got.size(), want.size()) << "row " << i;
            for (const auto& [col, v] : want)
                EXPECT_NEAR(got[col], v, tolerance<T>(10)) << "row " << i << " column " << col;
        }
    }
}

// On the Dirichlet Laplacian (an M-matrix) every weight lies in (0, 1] and a row's
// weights sum to at most 1, less next to the boundary.
TEST(AmgClassicalInterpolation, WeightsArePositiveAndSumToAtMostOne) {
    const pc::amg::Csr<double> A = toAmg(poisson2D<double>(30));
    const auto split = pc::amg::splitCoarseFine(pc::amg::classicalStrength(A, 0.25), 1);
    const auto P = pc::amg::classicalInterpolation(A, split, 0.25);
    bool below = false;
    for (int i = 0; i < A.m; ++i) {
        double sum = 0;
        for (int q = P.rowPtr[i]; q < P.rowPtr[i + 1]; ++q) {
            EXPECT_GT(P.val[q], 0);
            EXPECT_LE(P.val[q], 1 + 1e-14);
            sum += P.val[q];
        }
        EXPECT_LE(sum, 1 + 1e-14) << "row " << i;
        below = below || sum < 1 - 1e-3;
    }
    EXPECT_TRUE(below);
}

// x0 + (D + L)^-1 (b - A x0) going forward, (D + U)^-1 going backward, by dense
// substitution in double; from a zero start x's old contents (NaN here) are not read.
// One part only: the matrix is too small to be split among threads.
TYPED_TEST(AmgClassical, GaussSeidelSweepIsTheTriangularSolve) {
    using T = TypeParam;
    const Csr<T> A = convectionDiffusion<T>(9, 0.6, 0.5);
    const int n = A.n;
    const auto D = dense(toAmg(A));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<T> b(n), x0(n), w(n);
    for (int i = 0; i < n; ++i) {
        b[i] = scalar<T>(u(random), u(random));
        x0[i] = scalar<T>(u(random), u(random));
        w[i] = narrow<T>(1.0 / D[i][i]);
    }
    for (const bool forward : {true, false})
        for (const bool zero : {false, true})
            for (const int base : {0, 1}) {
                SCOPED_TRACE(std::string(forward ? "forward" : "backward") + (zero ? " zero" : "") +
                             " base " + std::to_string(base));
                std::vector<Wide> r(n), expected(n);
                for (int i = 0; i < n; ++i) {
                    r[i] = wide(b[i]);
                    if (!zero)
                        for (int j = 0; j < n; ++j)
                            r[i] -= D[i][j] * wide(x0[j]);
                }
                // (D + L) e = r or (D + U) e = r
                for (int k = 0; k < n; ++k) {
                    const int i = forward ? k : n - 1 - k;
                    Wide s = r[i];
                    for (int j = 0; j < n; ++j)
                        if (forward ? j < i : j > i) s -= D[i][j] * expected[j];
                    expected[i] = s / D[i][i];
                }
                std::vector<int> rowPtr = A.rowPtr, colInd = A.colInd;
                for (int& v : rowPtr)
                    v += base;
                for (int& v : colInd)
                    v += base;
                std::vector<T> x = x0, scratch(n);
                if (zero) std::fill(x.begin(), x.end(), scalar<T>(std::nan("")));
                Iterative::kernels::csrGaussSeidel(n, A.val.data(), rowPtr.data(), colInd.data(), base,
                                                   w.data(), b.data(), forward, zero, x.data(),
                                                   scratch.data());
                double worst = 0;
                for (int i = 0; i < n; ++i) {
                    const double d = std::abs(wide(x[i]) - ((zero ? Wide(0) : wide(x0[i])) + expected[i]));
                    if (!(d <= worst)) worst = d; // a NaN stays
                }
                EXPECT_LE(worst, tolerance<T>(100));
            }
}

// Split between two threads (each part sweeping its rows, the other part's values from
// before the sweep) the V-cycle is still Hermitian, as CG needs: u^H M v = conj(v^H M u)
// for random u, v. A forward and backward sweep that split the rows differently, or a
// part that read the other's new values, would break it. CG converges in few steps.
TEST(AmgClassicalSmoother, HybridCycleIsSymmetricOnTwoThreads) {
    using T = double;
    const Csr<T> A = poisson2D<T>(300);
    const int n = A.n;
    std::vector<T> val(A.val.begin(), A.val.end());
    std::vector<int> rowPtr = A.rowPtr, colInd = A.colInd;
    Iterative::HostCsrMatrixRef<T> matrix(n, n, A.nnz(), val.data(), rowPtr.data(), colInd.data(), 0);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(2);
    for (const int coarsening : {0, 1}) {
        SCOPED_TRACE(coarsening ? "classical" : "aggregation");
        vexaSparseAmgOptions o = amgDefaults();
        o.smoother = 3;
        o.coarsening = coarsening;
        Iterative::Context context;
        Iterative::HostPlatform platform(context, nullptr);
        Iterative::Amg M(&o);
        M.generate(context, platform, static_cast<const Iterative::Matrix<T>&>(matrix));
        std::mt19937 random(3);
        std::uniform_real_distribution<double> dist(-1, 1);
        Iterative::HostVectorAlloc<T> u(n), v(n), Mu(n), Mv(n);
        for (int i = 0; i < n; ++i) {
            u.val()[i] = dist(random);
            v.val()[i] = dist(random);
        }
        M.apply(Iterative::TransOp::NoTrans, u, Mu);
        M.apply(Iterative::TransOp::NoTrans, v, Mv);
        double uMv = 0, vMu = 0, scale = 0;
        for (int i = 0; i < n; ++i) {
            uMv += u.val()[i] * Mv.val()[i];
            vMu += v.val()[i] * Mu.val()[i];
            scale += std::abs(u.val()[i] * Mv.val()[i]);
        }
        EXPECT_LE(std::abs(uMv - vMu), 1e-12 * scale);
    }
    omp_set_num_threads(threads);
}

} // namespace
} // namespace amgtest
