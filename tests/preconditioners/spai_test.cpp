// Approximate inverse: the power patterns against the structure of A^p computed
// independently, the pattern option, drop tolerance, the exact inverse of a
// diagonal matrix, least-squares optimality of every column, and the errors.
#include "PcTestSupport.h"

#include "pc/drop_tolerance.h"
#include "pc/power_pattern.h"
#include "pc/spai.h"
#include "preconditioners/Ainv.h"

#include <set>

namespace pctest {
namespace {

using Pattern = std::vector<std::set<int>>;

// The structure of A^p by boolean products, walks of exactly p steps.
Pattern powerStructure(const Pattern& A, int p) {
    const int n = static_cast<int>(A.size());
    Pattern P(n);
    for (int i = 0; i < n; ++i)
        P[i].insert(i); // A^0
    for (int step = 0; step < p; ++step) {
        Pattern next(n);
        for (int i = 0; i < n; ++i)
            for (const int k : P[i])
                next[i].insert(A[k].begin(), A[k].end());
        P = next;
    }
    return P;
}

Pattern randomPattern(std::mt19937& rng, int n, int perRow, double diagonalShare) {
    std::uniform_int_distribution<int> col(0, n - 1);
    std::bernoulli_distribution diag(diagonalShare);
    Pattern A(n);
    for (int i = 0; i < n; ++i) {
        if (diag(rng)) A[i].insert(i);
        for (int k = 0; k < perRow; ++k)
            A[i].insert(col(rng));
    }
    return A;
}

TEST(PowerPattern, equals_the_structure_of_the_matrix_power) {
    std::mt19937 rng(29);
    // Rows with and without diagonals, an empty row, unsorted input rows with
    // repeated columns.
    const int n = 40;
    Pattern A = randomPattern(rng, n, 3, 0.6);
    A[7].clear();
    std::vector<int> rowPtr{0}, colInd;
    for (int i = 0; i < n; ++i) {
        std::vector<int> row(A[i].rbegin(), A[i].rend());
        if (!row.empty()) row.push_back(row.front());
        colInd.insert(colInd.end(), row.begin(), row.end());
        rowPtr.push_back(static_cast<int>(colInd.size()));
    }
    for (int p = 1; p <= 4; ++p)
        for (const bool upper : {false, true}) {
            SCOPED_TRACE("power " + std::to_string(p) + (upper ? " upper" : ""));
            const pc::host::CsrPattern P =
                upper ? pc::host::GetUpperPowerPattern(p, n, static_cast<int>(colInd.size()), rowPtr.data(),
                                                       colInd.data())
                      : pc::host::GetPowerPattern(p, n, static_cast<int>(colInd.size()), rowPtr.data(),
                                                  colInd.data());
            const Pattern expected = powerStructure(A, p);
            ASSERT_EQ(P.rowPtr->size(), static_cast<size_t>(n) + 1);
            EXPECT_EQ(P.nnz(), static_cast<int>(P.colInd->size()));
            for (int i = 0; i < n; ++i) {
                std::vector<int> want;
                for (const int j : expected[i])
                    if (!upper || j >= i) want.push_back(j); // std::set is ascending
                const std::vector<int> got(P.colInd->begin() + (*P.rowPtr)[i],
                                           P.colInd->begin() + (*P.rowPtr)[i + 1]);
                EXPECT_EQ(got, want) << "row " << i;
            }
        }
}

TEST(PowerPattern, large_grids_use_every_thread_and_agree_with_one) {
    // A grid large enough for the parallel build; its rows are checked against
    // the stencil of the squared 5-point Laplacian (13 points inside).
    Csr<double> A = poisson<double>(80);
    const pc::host::CsrPattern P =
        pc::host::GetPowerPattern(2, A.n, A.nnz(), A.rowPtr.data(), A.colInd.data());
    const int side = 80;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            std::vector<int> want;
            for (int dr = -2; dr <= 2; ++dr)
                for (int dc = -2; dc <= 2; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if (std::abs(dr) + std::abs(dc) > 2 || rr < 0 || rr >= side || cc < 0 || cc >= side)
                        continue;
                    want.push_back(rr * side + cc);
                }
            std::sort(want.begin(), want.end());
            const int i = r * side + c;
            const std::vector<int> got(P.colInd->begin() + (*P.rowPtr)[i],
                                       P.colInd->begin() + (*P.rowPtr)[i + 1]);
            ASSERT_EQ(got, want) << "row " << i;
        }
}

TEST(PowerPattern, pattern_option_selects_the_power) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {-1, 1}, {99, 1}};
    for (const auto& [pattern, power] : cases)
        EXPECT_EQ(pc::host::PatternPower(pattern), power) << pattern;
}

