// The sparse routines of the simulated device against dense references, in both
// index bases, on small matrices whose rows are stored out of order and which
// have an empty row (rectangular case) or entries on both sides of the
// diagonal (square case).
#include "SimTestSupport.h"

#include "data/KernelTestSupport.h"

#include <random>
#include <vector>

namespace sim_test {
namespace {

using kernel_test::Entry;
using kernel_test::near;
using kernel_test::R;
using kernel_test::TestCsr;
using kernel_test::tolerance;

constexpr int kSquare = 5;

// A 5 x 5 pattern with every diagonal entry; diagonally dominant values.
template <typename T> std::vector<Entry<T>> squareEntries(std::mt19937& rng) {
    // Fifteen positions with every diagonal; rows 0, 1, 3 and 4 have entries on both sides of the
    // diagonal.
    const int pattern[][2] = {{0, 0}, {0, 2}, {0, 4}, {1, 0}, {1, 1}, {1, 3}, {2, 1}, {2, 2},
                              {3, 0}, {3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 3}, {4, 4}};
    std::vector<Entry<T>> entries;
    for (const auto& [i, j] : pattern) {
        T v = kernel_test::random<T>(rng);
        // Only the diagonal gets the shift of 4, and the triangular solves and the incomplete LU
        // divide by these shifted values.
        if (i == j) v += T(4);
        entries.push_back({i, j, v});
    }
    return entries;
}

// The 5 x 4 matrix of the square pattern's first four columns, row 2 left empty.
template <typename T> std::vector<Entry<T>> rectangularEntries(std::mt19937& rng) {
    std::vector<Entry<T>> entries;
    // Drops row 2 ((2, 1), (2, 2)) and column 4 ((0, 4), (3, 4), (4, 4)), leaving 10 of the 15
    // entries; all 15 values are still drawn, so the generator advances as for the square pattern.
    for (const Entry<T>& e : squareEntries<T>(rng))
        if (e.col < 4 && e.row != 2) entries.push_back(e);
    return entries;
}

template <typename T> struct DeviceCsr {
    // Uploads each host array into device memory of its own size; the three arrays are freed when
    // the struct goes out of scope.
    explicit DeviceCsr(const TestCsr<T>& a) : values(a.values), rowPtr(a.rowPtr), colInd(a.colInd) {}
    DeviceArray<T> values;
    DeviceArray<int> rowPtr;
    DeviceArray<int> colInd;
};

// A sparse-matrix descriptor over the device copy of a test matrix.
template <typename T> class Descriptor {
public:
    // The descriptor takes its dimensions, entry count and base from the host matrix but points at
    // the device arrays in d, so d must outlive it.
    Descriptor(const TestCsr<T>& a, DeviceCsr<T>& d) {
        EXPECT_EQ(device::sparseMatrixCreate<T>(&matrix_, a.m, a.k, static_cast<int>(a.values.size()),
                                                d.rowPtr.get(), d.colInd.get(), d.values.get(), a.base),
                  device::SparseSuccess);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { EXPECT_EQ(device::sparseMatrixDestroy(matrix_), device::SparseSuccess); }
    device::SparseMatrix get() const { return matrix_; }

private:
    device::SparseMatrix matrix_ = nullptr;
};

// Element (i, j) of op(A) for the dense row-major m x n matrix A.
template <typename T> T opAt(const std::vector<T>& A, int n, device::SparseOperation op, int i, int j) {
    // n is the column count of the stored matrix, so element (i, j) of A is A[i * n + j].
    if (op == device::OpNoTrans) return A[static_cast<std::size_t>(i) * n + j];
    // For both transposed operations element (i, j) of op(A) is A(j, i), conjugated only for
    // OpConjTrans.
    return kernel_test::conjugated(A[static_cast<std::size_t>(j) * n + i], op == device::OpConjTrans);
}

const device::SparseOperation kOperations[] = {device::OpNoTrans, device::OpTrans, device::OpConjTrans};

template <typename T> class SimSparseTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_EQ(device::sparseCreate(&handle_), device::SparseSuccess);
    }
    void TearDown() override {
        EXPECT_EQ(device::sparseDestroy(handle_), device::SparseSuccess);
        SimTest::TearDown();
    }

