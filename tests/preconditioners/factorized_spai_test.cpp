// Factorized approximate inverse: G is upper triangular with (G A)(i, j) = 0 on
// its off-diagonal pattern and (G A G^H)(i, i) = 1; a diagonal matrix gives its
// exact inverse; rows in any order; the errors; the names; the application.
#include "PcTestSupport.h"

#include "pc/factorized_spai.h"
#include "preconditioners/FactorizedAinv.h"

namespace pctest {
namespace {

using Iterative::TransOp;

template <typename T> class FsaiTest : public ::testing::Test {};
TYPED_TEST_SUITE(FsaiTest, Precisions);

TYPED_TEST(FsaiTest, rows_annihilate_the_pattern_and_normalise_the_diagonal) {
    using T = TypeParam;
    std::mt19937 rng(41);
    const int n = 30;
    // Hermitian (real symmetric for real T) positive definite.
    Csr<T> A = fromEntries<T>(n, randomEntries<T>(rng, n, 3, true));
    const Dense D = dense(A);
    for (const int pattern : {0, 1, 2}) {
        SCOPED_TRACE("pattern " + std::to_string(pattern));
        auto G = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
            setUpOnHost<Iterative::FactorizedAinv>(*A.matrix(), vexaSparseFainvOptions{pattern, 0.0}));
        const std::vector<Entry> g = entriesOf(*G);
        const Dense Gd = dense(n, g);
        const Dense GA = multiply(Gd, D);
        const Dense GAGh = multiply(GA, adjoint(Gd));
        const double scale = normMax(D) * normMax(Gd) * normMax(Gd) * n;
        for (int i = 0; i < n; ++i) {
            // The diagonal comes first in each row, then columns ascending.
            EXPECT_EQ(G->colInd()[G->rowPtr()[i]], i);
            EXPECT_LE(std::abs(GAGh(i, i) - 1.0), tolerance<T>(16) * scale) << "row " << i;
        }
        for (const Entry& e : g) {
            EXPECT_GE(e.col, e.row);
            if (e.col != e.row) {
                EXPECT_LE(std::abs(GA(e.row, e.col)), tolerance<T>(16) * scale) << e.row << "," << e.col;
            }
        }
    }
}

TYPED_TEST(FsaiTest, diagonal_matrix_gives_its_inverse) {
    using T = TypeParam;
    Csr<T> A = fromEntries<T>(4, {{0, 0, 4.0}, {1, 1, 9.0}, {2, 2, 2.0}, {3, 3, 0.25}});
    auto G = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::FactorizedAinv>(*A.matrix(), vexaSparseFainvOptions{}));
    const double expected[] = {0.5, 1.0 / 3, 1 / std::sqrt(2.0), 2.0};
    ASSERT_EQ(G->nnz(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(wide(G->val()[i]) - expected[i]), tolerance<T>(4)) << i;
}

// Rows stored out of order, or with a value split over two entries of one
// column, describe the same matrix as the sorted, merged rows.
TYPED_TEST(FsaiTest, unsorted_rows_and_repeated_columns_describe_the_same_matrix) {
    using T = TypeParam;
    std::mt19937 rng(43);
    const int n = 16;
    std::vector<Entry> e = randomEntries<T>(rng, n, 3, true);
    Csr<T> sorted = fromEntries<T>(n, e);
    std::vector<Entry> scrambled(e.rbegin(), e.rend());
    for (Entry& x : scrambled)
        if (x.row == x.col) x.value -= 1.0;
    for (int i = 0; i < n; ++i)
        scrambled.push_back({i, i, 1.0});
    Csr<T> other = fromEntries<T>(n, scrambled, false);
    auto G1 = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::FactorizedAinv>(*sorted.matrix(), vexaSparseFainvOptions{1, 0.0}));
    auto G2 = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::FactorizedAinv>(*other.matrix(), vexaSparseFainvOptions{1, 0.0}));
    ASSERT_EQ(G1->nnz(), G2->nnz());
    for (int k = 0; k < G1->nnz(); ++k) {
        EXPECT_EQ(G1->colInd()[k], G2->colInd()[k]);
        EXPECT_LE(std::abs(wide(G1->val()[k]) - wide(G2->val()[k])), tolerance<T>(64)) << k;
    }
}

