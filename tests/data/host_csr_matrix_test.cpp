/*
 * Checks the host CSR matrix's product, triangular solve, views, transpose, allocation,
 * shared-pattern storage and copy against dense references of the same entries. Each test turns a
 * random Dense into plain CSR arrays with toCsr and wraps them in one of three storages through
 * makeMatrix. It then runs the library operation and compares with a dense computation, or with
 * toDense, which reads the stored arrays back without the library's kernels. Loops cover both
 * index bases and, where they apply, all three operations, the storages and rows stored in
 * reversed column order.
 */
#include "data_test_util.h"

#include "data/Copy.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>
#include <tuple>

using namespace Iterative;
using namespace datatest;

// Typed over Scalars, the four scalar types of the kernel tests.
template <typename T> class HostCsrMatrixTest : public ::testing::Test {};
TYPED_TEST_SUITE(HostCsrMatrixTest, Scalars);

namespace {

// Alloc copies the arrays into storage the matrix owns, Ref points into the caller's vectors, and
// SharedRef holds its arrays through shared pointers.
enum class Storage { Alloc, Ref, SharedRef };
const Storage allStorages[] = {Storage::Alloc, Storage::Ref, Storage::SharedRef};
const char* storageName(Storage s) {
    return s == Storage::Alloc ? "alloc" : s == Storage::Ref ? "ref" : "shared ref";
}

// The CSR arrays c in one of the three storage variants; a Ref wraps c itself.
template <typename T> std::shared_ptr<HostCsrMatrix<T>> makeMatrix(Storage s, Csr<T>& c, IndexType base) {
    switch (s) {
    case Storage::Alloc: {
        // The matrix owns copies, so later changes to c do not reach it.
        auto a = std::make_shared<HostCsrMatrixAlloc<T>>(c.m, c.n, c.nnz(), base);
        std::copy(c.val.begin(), c.val.end(), a->val());
        std::copy(c.rowPtr.begin(), c.rowPtr.end(), a->rowPtr());
        std::copy(c.colInd.begin(), c.colInd.end(), a->colInd());
        return a;
    }
    // The matrix keeps pointers into c's vectors. c must outlive it and must not be resized, which
    // is why c is taken by non-const reference.
    case Storage::Ref:
        return std::make_shared<HostCsrMatrixRef<T>>(c.m, c.n, c.nnz(), c.val.data(), c.rowPtr.data(),
                                                     c.colInd.data(), base);
    case Storage::SharedRef:
        // Fresh copies of the three arrays, held by shared pointers, so the matrix no longer
        // depends on c once built.
        return std::make_shared<HostCsrMatrixSharedRef<T>>(
            c.m, c.n, c.nnz(), std::make_shared<HostArray<T>>(c.val.begin(), c.val.end()),
            std::make_shared<std::vector<int>>(c.rowPtr), std::make_shared<std::vector<int>>(c.colInd), base);
    }
    // Reached by no enumerator; it only gives every path a return.
    return nullptr;
}

// The matrix as stored, read back independently of the library's kernels.
template <typename T> Dense<T> toDense(const HostCsrMatrix<T>& a) {
    Dense<T> d(a.m(), a.n());
    // Subtracting the base from both the row pointers and the column indices gives zero-based
    // positions. For one-based rowPtr {1, 3}, row 0 reads k = 0 and 1. The += makes duplicate
    // entries add up.
    const int base = a.index() == IndexType::OneBased ? 1 : 0;
    for (int i = 0; i < a.m(); ++i)
        for (int k = a.rowPtr()[i] - base; k < a.rowPtr()[i + 1] - base; ++k)
            d(i, a.colInd()[k] - base) += a.val()[k];
    return d;
}

// Wraps v's storage without copying; v must outlive the view and keep its size.
template <typename T> HostVectorRef<T> view(std::vector<T>& v) {
    return HostVectorRef<T>(static_cast<int>(v.size()), v.data());
}

// Random test matrices: square and rectangular, with an empty row and column.
template <typename T> std::vector<Dense<T>> testMatrices(std::mt19937& g) {
    // Sizes 0x0, a full 1x1, 9x9 at density 0.4 and a rectangular 6x11 at 0.5.
    std::vector<Dense<T>> ms = {Dense<T>(0, 0), randomDense<T>(1, 1, 1.0, g), randomDense<T>(9, 9, 0.4, g),
                                randomDense<T>(6, 11, 0.5, g)};
    // Row 2 cleared in both larger matrices and column 4 in the square one. Since toCsr skips
    // zeros, these end up with no stored entries at all.
    for (Dense<T>* d : {&ms[2], &ms[3]})
        for (int j = 0; j < d->n; ++j)
            (*d)(2, j) = T(0);
    for (int i = 0; i < ms[2].m; ++i)
        ms[2](i, 4) = T(0);
    return ms;
}

} // namespace

