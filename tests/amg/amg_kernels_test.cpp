// The set-up kernels on the host: aggregates, the tentative prolongator against the
// near-null-space vectors, the Galerkin coarse operator against a dense triple product,
// and the coarsest level's inverse.
#include "AmgTestSupport.h"

#include "pc/amg/aggregation.h"
#include "pc/amg/coarse_solve.h"
#include "pc/amg/hierarchy.h"
#include "pc/amg/prolongator.h"
#include "pc/amg/sparse_ops.h"

#include <omp.h>

#include <algorithm>
#include <map>

namespace amgtest {
namespace {

template <typename T> class AmgKernels : public ::testing::Test {};

// max_i sum_j |dinv_i a_ij|, from the dense matrix.
template <typename T>
double maxScaledRowSum(const std::vector<std::vector<Wide>>& A, const Iterative::HostArray<T>& dinv) {
    double largest = 0;
    for (size_t i = 0; i < A.size(); ++i) {
        double row = 0;
        for (const Wide& a : A[i])
            row += std::abs(wide(dinv[i]) * a);
        largest = std::max(largest, row);
    }
    return largest;
}
TYPED_TEST_SUITE(AmgKernels, Precisions);

TEST(AmgAggregation, AggregatesCoverEveryUnknownOnceAndLeaveIsolatedOnesOut) {
    for (const auto& [name, A] :
         {std::pair{"2D", toAmg(poisson2D<double>(23))}, std::pair{"3D", toAmg(poisson3D<double>(9))}}) {
        int count = 0;
        const std::vector<int> agg = pc::amg::aggregate(pc::amg::strengthGraph(A, 0.0), count);
        ASSERT_EQ(static_cast<int>(agg.size()), A.m);
        std::vector<int> size(static_cast<size_t>(count), 0);
        for (int a : agg) {
            ASSERT_GE(a, 0) << name;
            ASSERT_LT(a, count) << name;
            ++size[a];
        }
        for (int a = 0; a < count; ++a)
            EXPECT_GT(size[a], 1) << name << " aggregate " << a;
        // Real coarsening: at least a quarter fewer aggregates than unknowns.
        EXPECT_LT(4 * count, 3 * A.m) << name;
    }
    // An unknown coupled to nothing (a diagonal row) belongs to no aggregate.
    std::vector<Entry> e{{0, 0, 2.0}, {0, 1, -1.0}, {1, 0, -1.0}, {1, 1, 2.0}, {2, 2, 5.0},
                         {3, 3, 2.0}, {3, 4, -1.0}, {4, 3, -1.0}, {4, 4, 2.0}};
    int count = 0;
    const std::vector<int> agg =
        pc::amg::aggregate(pc::amg::strengthGraph(toAmg(fromEntries<double>(5, e)), 0.0), count);
    EXPECT_EQ(agg[2], -1);
    EXPECT_EQ(count, 2);
    EXPECT_NE(agg[0], agg[3]);
    EXPECT_EQ(agg[0], agg[1]);
    EXPECT_EQ(agg[3], agg[4]);
}

TEST(AmgAggregation, StrengthThresholdDropsWeakCouplings) {
    // Strong along x (-1), weak along y (-0.001): with threshold 0.1 only x couplings stay.
    const int m = 6;
    std::vector<Entry> e;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c) {
            const int i = r * m + c;
            e.push_back({i, i, 2.002});
            if (c > 0) e.push_back({i, i - 1, -1.0});
            if (c + 1 < m) e.push_back({i, i + 1, -1.0});
            if (r > 0) e.push_back({i, i - m, -0.001});
            if (r + 1 < m) e.push_back({i, i + m, -0.001});
        }
    const pc::amg::Graph S = pc::amg::strengthGraph(toAmg(fromEntries<double>(m * m, e)), 0.1);
    for (int i = 0; i < m * m; ++i)
        for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q)
            EXPECT_EQ(S.colInd[q] / m, i / m) << "row " << i;
    EXPECT_EQ(S.rowPtr[m * m], 2 * m * (m - 1));
}

