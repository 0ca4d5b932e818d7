// Block Jacobi: the generated matrix holds the inverses of A's diagonal blocks,
// checked against dense inverses; the layout of a short last block; the identity
// fallback of a zero pivot; block size 1 against Jacobi; the size guard.
#include "PcTestSupport.h"

#include "pc/block_jacobi.h"
#include "preconditioners/BlockJacobi.h"
#include "preconditioners/Jacobi.h"

#include <climits>
#include <new>

namespace pctest {
namespace {

template <typename T> class BlockJacobiTest : public ::testing::Test {};
TYPED_TEST_SUITE(BlockJacobiTest, Precisions);

// Dense block of A starting at `first`, width w.
Dense block(const Dense& A, int first, int w) {
    Dense B(w);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c)
            B(r, c) = A(first + r, first + c);
    return B;
}

TYPED_TEST(BlockJacobiTest, blocks_are_the_inverses_of_the_diagonal_blocks) {
    using T = TypeParam;
    std::mt19937 rng(7);
    struct Case {
        int n, bs, base;
    };
    // Multiples of the block size, a short last block, a single block wider than
    // the matrix, one-based storage.
    for (const Case c : {Case{12, 4, 0}, Case{11, 4, 0}, Case{10, 3, 1}, Case{3, 5, 0}, Case{7, 1, 0}}) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " bs=" + std::to_string(c.bs) +
                     " base=" + std::to_string(c.base));
        // Unsorted rows and couplings between blocks, which must be ignored.
        Csr<T> A = fromEntries<T>(c.n, randomEntries<T>(rng, c.n, 4, false), false, c.base);
        const Dense D = dense(A);
        vexaSparseBlockjacobiOptions o{c.bs};
        auto B = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
            setUpOnHost<Iterative::BlockJacobi>(*A.matrix(), o));
        ASSERT_EQ(B->index().toInt(), c.base);
        const Dense Bd = dense(c.n, entriesOf(*B));
        int expectedNnz = 0;
        for (int first = 0; first < c.n; first += c.bs) {
            const int w = std::min(c.bs, c.n - first);
            expectedNnz += w * w;
            const Dense inv = inverse(block(D, first, w));
            for (int r = 0; r < w; ++r) {
                const int i = first + r;
                // Each row stores exactly its block's columns, in order.
                ASSERT_EQ(B->rowPtr()[i + 1] - B->rowPtr()[i], w);
                for (int d = 0; d < w; ++d)
                    EXPECT_EQ(B->colInd()[B->rowPtr()[i] - c.base + d] - c.base, first + d);
                for (int col = 0; col < w; ++col)
                    EXPECT_NEAR(std::abs(Bd(i, first + col) - inv(r, col)), 0.0,
                                tolerance<T>(64) * normMax(inv))
                        << "row " << i << " column " << first + col;
            }
        }
        EXPECT_EQ(B->nnz(), expectedNnz);
        EXPECT_EQ(B->rowPtr()[c.n], expectedNnz + c.base);
    }
}

TYPED_TEST(BlockJacobiTest, zero_pivot_gives_the_identity_block) {
    using T = TypeParam;
    // Block 0: [[0, 1], [1, 0]] with a stored zero (zero first pivot); block 1: [[1, 1], [1, 1]]
    // (zero last pivot); block 2: [[2, 1], [0, 4]] is inverted normally.
    Csr<T> A = fromEntries<T>(6, {{0, 0, 0.0},
                                  {0, 1, 1.0},
                                  {1, 0, 1.0},
                                  {0, 2, 5.0},
                                  {2, 2, 1.0},
                                  {2, 3, 1.0},
                                  {3, 2, 1.0},
                                  {3, 3, 1.0},
                                  {4, 4, 2.0},
                                  {4, 5, 1.0},
                                  {5, 5, 4.0}});
    vexaSparseBlockjacobiOptions o{2};
    auto B = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::BlockJacobi>(*A.matrix(), o));
    const Dense Bd = dense(6, entriesOf(*B));
    const double expected[6][2] = {{1, 0}, {0, 1}, {1, 0}, {0, 1}, {0.5, -0.125}, {0, 0.25}};
    for (int i = 0; i < 6; ++i)
        for (int d = 0; d < 2; ++d) {
            const int j = i - i % 2 + d;
            EXPECT_NEAR(std::abs(Bd(i, j) - expected[i][d]), 0.0, tolerance<T>(4)) << i << "," << j;
        }
}

TYPED_TEST(BlockJacobiTest, block_size_one_is_jacobi) {
    using T = TypeParam;
    // A zero diagonal (row 1) and a missing one (row 2) give 1, as Jacobi does;
    // a diagonal stored twice takes the later value.
    Csr<T> A = fromEntries<T>(
        4, {{0, 0, 2.0}, {0, 1, 3.0}, {1, 1, 0.0}, {2, 0, 1.0}, {3, 3, 2.0}, {3, 3, 4.0}}, false);
    vexaSparseBlockjacobiOptions o{1};
    auto B = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::BlockJacobi>(*A.matrix(), o));
    auto J = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::Jacobi>(*A.matrix(), vexaSparseJacobiOptions{}));
    ASSERT_EQ(B->nnz(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(B->colInd()[i], i);
        EXPECT_EQ(wide(B->val()[i]), wide(J->val()[i])) << i;
    }
    EXPECT_EQ(wide(B->val()[3]), Wide(0.25));
}

TEST(BlockJacobiSize, entry_count_guards_the_int_range) {
    EXPECT_EQ(pc::host::block_jacobi_nnz(4, 10), 4 * 4 + 4 * 4 + 2 * 2);
    EXPECT_EQ(pc::host::block_jacobi_nnz(5, 10), 50);
    // A block size beyond the matrix stores the matrix's own square only.
    EXPECT_EQ(pc::host::block_jacobi_nnz(INT_MAX, 10), 100);
    EXPECT_EQ(pc::host::block_jacobi_nnz(3, 0), 0);
    // 50000 * 50000 entries do not fit an int: an allocation failure, not a wrapped size.
    EXPECT_THROW(pc::host::block_jacobi_nnz(50000, 50000), std::bad_alloc);
    EXPECT_THROW(pc::host::block_jacobi_nnz(INT_MAX, INT_MAX), std::bad_alloc);
}

TEST(BlockJacobiOptions, name_and_parameter_check) {
    vexaSparseBlockjacobiOptions o{12};
    EXPECT_EQ(Iterative::BlockJacobi(&o).name(), "block jacobi (n=12)");
    EXPECT_EQ(Iterative::BlockJacobi(nullptr).name(), "block jacobi (n=5)");
    for (const int bad : {0, -3}) {
        o.blockSize = bad;
        expectFailure<vexaSparseArgumentError>([&] { Iterative::BlockJacobi(&o).parameterCheck(); },
                                               "precondOpts.blockSize > 0");
    }
}

} // namespace
} // namespace pctest