// y <- alpha*op(A)*x + beta*y for every storage, index base and operation, with
// rows stored in reverse column order.
TYPED_TEST(HostCsrMatrixTest, mvm_matches_dense_product) {
    using T = TypeParam;
    std::mt19937 g(11);
    const T alpha = scalar<T>(1.5, -0.5);
    const T nan = kernel_test::nan<T>();
    for (const Dense<T>& d : testMatrices<T>(g))
        for (Storage s : allStorages)
            for (int base : {0, 1})
                for (char op : {'N', 'T', 'C'})
                    for (bool zeroBeta : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << d.m << "x" << d.n << " " << storageName(s) << " base " << base
                                     << " op " << op << (zeroBeta ? " beta 0" : ""));
                        Csr<T> c = toCsr(d, base, true);
                        auto a = makeMatrix(s, c, IndexType::fromInt(base));
                        // For the 6x11 matrix, op 'N' takes 11 inputs and gives 6 outputs, while
                        // 'T' and 'C' take 6 and give 11.
                        const int inLength = op == 'N' ? d.n : d.m;
                        const int outLength = op == 'N' ? d.m : d.n;
                        std::vector<T> x = randomVector<T>(g, inLength);
                        // With beta = 0 y is only written, so garbage in it must not show.
                        std::vector<T> y =
                            zeroBeta ? std::vector<T>(outLength, nan) : randomVector<T>(g, outLength);
                        const T beta = zeroBeta ? T(0) : scalar<T>(-0.25, 0.75);
                        // The reference is computed before mvm_ overwrites y. With beta 0 neither
                        // reads the NaN in y.
                        const Reference<T> r = denseMvm(d, op, alpha, x, beta, y);
                        const TransOp t = op == 'N'   ? TransOp::NoTrans
                                          : op == 'T' ? TransOp::Trans
                                                      : TransOp::ConjTrans;
                        HostVectorRef<T> out = view(y);
                        a->mvm_(t, alpha, view(x), beta, out);
                        for (int i = 0; i < outLength; ++i)
                            EXPECT_TRUE(close(y[i], r.y[i], tolerance<T>(4 * (inLength + 2)), r.scale[i]))
                                << "element " << i;
                    }
}

