// The preconditioners' set-up through the platform: a matrix without entries to
// build from raises each preconditioner's own text; the Jacobi operator takes the
// pointwise product; the host platform adopts rectangular matrices whose
// products in all three operations match a dense product.
#include "PcTestSupport.h"

#include "data/HostDenseMatrix.h"
#include "data/MatrixFree.h"
#include "preconditioners/Ainv.h"
#include "preconditioners/BlockJacobi.h"
#include "preconditioners/FactorizedAinv.h"
#include "preconditioners/Ilu0.h"
#include "preconditioners/Jacobi.h"

namespace pctest {
namespace {

using Iterative::TransOp;

template <typename T> class SetUpTest : public ::testing::Test {};
TYPED_TEST_SUITE(SetUpTest, Precisions);

TYPED_TEST(SetUpTest, a_matrix_without_csr_entries_raises_the_preconditioners_text) {
    using T = TypeParam;
    using M = Iterative::Matrix<T>;
    struct Case {
        std::function<void(const M&)> setUp;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](const M& a) { setUpOnHost<Iterative::Jacobi>(a, vexaSparseJacobiOptions{}); },
         "jacobi preconditioner"},
        {[](const M& a) { setUpOnHost<Iterative::BlockJacobi>(a, vexaSparseBlockjacobiOptions{4}); },
         "block jacobi preconditioner"},
        {[](const M& a) { setUpOnHost<Iterative::Ilu0>(a, vexaSparseIlu0Options{}); }, "ilu0 preconditioner"},
        {[](const M& a) { setUpOnHost<Iterative::Ainv>(a, vexaSparseAinvOptions{}); }, "ainv preconditioner"},
        {[](const M& a) { setUpOnHost<Iterative::FactorizedAinv>(a, vexaSparseFainvOptions{}); },
         "factorized ainv preconditioner"},
    };
    Iterative::HostDenseMatrixAlloc<T> dense(2, 2, Iterative::IndexType::ZeroBased);
    Iterative::MatrixFree<T> free(
        Iterative::PlatformType::Host, 2, 2,
        [](char, const Iterative::Public<T>*, Iterative::Public<T>*, void*) {}, nullptr);
    for (const M* a : {static_cast<const M*>(&dense), static_cast<const M*>(&free)})
        for (const Case& c : cases) {
            SCOPED_TRACE(a->name() + ": " + c.message);
            expectFailure<vexaSparseFeatureNotImplemented>([&] { c.setUp(*a); }, c.message);
        }
}

// The operator stores exactly the diagonal, so the pointwise product never reads
// its indices: with them scrambled it still gives D^-1 x, bit for bit what the
// general product gives on an intact copy.
TYPED_TEST(SetUpTest, the_jacobi_product_is_pointwise) {
    using T = TypeParam;
    std::mt19937 rng(5);
    const int n = 9;
    for (int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        // Unsorted rows; row 4 loses its diagonal, which then counts as 1.
        std::vector<Entry> entries = randomEntries<T>(rng, n, 3, false);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Entry& e) { return e.row == 4 && e.col == 4; }),
                      entries.end());
        Csr<T> A = fromEntries<T>(n, entries, false, base);
        auto D = std::dynamic_pointer_cast<Iterative::HostCsrMatrix<T>>(
            setUpOnHost<Iterative::Jacobi>(*A.matrix(), vexaSparseJacobiOptions{}));
        ASSERT_TRUE(D);
        ASSERT_EQ(D->nnz(), n);
        Iterative::HostCsrMatrixAlloc<T> general(n, n, n, D->index());
        std::copy(D->val(), D->val() + n, general.val());
        std::copy(D->rowPtr(), D->rowPtr() + n + 1, general.rowPtr());
        std::copy(D->colInd(), D->colInd() + n, general.colInd());
        // Every entry now claims column 0 of a single row: the general product would
        // put all of them into y[0].
        std::fill(D->colInd(), D->colInd() + n, base);
        std::fill(D->rowPtr(), D->rowPtr() + n + 1, base);

        const Dense a = dense(A);
        const std::vector<T> xv = randomVector<T>(rng, n);
        Iterative::HostVectorAlloc<T> x(n), y(n), expected(n);
        std::copy(xv.begin(), xv.end(), x.val());
        for (TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans}) {
            SCOPED_TRACE(opName(op));
            D->mvm_(op, T(1), x, T(0), y);
            general.mvm_(op, T(1), x, T(0), expected);
            for (int i = 0; i < n; ++i) {
                const Wide d = a(i, i) == Wide(0) ? Wide(1) : Wide(1) / a(i, i);
                const Wide want = (op == TransOp::ConjTrans ? std::conj(d) : d) * wide(xv[i]);
                EXPECT_NEAR(std::abs(wide(y.val()[i]) - want), 0.0, tolerance<T>(4) * std::abs(want)) << i;
                EXPECT_EQ(wide(y.val()[i]), wide(expected.val()[i])) << i;
            }
        }
    }
}

