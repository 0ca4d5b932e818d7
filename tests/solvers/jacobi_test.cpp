// The Jacobi preconditioner: the inverse diagonal its host kernel builds, with the
// rows that have no usable diagonal entry, and its application for each operation.
#include "SolverTestSupport.h"

#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "pc/jacobi.h"
#include "platform/HostPlatform.h"
#include "preconditioners/Jacobi.h"

namespace solvertest {
namespace {

template <typename T> class JacobiKernel : public ::testing::Test {};
TYPED_TEST_SUITE(JacobiKernel, Precisions);

// Row 0 stores its diagonal twice (2, then 4), row 1 has none, row 2 a stored
// zero, row 3 a NaN, row 4 a plain entry after an off-diagonal one, and in the
// complex precisions row 4 is 0 + 2i.
TYPED_TEST(JacobiKernel, inverse_diagonal_with_missing_zero_and_repeated_entries) {
    using T = TypeParam;
    const T nan = scalar<T>(std::nan(""));
    const T last = vexa::isComplex<T> ? scalar<T>(0, 2) : scalar<T>(8);
    const std::vector<int> rowPtr0{0, 3, 4, 5, 6, 8};
    const std::vector<int> colInd0{0, 1, 0, 2, 2, 3, 1, 4};
    const std::vector<T> values{T(2), T(1), T(4), T(1), T(0), nan, T(1), last};
    const T expected[] = {scalar<T>(0.25), T(1), T(1), nan,
                          vexa::isComplex<T> ? scalar<T>(0, -0.5) : scalar<T>(0.125)};
    for (const int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        std::vector<int> rowPtr, colInd;
        for (int p : rowPtr0)
            rowPtr.push_back(p + base);
        for (int c : colInd0)
            colInd.push_back(c + base);
        std::vector<T> outValues(5);
        std::vector<int> outRowPtr(6, -9), outColInd(5, -9);
        pc::host::jacobi(5, 5, 8, base, values.data(), rowPtr.data(), colInd.data(), outValues.data(),
                         outRowPtr.data(), outColInd.data());
        for (int i = 0; i <= 5; ++i)
            EXPECT_EQ(outRowPtr[i], i + base);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(outColInd[i], i + base);
            if (i == 3) {
                EXPECT_TRUE(std::isnan(wide(outValues[i]).real()));
                continue;
            }
            EXPECT_LE(std::abs(wide(outValues[i]) - wide(expected[i])),
                      tolerance<T>(1) * std::abs(wide(expected[i])))
                << "row " << i;
        }
    }
}

// y = op(D^-1) x: the conjugate transpose uses the conjugated reciprocals.
TYPED_TEST(JacobiKernel, application_follows_the_operation) {
    using T = TypeParam;
    const int n = 3;
    std::vector<int> rowPtr{0, 1, 2, 3}, colInd{0, 1, 2};
    std::vector<T> values{scalar<T>(2, 1), scalar<T>(-4), scalar<T>(0.5, -3)};
    Iterative::HostCsrMatrixRef<T> A(n, n, n, values.data(), rowPtr.data(), colInd.data(),
                                     Iterative::IndexType::ZeroBased);
    Iterative::Context context;
    Iterative::HostPlatform platform(context, nullptr);
    Iterative::Jacobi jacobi(nullptr);
    jacobi.generate<T>(context, platform, A);
    EXPECT_TRUE(jacobi.isInit());
    EXPECT_EQ(jacobi.name(), "jacobi");
    Iterative::HostVectorAlloc<T> x(n), y(n);
    for (int i = 0; i < n; ++i)
        x(i) = scalar<T>(1.0 + i, 0.5 * i);
    for (const Iterative::TransOp op :
         {Iterative::TransOp::NoTrans, Iterative::TransOp::Trans, Iterative::TransOp::ConjTrans}) {
        jacobi.apply<T>(op, x, y);
        for (int i = 0; i < n; ++i) {
            Wide d = 1.0 / wide(values[i]);
            if (op == Iterative::TransOp::ConjTrans) d = std::conj(d);
            const Wide expected = d * wide(x(i));
            EXPECT_LE(std::abs(wide(y(i)) - expected), tolerance<T>(4) * std::abs(expected))
                << "op " << op.blasChar();
        }
    }
}

} // namespace
} // namespace solvertest