// The strength graph is the symmetric closure of the strong couplings, without self
// loops or repeats, whether the matrix is symmetric with sorted rows (taken as it is),
// has its rows in reverse order, or couples some unknowns one way only.
TEST(AmgAggregation, StrengthGraphIsTheSymmetricClosure) {
    const double theta = 0.2;
    const pc::amg::Csr<double> base = toAmg(convectionDiffusion<double>(6, 0.0));
    pc::amg::Csr<double> reversed = base;
    for (int i = 0; i < base.m; ++i) {
        std::reverse(reversed.colInd.begin() + base.rowPtr[i], reversed.colInd.begin() + base.rowPtr[i + 1]);
        std::reverse(reversed.val.begin() + base.rowPtr[i], reversed.val.begin() + base.rowPtr[i + 1]);
    }
    pc::amg::Csr<double> oneWay = base;
    // Row 7's coupling to 8 made weak (0.1 < 0.2 * 4 <= 1), row 8's to 7 kept: the one
    // unmatched entry lies below the diagonal.
    for (int q = base.rowPtr[7]; q < base.rowPtr[8]; ++q)
        if (base.colInd[q] == 8) oneWay.val[q] = -0.1;
    for (const auto& [name, A] : {std::pair{"symmetric", base}, std::pair{"reversed rows", reversed},
                                  std::pair{"one-way couplings", oneWay}}) {
        SCOPED_TRACE(name);
        const auto D = dense(A);
        const auto strong = [&](int i, int j) {
            return std::norm(D[i][j]) >= theta * theta * std::abs(D[i][i]) * std::abs(D[j][j]) &&
                   D[i][j] != Wide(0);
        };
        const pc::amg::Graph G = pc::amg::strengthGraph(A, theta);
        ASSERT_EQ(G.n, A.m);
        EXPECT_EQ(G.rowPtr[A.m], 2 * 2 * 6 * 5); // every grid edge, both ways
        for (int i = 0; i < A.m; ++i) {
            std::vector<int> row(G.colInd.begin() + G.rowPtr[i], G.colInd.begin() + G.rowPtr[i + 1]);
            std::sort(row.begin(), row.end());
            std::vector<int> expected;
            for (int j = 0; j < A.m; ++j)
                if (j != i && (strong(i, j) || strong(j, i))) expected.push_back(j);
            EXPECT_EQ(row, expected) << "row " << i;
        }
    }
}

TYPED_TEST(AmgKernels, TentativeProlongatorReproducesTheNearNullSpace) {
    using T = TypeParam;
    const int m = 11, n = m * m, k = 2;
    const auto A = toAmg(poisson2D<T>(m));
    int count = 0;
    const std::vector<int> agg = pc::amg::aggregate(pc::amg::strengthGraph(A, 0.0), count);
    // The constant and a linear function (with a phase in the complex precisions).
    std::vector<T> B(static_cast<size_t>(n) * k);
    for (int i = 0; i < n; ++i) {
        B[i] = T(1);
        B[static_cast<size_t>(n) + i] = narrow<T>(Wide(i % m, vexa::isComplex<T> ? 0.5 * (i / m) : 0.0));
    }
    const pc::amg::Tentative<T> t = pc::amg::tentativeProlongator(agg, count, B, k);
    ASSERT_EQ(t.P.m, n);
    EXPECT_LE(t.P.n, k * count);
    EXPECT_GE(t.P.n, count);
    const auto P = dense(t.P);
    double worst = 0;
    for (int c = 0; c < k; ++c)
        for (int i = 0; i < n; ++i) {
            Wide sum = 0;
            for (int j = 0; j < t.P.n; ++j)
                sum += P[i][j] * wide(t.coarseNullSpace[static_cast<size_t>(c) * t.P.n + j]);
            worst = std::max(worst, std::abs(sum - wide(B[static_cast<size_t>(c) * n + i])));
        }
    EXPECT_LE(worst, tolerance<T>(50) * m);
    // Orthonormal columns: P^H P = I.
    for (int a = 0; a < t.P.n; ++a)
        for (int b = 0; b < t.P.n; ++b) {
            Wide sum = 0;
            for (int i = 0; i < n; ++i)
                sum += std::conj(P[i][a]) * P[i][b];
            EXPECT_NEAR(std::abs(sum - Wide(a == b ? 1.0 : 0.0)), 0.0, tolerance<T>(50)) << a << ", " << b;
        }
}

