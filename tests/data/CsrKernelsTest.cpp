// Host CSR kernels against references computed from the plain entry lists.
#include "data/CsrKernels.h"
#include "data/ParallelWork.h"
#include "data/VectorKernels.h"

#include "KernelTestSupport.h"

#include <omp.h>

#include <string>

namespace {

using namespace kernel_test;
using Iterative::DiagType;
using Iterative::SideType;
using Iterative::TransOp;
namespace kernels = Iterative::kernels;

// A typed suite, so each test below runs once for every type in ScalarTypes.
template <typename T> class CsrKernels : public ::testing::Test {};
TYPED_TEST_SUITE(CsrKernels, ScalarTypes);

// A one-character operation name for the scoped traces.
std::string opName(TransOp op) {
    return std::string(1, op.blasChar());
}

// y <- alpha*op(A)*x + beta*y0 from the entry list, with the magnitude of the
// terms and their count per output element for the tolerance.
template <typename T> struct ProductReference {
    std::vector<T> y;
    // The sum of the magnitudes of every term added into each output element, used as the
    // reference size when comparing.
    std::vector<R<T>> scale;
    // Starts at 1 to count the beta term, then gains one for each entry that lands on the element.
    std::vector<int> terms;
};

template <typename T>
ProductReference<T> referenceProduct(const TestCsr<T>& a, TransOp op, T alpha, const std::vector<T>& x,
                                     T beta, const std::vector<T>& y0) {
    // The plain product has one output per row (a.m), while both transposed forms have one per
    // column (a.k).
    const int outLen = op == TransOp::NoTrans ? a.m : a.k;
    ProductReference<T> ref{std::vector<T>(outLen, T(0)), std::vector<R<T>>(outLen, 0),
                            std::vector<int>(outLen, 1)};
    for (int i = 0; i < outLen; ++i) {
        // With a zero beta, y0 is never read, so a NaN y0 yields a zero start instead of NaN,
        // which the kernel must match by overwriting y.
        if (beta != T(0)) ref.y[i] = beta * y0[i];
        ref.scale[i] = vexa::abs(beta) * (beta != T(0) ? vexa::abs(y0[i]) : R<T>(0));
    }
    // With a zero alpha, no entry term is formed, so a NaN x never reaches y. For example, with
    // beta 0.5 each reference element is exactly 0.5*y0[i].
    if (alpha == T(0)) return ref;
    for (const auto& e : a.entries) {
        const bool n = op == TransOp::NoTrans;
        // A transposed product scatters the entry at (row, col) into output col and reads x[row];
        // the plain one gathers into output row from x[col].
        const int out = n ? e.row : e.col;
        // Stored values are conjugated only for ConjTrans; Trans uses them as stored.
        const T term = alpha * (conjugated(e.value, op == TransOp::ConjTrans) * x[n ? e.col : e.row]);
        ref.y[out] += term;
        ref.scale[out] += vexa::abs(term);
        ++ref.terms[out];
    }
    return ref;
}

enum class Scalars { OverwriteNanY, General, Accumulate, ZeroAlphaNanX };

template <typename T> void checkProduct(const TestCsr<T>& a, TransOp op, Scalars s, std::mt19937& rng) {
    SCOPED_TRACE("op " + opName(op) + " base " + std::to_string(a.base) + " scalars " +
                 std::to_string(static_cast<int>(s)) + " m " + std::to_string(a.m) + " k " +
                 std::to_string(a.k));
    const int inLen = op == TransOp::NoTrans ? a.k : a.m;
    const int outLen = op == TransOp::NoTrans ? a.m : a.k;
    std::vector<T> x = randomVector<T>(rng, inLen);
    std::vector<T> y0 = randomVector<T>(rng, outLen);
    T alpha(1);
    T beta(0);
    switch (s) {
    // NaN in every y0 element with beta zero: any read of the old y by the kernel would show up as
    // NaN in the result.
    case Scalars::OverwriteNanY:
        std::fill(y0.begin(), y0.end(), nan<T>());
        break;
    case Scalars::General:
        alpha = scalar<T>(-1.5, 0.5);
        beta = scalar<T>(0.25, 2);
        break;
    // A beta of 1 adds the product onto y0 unchanged.
    case Scalars::Accumulate:
        beta = T(1);
        break;
    case Scalars::ZeroAlphaNanX:
        alpha = T(0);
        beta = T(R<T>(0.5));
        std::fill(x.begin(), x.end(), nan<T>());
        break;
    }
    const ProductReference<T> ref = referenceProduct(a, op, alpha, x, beta, y0);
    // One element past the output guards against writes beyond its length.
    std::vector<T> y = y0;
    y.push_back(T(R<T>(7)));
    kernels::csrmv(op, a.m, a.k, alpha, a.values.data(), a.rowPtr.data(), a.colInd.data(), a.base, x.data(),
                   beta, y.data());
    for (int i = 0; i < outLen; ++i)
        ASSERT_TRUE(near(y[i], ref.y[i], tolerance<T>(2.0 * (ref.terms[i] + 2)), ref.scale[i]))
            << "element " << i;
    EXPECT_EQ(y[outLen], T(R<T>(7)));
}

TYPED_TEST(CsrKernels, ProductsMatchEntryListReference) {
    using T = TypeParam;
    std::mt19937 rng(11);
    const struct {
        int m, k, perRow;
    } shapes[] = {{0, 0, 0}, {1, 1, 2}, {7, 5, 4}, {5, 7, 4}, {40, 40, 8}, {30, 1, 3}};
    // Every shape is built in both index bases, with its entries both sorted and shuffled, and
    // then tried with every operation and every scalar case.
    for (const auto& shape : shapes)
        for (int base : {0, 1})
            for (bool shuffle : {false, true}) {
                const TestCsr<T> a =
                    makeCsr(shape.m, shape.k, randomEntries<T>(shape.m, shape.k, shape.perRow, rng), base,
                            shuffle, rng);
                for (TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans})
                    for (Scalars s : {Scalars::OverwriteNanY, Scalars::General, Scalars::Accumulate,
                                      Scalars::ZeroAlphaNanX})
                        checkProduct(a, op, s, rng);
            }
}