    device::SparseHandle handle_ = nullptr;
    // A fixed seed gives the same matrices, vectors and row orders on every run.
    std::mt19937 rng_{2024};
};

TYPED_TEST_SUITE(SimSparseTest, kernel_test::ScalarTypes);

TYPED_TEST(SimSparseTest, product_matches_the_dense_product_for_every_operation) {
    using T = TypeParam;
    const int m = kSquare;
    const int n = 4;
    // The entries are drawn once, so every base, operation and preprocess combination multiplies
    // the same values.
    const auto entries = rectangularEntries<T>(this->rng_);
    const std::vector<T> A = kernel_test::dense(m, n, entries);
    const T alpha = kernel_test::scalar<T>(1.5, -0.5);
    const T beta = kernel_test::scalar<T>(-0.25, 0.75);
    for (int base : {0, 1})
        for (device::SparseOperation op : kOperations)
            for (bool preprocess : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "base " << base << ", op " << op << ", preprocess " << preprocess);
                // The CSR is rebuilt for each combination; the true flag, like the one the
                // incomplete-LU test names shuffled, gives rows stored out of order.
                const TestCsr<T> csr = kernel_test::makeCsr(m, n, entries, base, true, this->rng_);
                DeviceCsr<T> d(csr);
                // Declared after d, so it is destroyed first and never points at freed arrays.
                Descriptor<T> descriptor(csr, d);
                // op(A) is 5 x 4 untransposed and 4 x 5 otherwise, which sets the lengths of x
                // (cols) and y (rows).
                const int rows = op == device::OpNoTrans ? m : n;
                const int cols = op == device::OpNoTrans ? n : m;
                const std::vector<T> x = kernel_test::randomVector<T>(this->rng_, cols);
                const std::vector<T> y0 = kernel_test::randomVector<T>(this->rng_, rows);
                DeviceArray<T> dx(x);
                DeviceArray<T> dy(y0);
                device::ProductPlan plan = nullptr;
                ASSERT_EQ(device::productCreate<T>(this->handle_, descriptor.get(), op, preprocess, &plan),
                          device::SparseSuccess);
                EXPECT_EQ(device::productRun<T>(this->handle_, plan, &alpha, dx.get(), &beta, dy.get()),
                          device::SparseSuccess);
                EXPECT_EQ(device::productDestroy(plan), device::SparseSuccess);
                const std::vector<T> y = dy.download();
                for (int i = 0; i < rows; ++i) {
                    T sum = T(0);
                    // scale starts from |beta y0[i]| and adds each |alpha| |op(A)(i, j)| |x[j]|,
                    // the size of every term in the exact result.
                    R<T> scale = vexa::abs(beta * y0[i]);
                    for (int j = 0; j < cols; ++j) {
                        sum += opAt(A, n, op, i, j) * x[j];
                        scale += vexa::abs(alpha) * vexa::abs(opAt(A, n, op, i, j)) * vexa::abs(x[j]);
                    }
                    // The allowance grows with the cols + 2 operations that make up each row's
                    // result.
                    EXPECT_TRUE(near(y[i], alpha * sum + beta * y0[i], tolerance<T>(4 * (cols + 2)), scale))
                        << "row " << i;
                }
            }
}