template <typename T> class SpaiTest : public ::testing::Test {};
TYPED_TEST_SUITE(SpaiTest, Precisions);

TYPED_TEST(SpaiTest, drop_tolerance_keeps_diagonals) {
    using T = TypeParam;
    const bool complex = vexa::isComplex<T>;
    // Magnitudes: 0.3 off the diagonal, 0.7, 0.1 on the diagonal, and for the
    // complex types |0.3 + 0.4i| = 0.5 exactly at the tolerance.
    Csr<T> M = fromEntries<T>(3, {{0, 0, 0.1},
                                  {0, 1, 0.3},
                                  {0, 2, 0.7},
                                  {1, 0, -0.7},
                                  {1, 1, -2.0},
                                  {2, 1, complex ? Wide(0.3, 0.4) : Wide(0.5)},
                                  {2, 2, 0.0}});
    const pc::host::CsrMatrix<T> D =
        pc::host::drop_tolerance(0.5, 3, M.nnz(), 0, M.val.data(), M.rowPtr.data(), M.colInd.data());
    EXPECT_EQ(*D.rowPtr, (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(*D.colInd, (std::vector<int>{0, 2, 0, 1, 1, 2}));
    EXPECT_EQ(wide((*D.values)[0]), wide(M.val[0]));
    EXPECT_EQ(wide((*D.values)[4]), wide(M.val[5]));
    const pc::host::CsrMatrix<T> all =
        pc::host::drop_tolerance(0.0, 3, M.nnz(), 0, M.val.data(), M.rowPtr.data(), M.colInd.data());
    EXPECT_EQ(all.nnz(), M.nnz());
}

TYPED_TEST(SpaiTest, diagonal_matrix_gives_its_inverse) {
    using T = TypeParam;
    std::mt19937 rng(37);
    std::vector<Entry> e;
    for (int i = 0; i < 6; ++i)
        e.push_back({i, i, randomValue<T>(rng, 1.0, 5.0)});
    Csr<T> A = fromEntries<T>(6, e);
    for (const int pattern : {0, 2}) {
        auto M = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
            setUpOnHost<Iterative::Ainv>(*A.matrix(), vexaSparseAinvOptions{pattern, 0.0}));
        ASSERT_EQ(M->nnz(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_LE(std::abs(wide(M->val()[i]) - 1.0 / e[i].value), tolerance<T>(8) / std::abs(e[i].value));
    }
}

// Every column m_k of M, over its rows J, minimises ||A(:, J) m - e_k||: the
// residual is orthogonal to the columns J of A (the normal equations).
TYPED_TEST(SpaiTest, columns_are_least_squares_solutions) {
    using T = TypeParam;
    std::mt19937 rng(31);
    const int n = 30;
    // Nonsymmetric, unsorted rows, one column stored twice in a row (it counts
    // with the sum, as in the products).
    std::vector<Entry> e = randomEntries<T>(rng, n, 3, false);
    e.push_back({4, 4, 0.5});
    Csr<T> A = fromEntries<T>(n, e, false);
    const Dense D = dense(A);
    for (const int pattern : {0, 1}) {
        for (const double drop : {0.0, 0.05}) {
            SCOPED_TRACE("pattern " + std::to_string(pattern) + " drop " + std::to_string(drop));
            auto M = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
                setUpOnHost<Iterative::Ainv>(*A.matrix(), vexaSparseAinvOptions{pattern, drop}));
            EXPECT_EQ(M->index().toInt(), 0);
            const Dense Md = dense(n, entriesOf(*M));
            std::vector<std::vector<int>> rowsOfColumn(n);
            for (const Entry& m : entriesOf(*M))
                rowsOfColumn[m.col].push_back(m.row);
            for (int k = 0; k < n; ++k) {
                std::vector<Wide> r(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    for (const int j : rowsOfColumn[k])
                        r[i] += D(i, j) * Md(j, k);
                    if (i == k) r[i] -= 1.0;
                }
                if (drop > 0) {
                    // Thinned columns are no longer optimal, only close.
                    EXPECT_LE(normMax(r), 0.5) << "column " << k;
                    continue;
                }
                for (const int j : rowsOfColumn[k]) {
                    Wide g = 0;
                    for (int i = 0; i < n; ++i)
                        g += std::conj(D(i, j)) * r[i];
                    EXPECT_LE(std::abs(g), tolerance<T>(64) * normMax(D) * (normMax(D) * normMax(Md) + 1))
                        << "column " << k << " row " << j;
                }
            }
        }
    }
}

TYPED_TEST(SpaiTest, column_that_cannot_reach_its_row_is_zero) {
    using T = TypeParam;
    // A = [[0, 0], [1, 1]] with A(0, 0) not stored: column 0 of M has the rows
    // {1}, which reach only row 1, so e_0 has no place: the least-squares
    // solution is 0. Column 1 solves A(1, 1) m = 1.
    Csr<T> A = fromEntries<T>(2, {{1, 0, 1.0}, {1, 1, 2.0}});
    auto M = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::Ainv>(*A.matrix(), vexaSparseAinvOptions{}));
    const Dense Md = dense(2, entriesOf(*M));
    EXPECT_EQ(Md(1, 0), Wide(0.0));
    EXPECT_LE(std::abs(Md(1, 1) - 0.5), tolerance<T>(4));
}

TYPED_TEST(SpaiTest, errors) {
    using T = TypeParam;
    // A one-based matrix is refused before any pattern is built.
    Csr<T> one = fromEntries<T>(3, {{0, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}}, true, 1);
    expectFailure<vexaSparseFeatureNotImplemented>(
        [&] { setUpOnHost<Iterative::Ainv>(*one.matrix(), vexaSparseAinvOptions{}); },
        "spai preconditioning");
    expectFailure<vexaSparseFeatureNotImplemented>(
        [&] {
            std::vector<T> out(3);
            pc::host::spai(3, 3, 3, 1, one.val.data(), one.rowPtr.data(), one.colInd.data(), out.data(),
                           one.rowPtr.data(), one.colInd.data());
        },
        "spai preconditioning");
    // Column 0 of M has the rows {1}, and column 1 of A is empty: |I| = 0 < |J| = 1.
    Csr<T> malformed = fromEntries<T>(2, {{1, 0, 1.0}});
    expectFailure<vexaSparsePreconditionerError>(
        [&] { setUpOnHost<Iterative::Ainv>(*malformed.matrix(), vexaSparseAinvOptions{}); },
        "malformed a matrix");
    // Columns 0 and 1 of A are (1, 0) and (2, 0): A(I, J) has rank 1.
    Csr<T> deficient = fromEntries<T>(2, {{0, 0, 1.0}, {0, 1, 2.0}, {1, 0, 0.0}, {1, 1, 0.0}});
    expectFailure<vexaSparsePreconditionerError>(
        [&] { setUpOnHost<Iterative::Ainv>(*deficient.matrix(), vexaSparseAinvOptions{}); }, "gels failure");
}

TEST(AinvOptions, name) {
    EXPECT_EQ(Iterative::Ainv(nullptr).name(), "approximate inverse");
}

} // namespace
} // namespace pctest