// The host platform's host CSR form of a matrix is the matrix itself, not a copy;
// a matrix of another kind is an internal error.
TYPED_TEST(SetUpTest, the_host_platform_reads_its_matrix_in_place) {
    using T = TypeParam;
    HostSetting host;
    Csr<T> A = poisson<T>(3);
    const auto M = A.matrix();
    EXPECT_EQ(host.platform.hostCsr(static_cast<const Iterative::Matrix<T>&>(*M)).get(), M.get());
    Iterative::HostDenseMatrixAlloc<T> dense(2, 2, Iterative::IndexType::ZeroBased);
    EXPECT_THROW(host.platform.hostCsr(static_cast<const Iterative::Matrix<T>&>(dense)),
                 Iterative::InternalException);
}

// A rectangular m x n matrix adopted by the host platform is the matrix itself and
// multiplies in all three operations.
TYPED_TEST(SetUpTest, the_host_platform_adopts_rectangular_matrices) {
    using T = TypeParam;
    std::mt19937 rng(3);
    HostSetting host;
    for (auto [m, n] : {std::pair{3, 5}, std::pair{5, 2}}) {
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
        auto M =
            std::make_shared<Iterative::HostCsrMatrixAlloc<T>>(m, n, m * n, Iterative::IndexType::ZeroBased);
        std::vector<std::vector<Wide>> full(static_cast<size_t>(m),
                                            std::vector<Wide>(static_cast<size_t>(n)));
        for (int i = 0; i <= m; ++i)
            M->rowPtr()[i] = i * n;
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                const int k = i * n + j;
                M->colInd()[k] = j;
                M->val()[k] = scalar<T>(randomValue<T>(rng, -1, 1));
                full[i][j] = wide(M->val()[k]);
            }
        const std::shared_ptr<Iterative::Matrix<T>> adopted =
            host.platform.adopt(std::shared_ptr<Iterative::HostCsrMatrix<T>>(M));
        EXPECT_EQ(adopted.get(), M.get());
        for (TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans}) {
            SCOPED_TRACE(opName(op));
            const int in = op == TransOp::NoTrans ? n : m, out = op == TransOp::NoTrans ? m : n;
            const std::vector<T> xv = randomVector<T>(rng, in);
            Iterative::HostVectorAlloc<T> x(in), y(out);
            std::copy(xv.begin(), xv.end(), x.val());
            adopted->mvm_(op, T(1), x, T(0), y);
            for (int r = 0; r < out; ++r) {
                Wide want = 0;
                for (int c = 0; c < in; ++c) {
                    const Wide a = op == TransOp::NoTrans ? full[r][c] : full[c][r];
                    want += (op == TransOp::ConjTrans ? std::conj(a) : a) * wide(xv[c]);
                }
                EXPECT_NEAR(std::abs(wide(y.val()[r]) - want), 0.0, tolerance<T>(16) * in) << r;
            }
        }
    }
}

} // namespace
} // namespace pctest
