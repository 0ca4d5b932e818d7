// HostBlas: the provider wrappers against naive loops, LAPACK on systems with a
// known solution, and the descriptor handling of the sparse functions.
#include "data/MklBlas.h"

#include "data/CodeTypes.h"
#include "data/CsrKernels.h"

#include "KernelTestSupport.h"

#include <string>

namespace {

using namespace kernel_test;
namespace HostBlas = Iterative::HostBlas;

// Typed fixture: TYPED_TEST_SUITE runs every test below once for each type in ScalarTypes, so each
// check covers the real and the complex wrappers alike.
template <typename T> class HostBlasTest : public ::testing::Test {};
TYPED_TEST_SUITE(HostBlasTest, ScalarTypes);

// Zero-length calls must return at once: y keeps its starting values through all five routines,
// and the two reductions give exactly zero.
TYPED_TEST(HostBlasTest, EmptyVectorsLeaveOutputsAlone) {
    using T = TypeParam;
    const T x[2] = {scalar<T>(1, 2), scalar<T>(3)};
    T y[2] = {scalar<T>(5, -1), scalar<T>(6)};
    HostBlas::AXPY(0, scalar<T>(2), x, 1, y, 1);
    HostBlas::COPY(0, x, 1, y, 1);
    HostBlas::SCAL(0, scalar<T>(2), y, 1);
    // GEMV with n = 0 and beta = 3 must still leave y alone; if beta were applied anyway, y[0]
    // would become 3 * y[0] and the checks below would fail.
    HostBlas::GEMV('N', 2, 0, scalar<T>(2), x, 2, x, 1, scalar<T>(3), y, 1);
    HostBlas::TRSV('L', 'N', 'N', 0, x, 1, y, 1);
    EXPECT_EQ(y[0], scalar<T>(5, -1));
    EXPECT_EQ(y[1], scalar<T>(6));
    EXPECT_EQ(HostBlas::DOT(0, x, 1, x, 1), T(0));
    EXPECT_EQ(HostBlas::NRM2(0, x, 1), R<T>(0));
}

// Strides of 2 and 3 make every routine skip elements, so the loops check both the strided slots
// and the untouched slots between them.
TYPED_TEST(HostBlasTest, LevelOneWithStridesMatchesLoops) {
    using T = TypeParam;
    std::mt19937 rng(21);
    const int n = 9;
    const int incx = 2;
    const int incy = 3;
    const std::vector<T> x = randomVector<T>(rng, n * incx);
    const std::vector<T> y0 = randomVector<T>(rng, n * incy);
    const T alpha = scalar<T>(0.75, -1.25);
    const R<T> tol = tolerance<T>(4.0 * n);

    std::vector<T> y = y0;
    HostBlas::AXPY(n, alpha, x.data(), incx, y.data(), incy);
    for (int i = 0; i < n * incy; ++i) {
        // Only every third slot of y is an element of the vector. Slot i = 6 is element 2, so it
        // must equal alpha * x[4] + y0[6], while slots 7 and 8 must keep y0.
        const T expected = i % incy ? y0[i] : alpha * x[i / incy * incx] + y0[i];
        EXPECT_TRUE(near(y[i], expected, tol, R<T>(3))) << i;
    }

    y = y0;
    HostBlas::COPY(n, x.data(), incx, y.data(), incy);
    for (int i = 0; i < n * incy; ++i)
        EXPECT_EQ(y[i], i % incy ? y0[i] : x[i / incy * incx]) << i;

    y = y0;
    HostBlas::SCAL(n, alpha, y.data(), incy);
    for (int i = 0; i < n * incy; ++i)
        EXPECT_TRUE(near(y[i], i % incy ? y0[i] : alpha * y0[i], tol, R<T>(2))) << i;

    // The first argument is conjugated.
    T dot(0);
    // Reference values come from plain loops: the conjugated dot product of x with y0, and the sum
    // of |x_k|^2 for the norm.
    R<T> sumSquares = 0;
    for (int i = 0; i < n; ++i) {
        dot += conjugated(x[i * incx], true) * y0[i * incy];
        sumSquares += vexa::abs(x[i * incx]) * vexa::abs(x[i * incx]);
    }
    const T xy = HostBlas::DOT(n, x.data(), incx, y0.data(), incy);
    const T yx = HostBlas::DOT(n, y0.data(), incy, x.data(), incx);
    EXPECT_TRUE(near(xy, dot, tol, R<T>(n)));
    // Swapping the arguments conjugates the result, since the sum of conj(y_k) x_k is the
    // conjugate of the sum of conj(x_k) y_k.
    EXPECT_TRUE(near(yx, conjugated(xy, true), tol, R<T>(n)));
    const T xx = HostBlas::DOT(n, x.data(), incx, x.data(), incx);
    // x^H x is a sum of |x_k|^2, and the test requires its imaginary part to be exactly zero, not
    // merely small.
    EXPECT_EQ(vexa::imag(xx), R<T>(0));
    const R<T> norm = HostBlas::NRM2(n, x.data(), incx);
    // NRM2 squared is checked against both DOT(x, x) and the loop's sum of squares.
    EXPECT_TRUE(near(T(norm * norm), xx, tol, sumSquares));
    EXPECT_TRUE(near(T(norm * norm), T(sumSquares), tol, sumSquares));
}

// A is stored column-major with lda = 7 above m = 5, so rows 5 and 6 of each column are padding
// the wrapper must skip. y has stride 2, and its odd slots must stay as they were.
TYPED_TEST(HostBlasTest, GemvEveryOperation) {
    using T = TypeParam;
    std::mt19937 rng(22);
    const int m = 5;
    const int n = 3;
    const int lda = 7;
    const std::vector<T> a = randomVector<T>(rng, lda * n);
    const T alpha = scalar<T>(1.5, 0.5);
    const T beta = scalar<T>(-0.5, 2);
    for (char op : std::string("NTC")) {
        // 'N' maps an n-vector to an m-vector; 'T' and 'C' map an m-vector to an n-vector.
        const int inLen = op == 'N' ? n : m;
        const int outLen = op == 'N' ? m : n;
        const std::vector<T> x = randomVector<T>(rng, inLen);
        const std::vector<T> y0 = randomVector<T>(rng, outLen * 2);
        std::vector<T> y = y0;
        HostBlas::GEMV(op, m, n, alpha, a.data(), lda, x.data(), 1, beta, y.data(), 2);
        for (int i = 0; i < outLen; ++i) {
            T sum(0);
            for (int j = 0; j < inLen; ++j) {
                // For 'N' the element is A(i, j) at a[j * lda + i]. For 'T' and 'C' it is A(j, i)
                // at a[i * lda + j], conjugated only for 'C'.
                const T aij = op == 'N' ? a[j * lda + i] : conjugated(a[i * lda + j], op == 'C');
                sum += aij * x[j];
            }
            EXPECT_TRUE(
                near(y[2 * i], alpha * sum + beta * y0[2 * i], tolerance<T>(4.0 * (inLen + 2)), R<T>(8)))
                << op << " " << i;
            EXPECT_EQ(y[2 * i + 1], y0[2 * i + 1]);
        }
    }
}

// Each of the 12 combinations of triangle, operation and diagonal builds b = op(T) z and requires
// TRSV to give z back in place.
TYPED_TEST(HostBlasTest, TrsvEveryTriangleOperationAndDiagonal) {
    using T = TypeParam;
    std::mt19937 rng(23);
    const int n = 6;
    const int lda = 8;
    std::vector<T> a = randomVector<T>(rng, lda * n);
    // Adding 4 to each stored diagonal entry keeps the non-unit solves from dividing by small
    // random values.
    for (int i = 0; i < n; ++i)
        a[i * lda + i] = a[i * lda + i] + scalar<T>(4);
    for (char uplo : std::string("UL"))
        for (char op : std::string("NTC"))
            for (char diag : std::string("NU")) {
                // The triangle as a dense matrix, op applied: t(i, j) = op(A)(i, j).
                auto tri = [&](int i, int j) {
                    // op swaps the index pair, so r and c are the row and column of the stored
                    // element A(r, c) that op(A)(i, j) reads.
                    const int r = op == 'N' ? i : j;
                    const int c = op == 'N' ? j : i;
                    // A unit diagonal counts as 1 whatever a holds there.
                    if (r == c && diag == 'U') return T(1);
                    // Outside the chosen triangle the element counts as zero, although a holds
                    // random values there, so TRSV must not read them. For 'U', c < r lies below
                    // the diagonal.
                    if (uplo == 'U' ? c < r : c > r) return T(0);
                    return conjugated(a[c * lda + r], op == 'C');
                };
                const std::vector<T> z = randomVector<T>(rng, n);
                std::vector<T> b(n, T(0));
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        b[i] += tri(i, j) * z[j];
                HostBlas::TRSV(uplo, op, diag, n, a.data(), lda, b.data(), 1);
                for (int i = 0; i < n; ++i)
                    EXPECT_TRUE(near(b[i], z[i], tolerance<T>(64.0 * n), R<T>(1)))
                        << uplo << op << diag << " " << i;
            }
}

TYPED_TEST(HostBlasTest, PosvSolvesPositiveDefiniteAndRefusesIndefinite) {
    using T = TypeParam;
    std::mt19937 rng(24);
    const int n = 5;
    // A = B^H B + n I is Hermitian positive definite.
    const std::vector<T> b = randomVector<T>(rng, n * n);
    std::vector<T> a(n * n, T(0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k)
                a[j * n + i] += conjugated(b[i * n + k], true) * b[j * n + k];
            if (i == j) a[j * n + i] += scalar<T>(n);
        }
    const std::vector<T> z = randomVector<T>(rng, n);
    std::vector<T> rhs(n, T(0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            rhs[i] += a[j * n + i] * z[j];
    // POSV overwrites its matrix with the Cholesky factor and rhs with the solution, so the copy
    // keeps a intact for the indefinite case below.
    std::vector<T> factor = a;
    // A return of 0 means success, as with LAPACK's info.
    ASSERT_EQ(HostBlas::POSV(n, factor.data(), n, rhs.data(), n), 0);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(near(rhs[i], z[i], tolerance<T>(64.0 * n), R<T>(1))) << i;

    std::vector<T> indefinite = a;
    // A Hermitian positive definite matrix has a positive diagonal, so -1 at (2, 2) must make the
    // factorization fail and POSV return a positive value. The change sits on the diagonal, so the
    // matrix stays Hermitian whichever triangle is read.
    indefinite[2 * n + 2] = scalar<T>(-1);
    std::vector<T> rhs2(n, T(1));
    EXPECT_GT(HostBlas::POSV(n, indefinite.data(), n, rhs2.data(), n), 0);
}

// With 8 rows and 3 unknowns, the right side is built as exactly A z, so the least-squares
// solution is z with zero residual.
TYPED_TEST(HostBlasTest, GelsRecoversConsistentLeastSquaresSolution) {
    using T = TypeParam;
    std::mt19937 rng(25);
    const int m = 8;
    const int n = 3;
    const std::vector<T> a = randomVector<T>(rng, m * n);
    const std::vector<T> z = randomVector<T>(rng, n);
    std::vector<T> rhs(m, T(0));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            rhs[i] += a[j * m + i] * z[j];
    std::vector<T> work = a;
    // GELS leaves the solution in the first n entries of rhs. rhs therefore needs length m and
    // leading dimension m.
    ASSERT_EQ(HostBlas::GELS(m, n, work.data(), m, rhs.data(), m), 0);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(near(rhs[i], z[i], tolerance<T>(256.0 * m), R<T>(1))) << i;
}

TYPED_TEST(HostBlasTest, CsrmvReadsTheBaseFromTheDescriptorOnly) {
    using T = TypeParam;
    std::mt19937 rng(26);
    const int m = 6;
    const int k = 4;
    const TestCsr<T> zero = makeCsr(m, k, randomEntries<T>(m, k, 4, rng), 0, true, rng);
    TestCsr<T> one = zero;
    // one is the same matrix with every row pointer and column index raised by 1: its one-based
    // form, with identical values.
    for (int& p : one.rowPtr)
        ++p;
    for (int& c : one.colInd)
        ++c;
    const std::vector<T> x = randomVector<T>(rng, k);
    const T alpha = scalar<T>(2, 1);
    // beta is zero and y starts as NaN. A result that read y instead of overwriting it would stay
    // NaN and fail the exact comparison.
    std::vector<T> expected(m, nan<T>());
    HostBlas::CSRMV('N', m, k, alpha, "GLNC", zero.values.data(), zero.rowPtr.data(), zero.colInd.data(),
                    x.data(), T(0), expected.data());
    // Positions 0 to 2 do not matter to the product.
    for (const char* d : {"GLNF", "TUUF", "SLN1", "GLNO", "GLNf"}) {
        std::vector<T> y(m, nan<T>());
        HostBlas::CSRMV('N', m, k, alpha, d, one.values.data(), one.rowPtr.data(), one.colInd.data(),
                        x.data(), T(0), y.data());
        // Results must match bit for bit, so each of these descriptors, whose last character is
        // 'F', '1', 'O' or 'f', is read as one-based.
        for (int i = 0; i < m; ++i)
            EXPECT_EQ(y[i], expected[i]) << d << " " << i;
    }
    std::vector<T> y(m);
    // A last character of '2' or 'X' is refused with an exception rather than taken as a base.
    for (const char* d : {"GLN2", "GLNX"})
        EXPECT_THROW(HostBlas::CSRMV('N', m, k, alpha, d, one.values.data(), one.rowPtr.data(),
                                     one.colInd.data(), x.data(), T(0), y.data()),
                     Iterative::InternalException);
    // An unknown operation character is refused in the same way.
    EXPECT_THROW(HostBlas::CSRMV('Q', m, k, alpha, "GLNC", zero.values.data(), zero.rowPtr.data(),
                                 zero.colInd.data(), x.data(), T(0), y.data()),
                 Iterative::InternalException);
}

TYPED_TEST(HostBlasTest, CsrsvLowerUnitViewIgnoresUpperTriangleAndDiagonal) {
    using T = TypeParam;
    std::mt19937 rng(27);
    const int n = 7;
    std::vector<Entry<T>> entries;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (j <= i || (i + j) % 2 == 0) entries.push_back({i, j, random<T>(rng) * scalar<T>(0.2)});
    // The matrix is built one-based to match the last descriptor character 'F' used below.
    TestCsr<T> a = makeCsr(n, n, entries, 1, true, rng);
    const std::vector<T> x = randomVector<T>(rng, n);
    for (char op : std::string("NTC")) {
        std::vector<T> first(n);
        // The descriptor 'TLUF' asks for the lower triangle with a unit diagonal and one-based
        // indices.
        HostBlas::CSRSV(op, n, T(1), "TLUF", a.values.data(), a.rowPtr.data(), a.colInd.data(), x.data(),
                        first.data());
        // Overwrite the diagonal and the upper triangle: the solve must not see it.
        TestCsr<T> changed = a;
        // Pointers and column indices are one-based, so both are lowered by 1: row 0 spans
        // positions rowPtr[0] - 1 = 0 up to rowPtr[1] - 2. A column at or past the row is the
        // diagonal or the upper triangle.
        for (int i = 0; i < n; ++i)
            for (int p = changed.rowPtr[i] - 1; p < changed.rowPtr[i + 1] - 1; ++p)
                if (changed.colInd[p] - 1 >= i) changed.values[p] = scalar<T>(1e3, -1e3);
        std::vector<T> second(n);
        HostBlas::CSRSV(op, n, T(1), "TLUF", changed.values.data(), changed.rowPtr.data(),
                        changed.colInd.data(), x.data(), second.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(first[i], second[i]) << op << " " << i;
        // The descriptor's fields reach the kernel unchanged.
        std::vector<T> direct(n);
        // Maps 'N' to NoTrans, 'T' to Trans and anything else to ConjTrans; in this loop the last
        // case is only 'C'.
        Iterative::kernels::csrsv(Iterative::TransOp(op == 'N'   ? Iterative::TransOp::NoTrans
                                                     : op == 'T' ? Iterative::TransOp::Trans
                                                                 : Iterative::TransOp::ConjTrans),
                                  Iterative::SideType::Upper, Iterative::DiagType::NonUnit, n, scalar<T>(2),
                                  a.values.data(), a.rowPtr.data(), a.colInd.data(), 1, x.data(),
                                  direct.data());
        std::vector<T> viaDescriptor(n);
        // 'TUNF' must reach the kernel as Upper, NonUnit and base 1, with alpha 2 passed through,
        // giving the same bits as the direct call.
        HostBlas::CSRSV(op, n, scalar<T>(2), "TUNF", a.values.data(), a.rowPtr.data(), a.colInd.data(),
                        x.data(), viaDescriptor.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(viaDescriptor[i], direct[i]) << op << " " << i;
    }
}

} // namespace