// The products and the transposes split rows among threads: the result, entries and
// their order, is the same at one thread and at two (three for the pattern's), and the
// transpose is the dense one.
TEST(AmgSparseOps, ThreadedProductAndTransposeMatchOneThread) {
    const pc::amg::Csr<double> A = toAmg(convectionDiffusion<double>(160, 0.5, 0.1)); // > 2^16 entries
    pc::amg::Csr<double> B = pc::amg::transpose(A, false);
    const int saved = omp_get_max_threads();
    std::vector<pc::amg::Csr<double>> results;
    for (const int threads : {1, 2}) {
        omp_set_num_threads(threads);
        results.push_back(pc::amg::transpose(A, true));
        results.push_back(pc::amg::multiply(A, B, true));
        results.push_back(pc::amg::multiply(A, B, false));
    }
    // The pattern's transpose, at one to three threads, is the transpose's pattern.
    pc::amg::Graph G;
    G.n = A.m;
    G.rowPtr = A.rowPtr;
    G.colInd = A.colInd;
    for (const int threads : {1, 2, 3}) {
        omp_set_num_threads(threads);
        const pc::amg::Graph Gt = pc::amg::transposeGraph(G);
        EXPECT_EQ(Gt.rowPtr, results[0].rowPtr) << threads << " threads";
        EXPECT_EQ(Gt.colInd, results[0].colInd) << threads << " threads";
    }
    omp_set_num_threads(saved);
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(results[r].rowPtr, results[r + 3].rowPtr);
        EXPECT_EQ(results[r].colInd, results[r + 3].colInd);
        EXPECT_TRUE(results[r].val == results[r + 3].val);
    }
    // The sorted products row by row against ordered maps: A B (rows of up to 13
    // entries, sorted by insertion; its arrays grow past their first reservation on
    // the way), (A B) B (up to 25, their columns within a few hundred: sorted through
    // a bitmap) and (A B) B' with B's columns scattered (sorted by comparisons).
    pc::amg::Csr<double> scattered = B;
    for (int& j : scattered.colInd)
        j = static_cast<int>(static_cast<long long>(j) * 7919 % B.n); // a permutation: 7919 is prime to 160^2
    const pc::amg::Csr<double> longer = pc::amg::multiply(results[1], B, true);
    const pc::amg::Csr<double> spread = pc::amg::multiply(results[1], scattered, true);
    struct Product {
        const pc::amg::Csr<double>* left;
        const pc::amg::Csr<double>* right;
        const pc::amg::Csr<double>* C;
        int widest; // at least so many entries in some row
    };
    for (const Product& p : {Product{&A, &B, &results[1], 9}, Product{&results[1], &B, &longer, 17},
                             Product{&results[1], &scattered, &spread, 17}}) {
        int widest = 0;
        long long span = 0;
        for (int i = 0; i < p.left->m; ++i) {
            std::map<int, double> row;
            for (int a = p.left->rowPtr[i]; a < p.left->rowPtr[i + 1]; ++a)
                for (int b = p.right->rowPtr[p.left->colInd[a]]; b < p.right->rowPtr[p.left->colInd[a] + 1];
                     ++b)
                    row[p.right->colInd[b]] += p.left->val[a] * p.right->val[b];
            ASSERT_EQ(p.C->rowPtr[i + 1] - p.C->rowPtr[i], static_cast<int>(row.size())) << "row " << i;
            widest = std::max(widest, static_cast<int>(row.size()));
            span = std::max(span, static_cast<long long>(row.rbegin()->first - row.begin()->first));
            int q = p.C->rowPtr[i];
            for (const auto& [j, v] : row) {
                EXPECT_EQ(p.C->colInd[q], j);
                EXPECT_NEAR(p.C->val[q], v, 1e-12 * (1 + std::abs(v)));
                ++q;
            }
        }
        EXPECT_GE(widest, p.widest);
        // The scattered columns span most of the matrix, the others a few grid lines.
        EXPECT_TRUE(p.C == &spread ? span > B.n / 2 : span < 1000) << span;
    }
    // Row i of the transpose holds column i of A, rows increasing.
    const pc::amg::Csr<double>& T = results[0];
    ASSERT_EQ(T.nnz(), A.nnz());
    for (int i = 0; i < A.m; ++i)
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
            const int j = A.colInd[q];
            const auto first = T.colInd.begin() + T.rowPtr[j], last = T.colInd.begin() + T.rowPtr[j + 1];
            ASSERT_TRUE(std::is_sorted(first, last));
            const auto at = std::lower_bound(first, last, i);
            ASSERT_TRUE(at != last && *at == i);
            EXPECT_EQ(T.val[static_cast<std::size_t>(at - T.colInd.begin())], A.val[q]);
        }
}