TYPED_TEST(FsaiTest, errors) {
    using T = TypeParam;
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        vexaSparseStatus status;
        const char* message;
    };
    const Case cases[] = {
        // Row 1 stores only a column left of its diagonal.
        {"row without diagonal",
         {{0, 0, 2.0}, {1, 0, 1.0}, {2, 2, 2.0}},
         vexaSparsePreconditionerError,
         "input matrix is missing diagonal"},
        // Row 0 stores a column right of its diagonal but not the diagonal.
        {"row with upper entries only",
         {{0, 1, 1.0}, {1, 1, 2.0}, {2, 2, 2.0}},
         vexaSparsePreconditionerError,
         "input matrix is missing diagonal"},
        // Row 0 has the off-diagonal pattern {1} and a negative diagonal.
        {"negative diagonal",
         {{0, 0, -2.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 2.0}, {2, 2, 1.0}},
         vexaSparsePreconditionerError,
         "the input matrix is not positive definite"},
        // Row 0's system is A(1, 1) = -1: the Cholesky solve fails.
        {"indefinite system",
         {{0, 0, 2.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, -1.0}, {2, 2, 1.0}},
         vexaSparsePreconditionerError,
         "the input matrix is not positive definite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Csr<T> A = fromEntries<T>(3, c.entries);
        try {
            setUpOnHost<Iterative::FactorizedAinv>(*A.matrix(), vexaSparseFainvOptions{});
            ADD_FAILURE() << "no exception";
        } catch (const Iterative::VexaSparseException& x) {
            EXPECT_EQ(x.code(), c.status);
            EXPECT_EQ(x.what(), c.message);
        }
    }
    Csr<T> one = fromEntries<T>(2, {{0, 0, 1.0}, {1, 1, 1.0}}, true, 1);
    expectFailure<vexaSparseFeatureNotImplemented>(
        [&] { setUpOnHost<Iterative::FactorizedAinv>(*one.matrix(), vexaSparseFainvOptions{}); },
        "factorized spai preconditioning");
    // A row whose pattern is its diagonal alone is not tested: it holds NaN.
    Csr<T> lone = fromEntries<T>(2, {{0, 0, 1.0}, {1, 1, -4.0}});
    auto G = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::FactorizedAinv>(*lone.matrix(), vexaSparseFainvOptions{}));
    const Wide g = wide(G->val()[1]);
    if constexpr (vexa::isComplex<T>)
        EXPECT_LE(std::abs(g - Wide(0, -0.5)), tolerance<T>(4)); // 1 / sqrt(-4) = 1 / 2i
    else
        EXPECT_TRUE(std::isnan(g.real()));
}

TEST(FsaiOptions, names) {
    const std::pair<int, const char*> cases[] = {{0, "factorized approximate inverse"},
                                                 {1, "factorized approximate inverse (AA pattern)"},
                                                 {2, "factorized approximate inverse (AAA pattern)"},
                                                 {3, "factorized approximate inverse (AAAA pattern)"},
                                                 {4, "factorized approximate inverse"}};
    for (const auto& [pattern, name] : cases) {
        vexaSparseFainvOptions o{pattern, 0.0};
        EXPECT_EQ(Iterative::FactorizedAinv(&o).name(), name);
    }
}

// y = G^H G x for NoTrans; for real symmetric A, M is symmetric, so Trans gives
// the same y, and ConjTrans of a complex M = G^H G (Hermitian) too.
TYPED_TEST(FsaiTest, application_is_g_adjoint_times_g) {
    using T = TypeParam;
    std::mt19937 rng(47);
    const int n = 25;
    Csr<T> A = fromEntries<T>(n, randomEntries<T>(rng, n, 3, true));
    HostSetting host;
    vexaSparseFainvOptions o{1, 0.0};
    Iterative::FactorizedAinv pc(&o);
    pc.generate<T>(host.context, host.platform, *A.matrix());
    auto G = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::FactorizedAinv>(*A.matrix(), o));
    const Dense Gd = dense(n, entriesOf(*G));
    const Dense M = multiply(adjoint(Gd), Gd);
    const std::vector<T> x = randomVector<T>(rng, n);
    for (const TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans}) {
        SCOPED_TRACE(opName(op));
        std::vector<T> y(static_cast<size_t>(n));
        Iterative::HostVectorRef<T> xv(n, x.data()), yv(n, y.data());
        pc.apply<T>(op, xv, yv);
        const std::vector<Wide> expected = apply(M, widen(x),
                                                 op == TransOp::NoTrans ? 'N'
                                                 : op == TransOp::Trans ? 'T'
                                                                        : 'C');
        EXPECT_LE(maxDistance(y, expected), tolerance<T>(32) * normMax(M) * n);
    }
}

} // namespace
} // namespace pctest