// A view solves with its own triangle: (Lower, Unit) ignores the diagonal and the
// upper triangle, (Upper, NonUnit) the lower triangle. A plain matrix solves with
// the triangle and diagonal kind it is asked for.
TYPED_TEST(HostCsrMatrixTest, trsv_solves_with_the_triangle_of_the_view) {
    using T = TypeParam;
    std::mt19937 g(5);
    const int n = 8;
    Dense<T> d = randomDense<T>(n, n, 1.0, g);
    // The random entries have parts in [-1, 1], so adding 4 puts each diagonal real part in [3,
    // 5]. Every triangle then has a nonsingular, dominant diagonal.
    for (int i = 0; i < n; ++i)
        d(i, i) = d(i, i) + T(4);
    struct Case {
        SideType side;
        DiagType diag;
        bool throughView;
    };
    // Four cases go through a view, covering all four side and diag pairs. Two call the plain
    // matrix directly.
    const Case cases[] = {
        {SideType::Lower, DiagType::Unit, true},     {SideType::Upper, DiagType::NonUnit, true},
        {SideType::Lower, DiagType::NonUnit, true},  {SideType::Upper, DiagType::Unit, true},
        {SideType::Upper, DiagType::NonUnit, false}, {SideType::Lower, DiagType::Unit, false}};
    for (const Case& k : cases)
        for (int base : {0, 1})
            for (char op : {'N', 'T', 'C'}) {
                const bool lower = k.side == SideType::Lower;
                const bool unit = k.diag == DiagType::Unit;
                SCOPED_TRACE(testing::Message()
                             << (lower ? "lower" : "upper") << (unit ? " unit" : " non-unit")
                             << (k.throughView ? " view" : " plain") << " base " << base << " op " << op);
                Csr<T> c = toCsr(d, base);
                auto a = makeMatrix(Storage::Ref, c, IndexType::fromInt(base));
                // Starts as the plain matrix and becomes the view when the case asks for one; the
                // call below is the same either way.
                std::shared_ptr<Matrix<T>> solver = a;
                if (k.throughView) solver = a->makeMatrixView_(k.side, k.diag);
                std::vector<T> x = randomVector<T>(g, n);
                const std::vector<T> x0 = x;
                std::vector<T> z(n, T(0));
                HostVectorRef<T> out = view(z);
                const TransOp t = op == 'N'   ? TransOp::NoTrans
                                  : op == 'T' ? TransOp::Trans
                                              : TransOp::ConjTrans;
                // A view ignores the side and diag it is called with.
                solver->trsv_(k.throughView ? SideType(lower ? SideType::Upper : SideType::Lower) : k.side, t,
                              k.throughView ? DiagType(unit ? DiagType::NonUnit : DiagType::Unit) : k.diag,
                              view(x), out);
                // Only the triangle the case names may enter the answer, checked to 4n = 32 eps of
                // backward error. x must come back unchanged.
                expectSolves(triangle(d, lower, unit).apply(op), z, x0, tolerance<T>(4 * n));
                EXPECT_EQ(x, x0);
            }
}

TYPED_TEST(HostCsrMatrixTest, view_shares_the_arrays_and_keeps_the_index_base) {
    using T = TypeParam;
    std::mt19937 g(3);
    for (Storage s : allStorages)
        for (int base : {0, 1}) {
            Csr<T> c = toCsr(randomDense<T>(5, 5, 0.6, g), base);
            auto a = makeMatrix(s, c, IndexType::fromInt(base));
            // The view is expected to be a Ref over the source's arrays, so the cast must succeed.
            auto v = std::dynamic_pointer_cast<HostCsrMatrixRef<T>>(
                a->makeMatrixView_(SideType::Upper, DiagType::Unit));
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->index(), IndexType::fromInt(base));
            // Four descriptor characters: "TUU" for the upper unit view, then 'F' for one-based or
            // 'C' for zero-based.
            EXPECT_EQ(std::string(v->descriptor()->code, 4), std::string("TUU") + (base ? 'F' : 'C'));
            EXPECT_EQ(std::string(a->descriptor()->code, 3), "GLN") << "the source descriptor changed";
            // Equal pointers show the view shares the three arrays instead of copying them.
            EXPECT_EQ(v->val(), a->val());
            EXPECT_EQ(v->rowPtr(), a->rowPtr());
            EXPECT_EQ(v->colInd(), a->colInd());
            EXPECT_EQ(v->m(), 5);
            EXPECT_EQ(v->nnz(), a->nnz());
        }
}

// transpose_(false) is the transpose, transpose_(true) the conjugate transpose
// for complex T and the plain transpose for real T; rectangular matrices give n x m.
TYPED_TEST(HostCsrMatrixTest, transpose_matches_dense_transpose) {
    using T = TypeParam;
    std::mt19937 g(13);
    for (const Dense<T>& d : testMatrices<T>(g))
        for (Storage s : allStorages)
            for (int base : {0, 1})
                for (bool conjugate : {false, true}) {
                    SCOPED_TRACE(testing::Message() << d.m << "x" << d.n << " " << storageName(s) << " base "
                                                    << base << (conjugate ? " conjugate" : ""));
                    // Reversed rows check that transpose_ does not rely on sorted columns.
                    Csr<T> c = toCsr(d, base, true);
                    const Csr<T> before = c;
                    auto a = makeMatrix(s, c, IndexType::fromInt(base));
                    // The result is expected to be a newly allocated matrix that keeps the
                    // source's index base.
                    auto t = std::dynamic_pointer_cast<HostCsrMatrixAlloc<T>>(a->transpose_(conjugate));
                    ASSERT_NE(t, nullptr);
                    EXPECT_EQ(t->m(), d.n);
                    EXPECT_EQ(t->n(), d.m);
                    EXPECT_EQ(t->nnz(), c.nnz());
                    EXPECT_EQ(t->index(), IndexType::fromInt(base));
                    EXPECT_EQ(toDense(*t).a, d.apply(conjugate ? 'C' : 'T').a);
                    // The source's arrays and values must be unchanged after the transpose.
                    EXPECT_EQ(toDense(*a).a, d.a) << "the source changed";
                    EXPECT_EQ(c.val, before.val);
                }
}