TYPED_TEST(SimSparseTest, triangular_solve_uses_only_the_marked_triangle) {
    using T = TypeParam;
    const int m = kSquare;
    const auto entries = squareEntries<T>(this->rng_);
    for (int base : {0, 1})
        for (device::FillMode fill : {device::FillLower, device::FillUpper})
            for (device::DiagKind diag : {device::DiagNonUnit, device::DiagUnit})
                for (device::SparseOperation op : kOperations) {
                    SCOPED_TRACE(::testing::Message() << "base " << base << ", fill " << fill << ", diag "
                                                      << diag << ", op " << op);
                    // The triangle as a dense matrix; the other entries must not take part.
                    std::vector<T> tri(static_cast<std::size_t>(m) * m, T(0));
                    for (const Entry<T>& e : entries)
                        if (fill == device::FillLower ? e.col < e.row : e.col > e.row)
                            tri[static_cast<std::size_t>(e.row) * m + e.col] = e.value;
                        else if (e.col == e.row)
                            tri[static_cast<std::size_t>(e.row) * m + e.col] =
                                diag == device::DiagUnit ? T(1) : e.value;
                    // The matrix handed to the device keeps both triangles, so only the fill mode
                    // and diagonal kind can exclude the rest.
                    const TestCsr<T> csr = kernel_test::makeCsr(m, m, entries, base, true, this->rng_);
                    DeviceCsr<T> d(csr);
                    Descriptor<T> descriptor(csr, d);
                    ASSERT_EQ(device::sparseMatrixSetTriangle(descriptor.get(), fill, diag),
                              device::SparseSuccess);
                    const std::vector<T> x = kernel_test::randomVector<T>(this->rng_, m);
                    DeviceArray<T> dx(x);
                    DeviceArray<T> dy(m);
                    device::SolveAnalysis analysis = nullptr;
                    ASSERT_EQ(device::solveAnalysisCreate<T>(this->handle_, descriptor.get(), op, &analysis),
                              device::SparseSuccess);
                    EXPECT_EQ(device::solveRun<T>(this->handle_, analysis, dx.get(), dy.get()),
                              device::SparseSuccess);
                    EXPECT_EQ(device::solveAnalysisDestroy(analysis), device::SparseSuccess);
                    // The residual op(tri) y - x, recomputed densely.
                    const std::vector<T> y = dy.download();
                    for (int i = 0; i < m; ++i) {
                        T sum = T(0);
                        // Checks op(tri) y = x row by row rather than comparing y with a dense
                        // solve; the allowance starts from |x[i]|.
                        R<T> scale = vexa::abs(x[i]);
                        for (int j = 0; j < m; ++j) {
                            sum += opAt(tri, m, op, i, j) * y[j];
                            scale += vexa::abs(opAt(tri, m, op, i, j)) * vexa::abs(y[j]);
                        }
                        EXPECT_TRUE(near(sum, x[i], tolerance<T>(8 * m), scale)) << "row " << i;
                    }
                }
}

TYPED_TEST(SimSparseTest, transpose_gives_the_dense_transpose_in_the_same_base) {
    using T = TypeParam;
    const int m = kSquare;
    const int n = 4;
    const auto entries = rectangularEntries<T>(this->rng_);
    const std::vector<T> A = kernel_test::dense(m, n, entries);
    const int nnz = static_cast<int>(entries.size());
    for (int base : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "base " << base);
        const TestCsr<T> csr = kernel_test::makeCsr(m, n, entries, base, true, this->rng_);
        DeviceCsr<T> d(csr);
        // The transpose of a 5 x 4 matrix is 4 x 5, so its row pointers need n + 1 = 5 entries,
        // and the values and column indices keep nnz.
        DeviceArray<T> values(nnz);
        DeviceArray<int> rowPtr(n + 1);
        DeviceArray<int> colInd(nnz);
        ASSERT_EQ(device::csrTranspose<T>(this->handle_, m, n, nnz, d.values.get(), d.rowPtr.get(),
                                          d.colInd.get(), values.get(), rowPtr.get(), colInd.get(), base),
                  device::SparseSuccess);
        const std::vector<int> tp = rowPtr.download();
        const std::vector<int> tc = colInd.download();
        const std::vector<T> tv = values.download();
        // The first and last row pointers carry the base, so the last is nnz + base.
        ASSERT_EQ(tp.front(), base);
        ASSERT_EQ(tp.back(), nnz + base);
        std::vector<T> At(static_cast<std::size_t>(n) * m, T(0));
        // Rebuilds the 4 x 5 transpose densely, taking the base off each pointer and column index.
        for (int r = 0; r < n; ++r)
            for (int p = tp[r] - base; p < tp[r + 1] - base; ++p)
                At[static_cast<std::size_t>(r) * m + tc[p] - base] += tv[p];
        // The transpose only moves values, so exact equality holds, and At(j, i) must equal A(i,
        // j) without conjugation even for complex types.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_EQ(At[static_cast<std::size_t>(j) * m + i], A[static_cast<std::size_t>(i) * n + j])
                    << "entry (" << i << ", " << j << ") not conjugated";
    }
}

