// Misuses of the sparse library that a real device would not report, or would
// report only as wrong numbers or a crash, and that the simulation refuses.
#include "SimTestSupport.h"

#include <vector>

namespace sim_test {
namespace {

// gtest constructs the fixture, and so allocates the DeviceArray members, before SetUp; because
// reset keeps live allocations, they are part of the baseline that the teardown compares, and
// their destructors free them afterwards.
class SimSparseMisuseTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_EQ(device::sparseCreate(&handle_), device::SparseSuccess);
    }
    void TearDown() override {
        EXPECT_EQ(device::sparseDestroy(handle_), device::SparseSuccess);
        SimTest::TearDown();
    }

    // Every matrix shares the fixture's arrays and base 0; only nnz varies, so create(2) gives row
    // pointers that claim more entries than nnz allows.
    device::SparseMatrix create(int nnz) {
        device::SparseMatrix A = nullptr;
        EXPECT_EQ(
            device::sparseMatrixCreate<double>(&A, 2, 2, nnz, rowPtr_.get(), colInd_.get(), values_.get(), 0),
            device::SparseSuccess);
        return A;
    }

    device::SparseHandle handle_ = nullptr;
    // [[2, 1], [0, 4]]
    DeviceArray<int> rowPtr_{std::vector<int>{0, 2, 3}};
    DeviceArray<int> colInd_{std::vector<int>{0, 1, 1}};
    DeviceArray<double> values_{std::vector<double>{2, 1, 4}};
    DeviceArray<double> x_{std::vector<double>{1, 1}};
    DeviceArray<double> y_{2};
};

TEST_F(SimSparseMisuseTest, a_solve_needs_its_triangle_its_pattern_and_its_descriptor) {
    device::SparseMatrix A = create(3);
    device::SolveAnalysis analysis = nullptr;
    // The descriptor has no triangle set yet, so the analysis is refused.
    EXPECT_EQ(device::solveAnalysisCreate<double>(handle_, A, device::OpNoTrans, &analysis),
              device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("solveAnalysisCreate")) << "no triangle set";

    ASSERT_EQ(device::sparseMatrixSetTriangle(A, device::FillUpper, device::DiagNonUnit),
              device::SparseSuccess);
    ASSERT_EQ(device::solveAnalysisCreate<double>(handle_, A, device::OpNoTrans, &analysis),
              device::SparseSuccess);
    EXPECT_EQ(device::solveRun<double>(handle_, analysis, x_.get(), y_.get()), device::SparseSuccess);
    // Solving [[2, 1], [0, 4]] y = (1, 1) from the bottom: y1 = 1 / 4 = 0.25, then y0 = (1 - 1 *
    // 0.25) / 2 = 0.375.
    EXPECT_EQ(y_.download(), (std::vector<double>{0.375, 0.25}));

    // Changing the column indices after the analysis makes the next run refuse; the following
    // upload restores them so the later cases fail only for their own reason.
    colInd_.upload({1, 0, 1});
    EXPECT_EQ(device::solveRun<double>(handle_, analysis, x_.get(), y_.get()), device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("solveRun")) << "pattern changed after the analysis";
    colInd_.upload({0, 1, 1});

    // The same array serves as both x and y.
    EXPECT_EQ(device::solveRun<double>(handle_, analysis, x_.get(), x_.get()), device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("solveRun")) << "x and y overlap";

    EXPECT_EQ(device::sparseMatrixDestroy(A), device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("sparseMatrixDestroy")) << "an analysis is still live";
    EXPECT_EQ(device::solveRun<double>(handle_, analysis, x_.get(), y_.get()), device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("solveRun")) << "the descriptor was destroyed";
    EXPECT_EQ(device::solveAnalysisDestroy(analysis), device::SparseSuccess);
}

TEST_F(SimSparseMisuseTest, a_product_checks_its_vectors_and_the_matrix_rows) {
    const double one = 1;
    const double zero = 0;
    device::SparseMatrix A = create(3);
    device::ProductPlan plan = nullptr;
    ASSERT_EQ(device::productCreate<double>(handle_, A, device::OpNoTrans, false, &plan),
              device::SparseSuccess);
    // The matrix has two columns, so a one-element x is too short.
    DeviceArray<double> shortX(std::vector<double>{1});
    EXPECT_EQ(device::productRun<double>(handle_, plan, &one, shortX.get(), &zero, y_.get()),
              device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("productRun")) << "x shorter than the matrix has columns";
    // beta points into x_, which is device memory.
    EXPECT_EQ(device::productRun<double>(handle_, plan, &one, x_.get(), x_.get(), y_.get()),
              device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("productRun")) << "beta in device memory";
    EXPECT_EQ(device::productDestroy(plan), device::SparseSuccess);
    EXPECT_EQ(device::sparseMatrixDestroy(A), device::SparseSuccess);

    // Row pointers that claim three entries of a two-entry matrix.
    device::SparseMatrix truncated = create(2);
    ASSERT_EQ(device::productCreate<double>(handle_, truncated, device::OpNoTrans, false, &plan),
              device::SparseSuccess);
    EXPECT_EQ(device::productRun<double>(handle_, plan, &one, x_.get(), &zero, y_.get()),
              device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("productRun"));
    EXPECT_EQ(device::productDestroy(plan), device::SparseSuccess);
    // The plan was already destroyed on the line above.
    EXPECT_EQ(device::productDestroy(plan), device::SparseInvalidValue);
    EXPECT_TRUE(violatedOnce("productDestroy")) << "destroyed twice";
    EXPECT_EQ(device::sparseMatrixDestroy(truncated), device::SparseSuccess);
}

} // namespace
} // namespace sim_test