TYPED_TEST(HostCsrMatrixTest, alloc_starts_zeroed_and_reports_host) {
    using T = TypeParam;
    HostCsrMatrixAlloc<T> a(3, 4, 5, IndexType::OneBased);
    EXPECT_EQ(a.name(), "host csr matrix");
    EXPECT_EQ(a.platform(), PlatformType::Host);
    EXPECT_EQ(a.index(), IndexType::OneBased);
    EXPECT_EQ(std::vector<int>(a.rowPtr(), a.rowPtr() + 4), std::vector<int>(4, 0));
    EXPECT_EQ(std::vector<int>(a.colInd(), a.colInd() + 5), std::vector<int>(5, 0));
    // The values are checked only for real T; the zero state of complex values is not asserted.
    if constexpr (!vexa::isComplex<T>) {
        EXPECT_EQ(std::vector<T>(a.val(), a.val() + 5), std::vector<T>(5, T(0)));
    }
}

// m + 1 and nnz are counted without 32-bit wrapping.
TYPED_TEST(HostCsrMatrixTest, alloc_with_impossible_sizes_raises_bad_alloc) {
    using T = TypeParam;
    // INT_MAX rows would make m + 1 wrap in 32 bits, and each negative size must also be refused
    // rather than allocated.
    for (auto [m, n, nnz] : {std::tuple{INT_MAX, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, -1}})
        EXPECT_THROW((HostCsrMatrixAlloc<T>(m, n, nnz, IndexType::ZeroBased)), std::bad_alloc)
            << m << " " << n << " " << nnz;
}

TYPED_TEST(HostCsrMatrixTest, shared_ref_shares_the_pattern) {
    using T = TypeParam;
    auto rowPtr = std::make_shared<std::vector<int>>(std::vector<int>{0, 2, 3});
    auto colInd = std::make_shared<std::vector<int>>(std::vector<int>{0, 1, 1});
    // Both matrices get the same row and column arrays; each holds its own values.
    HostCsrMatrixSharedRef<T> a(2, 2, 3, rowPtr, colInd, IndexType::ZeroBased);
    HostCsrMatrixSharedRef<T> b(2, 2, 3, rowPtr, colInd, IndexType::ZeroBased);
    EXPECT_EQ(a.rowPtr(), b.rowPtr());
    EXPECT_EQ(a.colInd(), b.colInd());
    EXPECT_NE(a.val(), b.val());
    if constexpr (!vexa::isComplex<T>) {
        EXPECT_EQ(std::vector<T>(a.val(), a.val() + 3), std::vector<T>(3, T(0)));
    }
    // Dropping the test's pointers leaves a and b as the only owners; the pattern must stay
    // readable through them.
    rowPtr.reset();
    colInd.reset();
    EXPECT_EQ(a.rowPtr()[2], 3) << "the pattern died with its creator's pointers";
}