// P = (I - w D^-1 A) T against the dense product, for a matrix whose rows all store
// their diagonal (one of them twice) and for one with a row that stores none (its
// inverse diagonal entry 0, the identity entry added).
TYPED_TEST(AmgKernels, SmoothedProlongatorIsTheDenseProduct) {
    using T = TypeParam;
    const pc::amg::Csr<T> base = toAmg(convectionDiffusion<T>(7, 0.5, 0.1));
    const int n = base.m;
    for (const bool dropDiagonal : {false, true}) {
        SCOPED_TRACE(dropDiagonal ? "row 3 without a diagonal" : "every diagonal stored, row 5's twice");
        pc::amg::Csr<T> A;
        A.m = A.n = n;
        A.rowPtr.assign(1, 0);
        A.colInd.clear();
        A.val.clear();
        for (int i = 0; i < n; ++i) {
            for (int q = base.rowPtr[i]; q < base.rowPtr[i + 1]; ++q) {
                const bool diagonal = base.colInd[q] == i;
                if (diagonal && dropDiagonal && i == 3) continue;
                // Row 5's diagonal split in two halves.
                const int copies = diagonal && !dropDiagonal && i == 5 ? 2 : 1;
                for (int c = 0; c < copies; ++c) {
                    A.colInd.push_back(base.colInd[q]);
                    A.val.push_back(copies == 2 ? base.val[q] * T(0.5f) : base.val[q]);
                }
            }
            A.rowPtr.push_back(static_cast<int>(A.colInd.size()));
        }
        Iterative::HostArray<T> dinv;
        pc::amg::inverseDiagonal(A, dinv);
        int count = 0;
        std::vector<int> aggregates = pc::amg::aggregate(pc::amg::strengthGraph(A, 0.0), count);
        count = pc::amg::joinWeaklyCoupled(A, aggregates, count);
        const auto tentative = pc::amg::tentativeProlongator(aggregates, count, std::vector<T>(n, T(1)), 1);
        const double omega = 0.6;
        const auto P = dense(pc::amg::smoothProlongator(A, dinv, omega, tentative.P));
        const auto Ad = dense(A), Td = dense(tentative.P);
        const int nc = tentative.P.n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < nc; ++j) {
                Wide expected = Td[i][j];
                for (int k = 0; k < n; ++k)
                    expected -= omega * wide(dinv[i]) * Ad[i][k] * Td[k][j];
                EXPECT_LE(std::abs(P[i][j] - expected), tolerance<T>(20)) << i << ", " << j;
            }
    }
}

// A hierarchy of the 2D Laplacian with three levels or more, small enough for dense checks.
template <typename T> pc::amg::HostHierarchy<T> smallHierarchy() {
    pc::amg::Parameters p;
    p.coarseSize = 10;
    return pc::amg::buildHierarchy(toAmg(poisson2D<T>(14)), p, {}, 0);
}

TYPED_TEST(AmgKernels, CoarseOperatorsAreTheGalerkinProducts) {
    using T = TypeParam;
    const auto h = smallHierarchy<T>();
    ASSERT_GE(h.levels.size(), 3u);
    EXPECT_TRUE(h.dense);
    for (size_t l = 0; l + 1 < h.levels.size(); ++l) {
        const auto& L = h.levels[l];
        const auto A = dense(L.A), P = dense(L.P), R = dense(L.R), Ac = dense(h.levels[l + 1].A);
        const size_t n = A.size(), nc = Ac.size();
        ASSERT_EQ(P.size(), n);
        ASSERT_EQ(R.size(), nc);
        double scale = 0, worst = 0;
        for (size_t i = 0; i < nc; ++i)
            for (size_t j = 0; j < nc; ++j) {
                Wide sum = 0;
                for (size_t a = 0; a < n; ++a)
                    for (size_t b = 0; b < n; ++b)
                        if (A[a][b] != Wide(0)) sum += std::conj(P[a][i]) * A[a][b] * P[b][j];
                worst = std::max(worst, std::abs(sum - Ac[i][j]));
                scale = std::max(scale, std::abs(sum));
            }
        EXPECT_LE(worst, tolerance<T>(100) * scale) << "level " << l;
        for (size_t i = 0; i < nc; ++i)
            for (size_t a = 0; a < n; ++a)
                EXPECT_EQ(R[i][a], std::conj(P[a][i]));
        // A Hermitian operator stays Hermitian.
        for (size_t i = 0; i < nc; ++i)
            for (size_t j = 0; j < nc; ++j)
                EXPECT_LE(std::abs(Ac[i][j] - std::conj(Ac[j][i])), tolerance<T>(100) * scale);
    }
}

