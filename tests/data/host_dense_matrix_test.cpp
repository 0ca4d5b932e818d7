/*
 * Tests HostDenseMatrix for each type in Scalars. Products are checked against denseMvm on the
 * same random Dense matrix, and triangular solves are checked through expectSolves. Further tests
 * cover the column-major mapping of indices in a padded one-based Ref, storage shared between
 * copies of an Alloc, and bad_alloc for sizes whose element count cannot be formed. Both the Alloc
 * and the Ref are driven through the HostDenseMatrix base pointer.
 */
#include "data_test_util.h"

#include "data/HostDenseMatrix.h"
#include "data/HostVector.h"

#include <climits>
#include <new>

using namespace Iterative;
using namespace datatest;

template <typename T> class HostDenseMatrixTest : public ::testing::Test {};
TYPED_TEST_SUITE(HostDenseMatrixTest, Scalars);

namespace {

// Column-major storage of d with leading dimension lda, the padding rows marked.
template <typename T> std::vector<T> columnMajor(const Dense<T>& d, int lda) {
    // The padding rows get the marker 99 + 99i, and the size lda * n is formed in size_t; with lda
    // = m + 2, each column ends in two marker rows.
    std::vector<T> a(static_cast<std::size_t>(lda) * d.n, scalar<T>(99, 99));
    for (int i = 0; i < d.m; ++i)
        for (int j = 0; j < d.n; ++j)
            a[static_cast<std::size_t>(j) * lda + i] = d(i, j);
    return a;
}

template <typename T> HostVectorRef<T> view(std::vector<T>& v) {
    return HostVectorRef<T>(static_cast<int>(v.size()), v.data());
}

TransOp transOp(char op) {
    // Any character other than 'N' or 'T' maps to ConjTrans.
    return op == 'N' ? TransOp::NoTrans : op == 'T' ? TransOp::Trans : TransOp::ConjTrans;
}

} // namespace

// An Alloc (lda = m) and a one-based Ref with padding rows (lda > m).
TYPED_TEST(HostDenseMatrixTest, mvm_matches_dense_product) {
    using T = TypeParam;
    std::mt19937 g(23);
    const T alpha = scalar<T>(-0.5, 2);
    const T beta = scalar<T>(1.25, 0.5);
    // The 0x0 case gives empty x and y, so the comparison loop runs zero times.
    for (auto [m, n] : {std::pair{4, 4}, {3, 6}, {6, 2}, {0, 0}})
        for (bool padded : {false, true})
            for (char op : {'N', 'T', 'C'}) {
                SCOPED_TRACE(testing::Message()
                             << m << "x" << n << (padded ? " ref" : " alloc") << " op " << op);
                const Dense<T> d = randomDense<T>(m, n, 1.0, g);
                // The lda of m + 2 places marker rows between columns, so a Ref product that
                // ignored lda would read 99s.
                std::vector<T> storage = columnMajor(d, m + 2);
                std::shared_ptr<HostDenseMatrix<T>> a;
                if (padded) {
                    a = std::make_shared<HostDenseMatrixRef<T>>(m, n, storage.data(), m + 2,
                                                                IndexType::OneBased);
                } else {
                    // The Alloc is filled element by element through operator(); its own lda
                    // equals m.
                    a = std::make_shared<HostDenseMatrixAlloc<T>>(m, n, IndexType::ZeroBased);
                    for (int i = 0; i < m; ++i)
                        for (int j = 0; j < n; ++j)
                            (*a)(i, j) = d(i, j);
                }
                // x has the length of op(A)'s columns and y of its rows; for 3x6 with 'T', x has 3
                // elements and y has 6.
                std::vector<T> x = randomVector<T>(g, op == 'N' ? n : m);
                std::vector<T> y = randomVector<T>(g, op == 'N' ? m : n);
                // The reference is formed before mvm_, because out views y and the product
                // overwrites it in place.
                const Reference<T> r = denseMvm(d, op, alpha, x, beta, y);
                HostVectorRef<T> out = view(y);
                a->mvm_(transOp(op), alpha, view(x), beta, out);
                for (std::size_t i = 0; i < y.size(); ++i)
                    EXPECT_TRUE(close(y[i], r.y[i], tolerance<T>(4 * (m + n + 2)), r.scale[i]))
                        << "element " << i;
            }
}