// A shared array shorter than the sizes of the matrix would be read past its end.
TYPED_TEST(HostCsrMatrixTest, shared_ref_rejects_short_or_missing_arrays) {
    using T = TypeParam;
    auto values = std::make_shared<HostArray<T>>(3);
    auto rowPtr = std::make_shared<std::vector<int>>(std::vector<int>{0, 2, 3});
    auto colInd = std::make_shared<std::vector<int>>(std::vector<int>{0, 1, 1});
    using M = HostCsrMatrixSharedRef<T>;
    const IndexType zero = IndexType::ZeroBased;
    // Three rows need four row pointers, but only three are given.
    EXPECT_THROW(M(3, 2, 3, values, rowPtr, colInd, zero), std::out_of_range);
    // nnz 4 is larger than the three values and column indices.
    EXPECT_THROW(M(2, 2, 4, values, rowPtr, colInd, zero), std::out_of_range);
    EXPECT_THROW(M(2, 2, 3, nullptr, rowPtr, colInd, zero), std::out_of_range);
    EXPECT_THROW(M(2, 2, 3, values, nullptr, colInd, zero), std::out_of_range);
    // The constructor without values, given an empty column array for three entries.
    EXPECT_THROW(M(2, 2, 3, rowPtr, std::make_shared<std::vector<int>>(), zero), std::out_of_range);
    EXPECT_NO_THROW(M(2, 2, 3, values, rowPtr, colInd, zero));
}

// A matrix without entries (as a preconditioner that dropped everything) still
// multiplies: y <- beta*y.
TYPED_TEST(HostCsrMatrixTest, shared_ref_without_entries_multiplies) {
    using T = TypeParam;
    // Three zero row pointers and no column indices: two empty rows.
    HostCsrMatrixSharedRef<T> a(2, 2, 0, std::make_shared<std::vector<int>>(3, 0),
                                std::make_shared<std::vector<int>>(), IndexType::ZeroBased);
    std::vector<T> x = {T(1), T(2)};
    std::vector<T> y = {T(3), T(4)};
    HostVectorRef<T> out = view(y);
    // 1*A*x + 2*y with A empty gives {2*3, 2*4} = {6, 8}.
    a.mvm_(TransOp::NoTrans, T(1), view(x), T(2), out);
    EXPECT_EQ(y, (std::vector<T>{T(6), T(8)}));
    EXPECT_EQ(a.transpose_(false)->m(), 2);
}

TYPED_TEST(HostCsrMatrixTest, copy_duplicates_all_three_arrays) {
    using T = TypeParam;
    std::mt19937 g(17);
    for (int base : {0, 1}) {
        Csr<T> c = toCsr(randomDense<T>(6, 7, 0.5, g), base, true);
        auto source = makeMatrix(Storage::Ref, c, IndexType::fromInt(base));
        HostCsrMatrixAlloc<T> destination(6, 7, c.nnz(), IndexType::fromInt(base));
        // The source is a Ref over c, so the destination's arrays are compared with c's vectors
        // directly.
        copy(*source, destination);
        EXPECT_EQ(std::vector<T>(destination.val(), destination.val() + c.nnz()), c.val);
        EXPECT_EQ(std::vector<int>(destination.colInd(), destination.colInd() + c.nnz()), c.colInd);
        // Six rows have seven row pointers.
        EXPECT_EQ(std::vector<int>(destination.rowPtr(), destination.rowPtr() + 7), c.rowPtr);
    }
}

// The counts are taken from the destination: a destination of other sizes would
// read past the end of the source, so it is refused and left untouched.
TYPED_TEST(HostCsrMatrixTest, copy_refuses_a_destination_of_other_shape) {
    using T = TypeParam;
    std::mt19937 g(19);
    Csr<T> c = toCsr(randomDense<T>(4, 4, 0.5, g), 0);
    auto source = makeMatrix(Storage::Ref, c, IndexType::ZeroBased);
    const IndexType zero = IndexType::ZeroBased;
    // Each case differs from the source in one respect only: rows, columns, nnz or index base.
    for (auto [m, n, nnz, index] : {std::tuple{5, 4, c.nnz(), zero},
                                    {4, 5, c.nnz(), zero},
                                    {4, 4, c.nnz() + 1, zero},
                                    {4, 4, c.nnz(), IndexType(IndexType::OneBased)}}) {
        HostCsrMatrixAlloc<T> destination(m, n, nnz, index);
        EXPECT_THROW(copy(*source, destination), std::invalid_argument);
        // The row pointers are still the zeros of a fresh allocation, so the refused copy wrote
        // nothing.
        EXPECT_EQ(std::vector<int>(destination.rowPtr(), destination.rowPtr() + m + 1),
                  std::vector<int>(m + 1, 0));
    }
}