// Large enough for the threaded paths (row split by entries, per-thread partial
// vectors for the transposed products), with a long run of empty rows that a
// split by entries alone would hand to one thread.
TYPED_TEST(CsrKernels, ThreadedProductsMatchEntryListReference) {
    using T = TypeParam;
    std::mt19937 rng(12);
    const int n = 12000;
    std::vector<int> empty;
    // Rows 1000 through 2499, 1500 in all, are passed to randomEntries as rows that receive no
    // entries.
    for (int i = 1000; i < 2500; ++i)
        empty.push_back(i);
    const TestCsr<T> a = makeCsr(n, n, randomEntries<T>(n, n, 120, rng, empty), 1, true, rng);
    // Two threads' worth of work for the transposed product, the most demanding.
    ASSERT_GE(static_cast<long long>(a.values.size()) + n, 2 * kernels::kScatterProductWork);
    // The same matrix is checked on one thread and on two, so the serial and threaded paths must
    // both match the reference.
    for (int threads : {1, 2}) {
        ThreadCount guard(threads);
        for (TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans})
            for (Scalars s : {Scalars::OverwriteNanY, Scalars::General})
                checkProduct(a, op, s, rng);
    }
}

// The fused product-and-inner-product gives csrmv's y bit for bit and x^H y up to
// the rounding of a sum in other parts, below and above the threading threshold;
// on one thread (and for the diagonal kind at any count, whose parts are the
// vector kernels') the sum is the inner product's own, bit for bit.
TYPED_TEST(CsrKernels, FusedProductAndInnerProductMatchTheSeparateOnes) {
    using T = TypeParam;
    std::mt19937 rng(31);
    // Sizes 0, 1 and 9 stay on the serial path, while 140000 is asserted below to give two
    // threads' worth of work.
    for (const int n : {0, 1, 9, 140000})
        for (const int base : {0, 1})
            for (const int threads : {1, 2}) {
                SCOPED_TRACE(std::to_string(n) + " rows, base " + std::to_string(base) + ", " +
                             std::to_string(threads) + " threads");
                ThreadCount guard(threads);
                const TestCsr<T> a = makeCsr(n, n, randomEntries<T>(n, n, 5, rng), base, true, rng);
                // Only the 140000-row case is checked against the thresholds.
                if (n > 9) { // two threads' worth of work for both kernels
                    ASSERT_GE(n, 2 * kernels::kPointwiseWork);
                    ASSERT_GE(static_cast<long long>(a.values.size()) + n, 2 * kernels::kRowProductWork);
                }
                const std::vector<T> x = randomVector<T>(rng, n), d = randomVector<T>(rng, n);
                // y starts at 7 in every element, so csrmvDot must overwrite all of them to equal
                // expected.
                std::vector<T> expected(static_cast<size_t>(n)), y(static_cast<size_t>(n), T(7));
                kernels::csrmv(TransOp::NoTrans, n, n, T(1), a.values.data(), a.rowPtr.data(),
                               a.colInd.data(), base, x.data(), T(0), expected.data());
                const T dot = kernels::csrmvDot(n, a.values.data(), a.rowPtr.data(), a.colInd.data(), base,
                                                x.data(), y.data());
                EXPECT_TRUE(std::equal(y.begin(), y.end(), expected.begin(),
                                       [](const T& u, const T& v) { return u == v; }));
                const T separate = kernels::dot(n, x.data(), expected.data());
                // The sum of |x_i|*|y_i| bounds the size of the dot's terms and sets the scale of
                // the two-thread tolerance.
                R<T> scale = 0;
                for (int i = 0; i < n; ++i)
                    scale +=
                        vexa::abs(x[static_cast<size_t>(i)]) * vexa::abs(expected[static_cast<size_t>(i)]);
                // One thread must reproduce the separate dot exactly; two threads may differ by
                // the rounding of a differently split sum.
                if (threads == 1)
                    EXPECT_TRUE(dot == separate);
                else
                    EXPECT_TRUE(near(dot, separate, tolerance<T>(4), scale));

                // diagmv reuses expected as its output, so the comparison that follows checks the
                // diagonal product, not the CSR one.
                kernels::diagmv(TransOp::NoTrans, n, T(1), d.data(), x.data(), T(0), expected.data());
                const T diagDot = kernels::diagmvDot(n, d.data(), x.data(), y.data());
                EXPECT_TRUE(std::equal(y.begin(), y.end(), expected.begin(),
                                       [](const T& u, const T& v) { return u == v; }));
                // The diagonal kind's inner product must equal the separate dot exactly at both
                // thread counts.
                EXPECT_TRUE(diagDot == kernels::dot(n, x.data(), expected.data()));

                // The residual update with the diagonal's application: the parts' results bit for bit.
                const std::vector<T> q = randomVector<T>(rng, n);
                const T alpha = scalar<T>(-0.75, 0.5);
                // r and rParts both start as copies of x and z starts at 7, so every output
                // element must be written to pass.
                std::vector<T> r = x, z(static_cast<size_t>(n), T(7)), rParts = x;
                // Both norms start at -1 so that a norm left unwritten is seen.
                R<T> norm = -1, normParts = -1;
                T fusedDot = T(-1);
                // A zero sum of squares (n = 0) is left to the scaled norm, as nrm2 does.
                const bool summed =
                    kernels::axpyScaleDot(n, alpha, q.data(), r.data(), d.data(), z.data(), norm, fusedDot);
                ASSERT_TRUE(summed || n == 0);
                // The unfused parts in order: the axpy updates rParts, diagmv applies d to the
                // updated vector, and nrm2 takes its norm.
                kernels::axpy(n, alpha, q.data(), rParts.data());
                kernels::diagmv(TransOp::NoTrans, n, T(1), d.data(), rParts.data(), T(0), expected.data());
                // nrm2 is skipped for n = 0, where normParts stays -1.
                ASSERT_TRUE(n == 0 || kernels::nrm2(n, rParts.data(), normParts));
                EXPECT_TRUE(std::equal(r.begin(), r.end(), rParts.begin(),
                                       [](const T& u, const T& v) { return u == v; }));
                EXPECT_TRUE(std::equal(z.begin(), z.end(), expected.begin(),
                                       [](const T& u, const T& v) { return u == v; }));
                // For n = 0 the fused call may report no sum, so the norms are compared only when
                // there are elements.
                if (n > 0) {
                    EXPECT_EQ(norm, normParts);
                }
                EXPECT_TRUE(fusedDot == kernels::dot(n, rParts.data(), expected.data()));
            }
}