// Every triangle, operation and diagonal kind on a full matrix: the other triangle
// (and, with Unit, the diagonal) holds values the solve must not read.
TYPED_TEST(HostDenseMatrixTest, trsv_solves_with_the_named_triangle) {
    using T = TypeParam;
    std::mt19937 g(29);
    const int n = 7;
    Dense<T> d = randomDense<T>(n, n, 1.0, g);
    for (int i = 0; i < n; ++i)
        d(i, i) = d(i, i) + T(4);
    HostDenseMatrixAlloc<T> a(n, n, IndexType::ZeroBased);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a(i, j) = d(i, j);
    for (SideType side : {SideType::Lower, SideType::Upper})
        for (DiagType diag : {DiagType::Unit, DiagType::NonUnit})
            for (char op : {'N', 'T', 'C'}) {
                const bool lower = side == SideType::Lower;
                const bool unit = diag == DiagType::Unit;
                SCOPED_TRACE(testing::Message() << (lower ? "lower" : "upper")
                                                << (unit ? " unit" : " non-unit") << " op " << op);
                std::vector<T> x = randomVector<T>(g, n);
                const std::vector<T> x0 = x;
                std::vector<T> z(n, T(0));
                HostVectorRef<T> out = view(z);
                // x is the right-hand side and z receives the solution, which must satisfy
                // op(triangle) z = x0.
                a.trsv_(side, transOp(op), diag, view(x), out);
                expectSolves(triangle(d, lower, unit).apply(op), z, x0, tolerance<T>(4 * n));
                EXPECT_EQ(x, x0);
            }
}

// Element (i, j) in the index base sits at (j - base)*lda + (i - base).
TYPED_TEST(HostDenseMatrixTest, element_access_is_column_major_in_the_index_base) {
    using T = TypeParam;
    std::vector<T> storage(12, T(0));
    // With lda = 4, the 3x3 matrix spans 12 elements; (3, 3) maps to (3-1)*4 + (3-1) = 10 and (1,
    // 2) to 4.
    HostDenseMatrixRef<T> a(3, 3, storage.data(), 4, IndexType::OneBased);
    a(1, 1) = T(1);
    a(2, 1) = T(2);
    a(1, 2) = T(3);
    a(3, 3) = T(4);
    EXPECT_EQ(storage[0], T(1));
    EXPECT_EQ(storage[1], T(2));
    EXPECT_EQ(storage[4], T(3));
    EXPECT_EQ(storage[10], T(4));
    EXPECT_EQ(a.name(), "host dense matrix");
    EXPECT_EQ(a.platform(), PlatformType::Host);
}

TYPED_TEST(HostDenseMatrixTest, alloc_copies_share_the_elements) {
    using T = TypeParam;
    HostDenseMatrixAlloc<T> a(3, 2, IndexType::ZeroBased);
    EXPECT_EQ(a.lda(), 3);
    // The zero start is checked only for real types.
    if constexpr (!vexa::isComplex<T>) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_EQ(a(i, j), T(0));
    }
    // The copy shares the elements, so a write through b is seen through a.
    HostDenseMatrixAlloc<T> b = a;
    b(2, 1) = T(7);
    EXPECT_EQ(a(2, 1), T(7));
    EXPECT_EQ(a.data(), b.data());
}

// m*n is counted without 32-bit wrapping.
TYPED_TEST(HostDenseMatrixTest, alloc_with_impossible_sizes_raises_bad_alloc) {
    using T = TypeParam;
    // 46341 * 46341 exceeds INT_MAX and 65536 * 65536 is 2^32, which wraps to 0 in 32 bits;
    // negative sizes must also throw.
    for (auto [m, n] : {std::pair{46341, 46341}, {65536, 65536}, {-1, 3}, {3, -1}})
        EXPECT_THROW((HostDenseMatrixAlloc<T>(m, n, IndexType::ZeroBased)), std::bad_alloc)
            << m << " x " << n;
}