// The smoothers' largest eigenvalue of D^-1 A on every smoothed level: never below the
// Rayleigh quotient of a long power iteration (a lower bound of the true value), never
// above Gershgorin's bound, and that bound itself on the Laplacian, where it is tight.
TYPED_TEST(AmgKernels, SpectralBoundCoversTheLargestEigenvalue) {
    using T = TypeParam;
    const auto h = smallHierarchy<T>();
    ASSERT_GE(h.levels.size(), 3u);
    for (size_t l = 0; l + 1 < h.levels.size(); ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        const auto& L = h.levels[l];
        const auto A = dense(L.A);
        const size_t n = A.size();
        // D^-1 A is similar to the Hermitian D^-1/2 A D^-1/2.
        std::vector<double> s(n);
        for (size_t i = 0; i < n; ++i)
            s[i] = std::sqrt(std::abs(wide(L.dinv[i])));
        std::vector<Wide> v(n), w(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = Wide(1.0 + 0.37 * static_cast<double>(i % 7), 0.1 * static_cast<double>(i % 3));
        double quotient = 0;
        for (int step = 0; step < 3000; ++step) {
            double vv = 0, vw = 0;
            for (size_t i = 0; i < n; ++i) {
                w[i] = 0;
                for (size_t j = 0; j < n; ++j)
                    w[i] += s[i] * A[i][j] * s[j] * v[j];
                vv += std::norm(v[i]);
                vw += std::real(std::conj(v[i]) * w[i]);
            }
            quotient = vw / vv;
            const double scale = 1 / std::sqrt(vv);
            for (size_t i = 0; i < n; ++i)
                v[i] = w[i] * scale;
        }
        const auto estimate = pc::amg::estimateSpectralRadius(L.A, L.dinv, pc::amg::Parameters().powerSteps);
        EXPECT_GE(estimate.upper(), quotient * (1 - tolerance<T>(10)));
        EXPECT_LE(estimate.upper(), estimate.gershgorin);
        EXPECT_NEAR(estimate.gershgorin, maxScaledRowSum(A, L.dinv), tolerance<T>(10));
        EXPECT_EQ(L.rho, estimate.upper());
        if (l == 0) {
            EXPECT_NEAR(estimate.upper(), 2.0, tolerance<T>(10));
        }
    }
}

// Gershgorin's bound whether the Lanczos recurrence runs (the Laplacian) or stops at
// once (its negative: D^-1 A is the same, but the D-inner products are negative), when
// the power iteration gives the estimate instead.
TYPED_TEST(AmgKernels, GershgorinBoundOnBothEstimatePaths) {
    using T = TypeParam;
    for (const double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign > 0 ? "Laplacian" : "negative Laplacian");
        auto A = toAmg(poisson2D<T>(7));
        for (T& v : A.val)
            v *= T(static_cast<vexa::Real<T>>(sign));
        Iterative::HostArray<T> dinv;
        ASSERT_EQ(pc::amg::inverseDiagonal(A, dinv), -1);
        const auto e = pc::amg::estimateSpectralRadius(A, dinv, pc::amg::Parameters().powerSteps);
        EXPECT_NEAR(e.gershgorin, maxScaledRowSum(dense(A), dinv), tolerance<T>(10));
        // The eigenvalues of D^-1 A lie in (0, 2): both paths find most of the largest.
        EXPECT_GT(e.estimate, 1.5);
        EXPECT_LE(e.upper(), e.gershgorin);
    }
}

TYPED_TEST(AmgKernels, CoarseInverseSolvesAndFallsBackToThePseudoInverse) {
    using T = TypeParam;
    for (const bool neumann : {false, true}) {
        // The 1D Laplacian, with Dirichlet or (singular) Neumann ends.
        const int n = 7;
        std::vector<Entry> e;
        for (int i = 0; i < n; ++i) {
            const bool end = i == 0 || i == n - 1;
            e.push_back({i, i, neumann && end ? 1.0 : 2.0});
            if (i > 0) e.push_back({i, i - 1, -1.0});
            if (i + 1 < n) e.push_back({i, i + 1, -1.0});
        }
        const auto A = toAmg(fromEntries<T>(n, e));
        bool singular = false;
        const auto X = dense(pc::amg::coarseInverse(A, singular));
        EXPECT_EQ(singular, neumann);
        const auto D = dense(A);
        // Nonsingular: A X = I; singular: A X A = A (X a generalised inverse).
        double worst = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Wide ax = 0;
                for (int q = 0; q < n; ++q) {
                    if (!neumann) {
                        ax += D[i][q] * X[q][j];
                    } else {
                        for (int r = 0; r < n; ++r)
                            ax += D[i][q] * X[q][r] * D[r][j];
                    }
                }
                worst = std::max(worst, std::abs(ax - (neumann ? D[i][j] : Wide(i == j ? 1.0 : 0.0))));
            }
        EXPECT_LE(worst, tolerance<T>(1000)) << (neumann ? "neumann" : "dirichlet");
    }
}

} // namespace
} // namespace amgtest