// ILU(0) is defined by (L U)(i, j) = A(i, j) on the pattern of A, with L unit
// lower and U upper, both within that pattern.
TYPED_TEST(SimSparseTest, incomplete_lu_reproduces_the_matrix_on_its_pattern) {
    using T = TypeParam;
    const int m = kSquare;
    const auto entries = squareEntries<T>(this->rng_);
    const std::vector<T> A = kernel_test::dense(m, m, entries);
    for (int base : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "base " << base);
        // Like cuSPARSE, the incomplete LU needs each row ordered by column.
        const TestCsr<T> shuffled = kernel_test::makeCsr(m, m, entries, base, true, this->rng_);
        DeviceCsr<T> s(shuffled);
        // The rows of shuffled are out of column order, so the factorization is refused.
        EXPECT_EQ(device::incompleteLu0<T>(this->handle_, m, static_cast<int>(entries.size()), s.values.get(),
                                           s.rowPtr.get(), s.colInd.get(), base),
                  device::SparseInvalidValue);
        // Checked with violations() rather than violatedOnce, so the name in the violation text is
        // not checked; resetting keeps the teardown check for zero violations passing.
        EXPECT_EQ(cudalib::sim::violations(), 1u);
        cudalib::sim::resetViolations();
        // With the flag false each row is stored in column order, which the factorization accepts.
        const TestCsr<T> csr = kernel_test::makeCsr(m, m, entries, base, false, this->rng_);
        DeviceCsr<T> d(csr);
        ASSERT_EQ(device::incompleteLu0<T>(this->handle_, m, static_cast<int>(entries.size()), d.values.get(),
                                           d.rowPtr.get(), d.colInd.get(), base),
                  device::SparseSuccess);
        // The factors replace the values in place, at the same positions as in csr: entries left
        // of the diagonal go to L, whose diagonal is 1 and not stored, and the rest go to U.
        const std::vector<T> factors = d.values.download();
        std::vector<T> L(static_cast<std::size_t>(m) * m, T(0));
        std::vector<T> U(static_cast<std::size_t>(m) * m, T(0));
        for (int i = 0; i < m; ++i) {
            L[static_cast<std::size_t>(i) * m + i] = T(1);
            for (int p = csr.rowPtr[i] - base; p < csr.rowPtr[i + 1] - base; ++p) {
                const int j = csr.colInd[p] - base;
                (j < i ? L : U)[static_cast<std::size_t>(i) * m + j] = factors[p];
            }
        }
        // The product L U is compared only at the positions of the pattern; elsewhere the fill the
        // factorization drops makes it differ from A.
        for (const Entry<T>& e : entries) {
            T sum = T(0);
            R<T> scale = 0;
            for (int k = 0; k < m; ++k) {
                sum +=
                    L[static_cast<std::size_t>(e.row) * m + k] * U[static_cast<std::size_t>(k) * m + e.col];
                scale += vexa::abs(L[static_cast<std::size_t>(e.row) * m + k]) *
                         vexa::abs(U[static_cast<std::size_t>(k) * m + e.col]);
            }
            EXPECT_TRUE(near(sum, A[static_cast<std::size_t>(e.row) * m + e.col], tolerance<T>(8 * m), scale))
                << "entry (" << e.row << ", " << e.col << ")";
        }
    }
}

} // namespace
} // namespace sim_test