// Solves op(A) y = alpha*b where b = op(A_tri) z is made from the triangle alone:
// the other triangle holds NaN, and so does the stored diagonal of a unit solve,
// so reading any entry the solve must ignore spoils the answer.
template <typename T>
void checkSolve(int n, TransOp op, SideType uplo, DiagType diag, int base, bool shuffle, std::mt19937& rng) {
    SCOPED_TRACE("n " + std::to_string(n) + " op " + opName(op) + " uplo " + std::string(1, uplo.blasChar()) +
                 " diag " + std::string(1, diag.blasChar()) + " base " + std::to_string(base) +
                 (shuffle ? " unsorted" : " sorted"));
    const int perRow = 6;
    const bool lower = uplo == SideType::Lower;
    const bool unit = diag == DiagType::Unit;
    std::vector<Entry<T>> all;
    std::vector<Entry<T>> triangle;
    for (const auto& e : randomEntries<T>(n, n, perRow, rng)) {
        // Random diagonal entries are dropped here, because the diagonal is built separately
        // below.
        if (e.row == e.col) continue;
        // Off-diagonal sums stay below 1/2 of the unit-modulus diagonal.
        const Entry<T> scaled{e.row, e.col, e.value * T(R<T>(0.3 / perRow))};
        // For a lower solve, entries strictly below the diagonal go into both lists; for an upper
        // solve, entries strictly above. Entries on the other side enter the stored matrix only,
        // as NaN.
        if (lower == (e.col < e.row)) {
            all.push_back(scaled);
            triangle.push_back(scaled);
        } else {
            all.push_back({e.row, e.col, nan<T>()});
        }
    }
    for (int i = 0; i < n; ++i) {
        T d = random<T>(rng);
        // Dividing by |d| + 1e-3 and scaling by 1.5 keeps the direction of d and gives a modulus
        // just under 1.5, which keeps each divisor away from zero.
        d = d / T(vexa::abs(d) + R<T>(1e-3)) * T(R<T>(1.5));
        if (unit) {
            // A unit solve stores a NaN diagonal in two of every three rows and none in rows where
            // i % 3 == 0, so both a stored and an absent diagonal must be ignored.
            if (i % 3 != 0) all.push_back({i, i, nan<T>()});
        } else if (i % 3 == 0) {
            // A diagonal stored as two parts: the divisor is their sum.
            all.push_back({i, i, d * T(R<T>(0.25))});
            all.push_back({i, i, d * T(R<T>(0.75))});
            // The reference triangle holds the full d, which is the sum of the two stored parts,
            // 0.25*d + 0.75*d.
            triangle.push_back({i, i, d});
        } else {
            all.push_back({i, i, d});
            triangle.push_back({i, i, d});
        }
    }
    // The reference for a unit solve takes ones on the diagonal, whatever the stored matrix holds
    // there.
    if (unit)
        for (int i = 0; i < n; ++i)
            triangle.push_back({i, i, T(1)});
    const TestCsr<T> a = makeCsr(n, n, all, base, shuffle, rng);
    const std::vector<T> tri = dense(n, n, triangle);

    const std::vector<T> z = randomVector<T>(rng, n);
    std::vector<T> b(n, T(0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Element (i, j) of tri is read at i*n + j for the plain operation and at j*n + i for
            // both transposed ones.
            const std::size_t at = op == TransOp::NoTrans ? std::size_t(i) * n + j : std::size_t(j) * n + i;
            b[i] += conjugated(tri[at], op == TransOp::ConjTrans) * z[j];
        }
    const T alpha = scalar<T>(-2, 0.5);
    // y starts as NaN, so any element the solve fails to write fails the check.
    std::vector<T> y(n, nan<T>());
    kernels::csrsv(op, uplo, diag, n, alpha, a.values.data(), a.rowPtr.data(), a.colInd.data(), base,
                   b.data(), y.data());
    // Since op(A_tri) z = b, the solve of op(A) y = alpha*b must give y = alpha*z. The tolerance
    // grows with n: for n = 50 it is tolerance<T>(16*52), that is tolerance<T>(832).
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(near(y[i], alpha * z[i], tolerance<T>(16.0 * (n + 2)), vexa::abs(alpha)))
            << "element " << i;
}

TYPED_TEST(CsrKernels, TriangularSolvesEveryDescriptor) {
    std::mt19937 rng(13);
    // Three sizes times 3 operations, 2 triangles, 2 diagonal kinds, 2 bases and 2 orders give 144
    // solves per scalar type.
    for (int n : {1, 6, 50})
        for (TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans})
            for (SideType uplo : {SideType::Lower, SideType::Upper})
                for (DiagType diag : {DiagType::NonUnit, DiagType::Unit})
                    for (int base : {0, 1})
                        for (bool shuffle : {false, true})
                            checkSolve<TypeParam>(n, op, uplo, diag, base, shuffle, rng);
}

TYPED_TEST(CsrKernels, TriangularSolveOfEmptyMatrixTouchesNothing) {
    using T = TypeParam;
    // An empty matrix needs only rowPtr[0], here set to the base 1; values and colInd are null and
    // must not be dereferenced.
    const int rowPtr[1] = {1};
    T y(R<T>(3));
    const T x(R<T>(5));
    kernels::csrsv(TransOp::NoTrans, SideType::Lower, DiagType::NonUnit, 0, T(1),
                   static_cast<const T*>(nullptr), rowPtr, nullptr, 1, &x, &y);
    EXPECT_EQ(y, T(R<T>(3)));
}

// The output is the source transposed, entry for entry: row c lists the source
// entries of column c by increasing source row, equal positions in storage order.
template <typename T> void checkTranspose(const TestCsr<T>& a, int outBase, bool conjugate, bool withValues) {
    SCOPED_TRACE("m " + std::to_string(a.m) + " k " + std::to_string(a.k) + " in base " +
                 std::to_string(a.base) + " out base " + std::to_string(outBase) +
                 (conjugate ? " conjugate" : "") + (withValues ? "" : " pattern only"));
    const int nnz = static_cast<int>(a.entries.size());
    std::vector<T> values(nnz + 1, T(R<T>(9)));
    // k + 1 row pointers for the k output rows, plus one sentinel.
    std::vector<int> rowPtr(a.k + 2, -7);
    std::vector<int> colInd(nnz + 1, -7);
    kernels::csrTranspose(a.m, a.k, a.values.data(), a.rowPtr.data(), a.colInd.data(), a.base,
                          withValues ? values.data() : nullptr, rowPtr.data(), colInd.data(), outBase,
                          conjugate);
    std::vector<Entry<T>> expected = a.entries;
    // The stable sort groups entries by column while keeping their order within a column from
    // a.entries, which is the order each output row must list them.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry<T>& p, const Entry<T>& q) { return p.col < q.col; });
    ASSERT_EQ(rowPtr[0], outBase);
    ASSERT_EQ(rowPtr[a.k], nnz + outBase);
    EXPECT_EQ(rowPtr[a.k + 1], -7);
    EXPECT_EQ(colInd[nnz], -7);
    EXPECT_EQ(values[nnz], T(R<T>(9)));
    for (int c = 0; c < a.k; ++c) {
        ASSERT_LE(rowPtr[c], rowPtr[c + 1]);
        // Pointer values carry outBase, so it is subtracted to get positions in the zero-based
        // arrays.
        for (int p = rowPtr[c] - outBase; p < rowPtr[c + 1] - outBase; ++p) {
            ASSERT_EQ(expected[p].col, c);
            ASSERT_EQ(colInd[p], expected[p].row + outBase);
            if (withValues)
                ASSERT_EQ(values[p], conjugated(expected[p].value, conjugate && vexa::isComplex<T>));
            else
                ASSERT_EQ(values[p], T(R<T>(9)));
        }
    }
}

TYPED_TEST(CsrKernels, TransposeIsEntryForEntry) {
    using T = TypeParam;
    std::mt19937 rng(14);
    const struct {
        int m, k, perRow;
    } shapes[] = {{0, 0, 0}, {0, 4, 0}, {4, 0, 0}, {1, 1, 3}, {9, 4, 6}, {4, 9, 6}, {60, 60, 10}};
    for (const auto& shape : shapes)
        for (int inBase : {0, 1})
            for (bool shuffle : {false, true}) {
                const TestCsr<T> a =
                    makeCsr(shape.m, shape.k, randomEntries<T>(shape.m, shape.k, shape.perRow, rng), inBase,
                            shuffle, rng);
                for (int outBase : {0, 1}) {
                    // The plain, conjugated and pattern-only forms are each tried into both output
                    // bases.
                    checkTranspose(a, outBase, false, true);
                    checkTranspose(a, outBase, true, true);
                    checkTranspose(a, outBase, false, false);
                }
            }
}

} // namespace
