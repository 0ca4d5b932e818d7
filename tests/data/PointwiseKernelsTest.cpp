// The pointwise paths of the host binding: the product with a matrix declared
// diagonal (descriptor type "D", the Jacobi operator) and the fused xpay, against
// the general CSR product and the two-call form they replace. Sizes straddle the
// threading threshold.
#include "KernelTestSupport.h"

#include "data/MklBlas.h"
#include "data/ParallelWork.h"

using namespace Iterative;
using namespace kernel_test;

// Two threads' worth of pointwise work: the threaded path.
constexpr int kTwoTeams = static_cast<int>(2 * kernels::kPointwiseWork + 5);

template <typename T> class PointwiseKernels : public ::testing::Test {};
TYPED_TEST_SUITE(PointwiseKernels, ScalarTypes);

TYPED_TEST(PointwiseKernels, diagonal_product_equals_the_general_csr_product) {
    using T = TypeParam;
    std::mt19937 rng(7);
    for (int m : {0, 1, 17, kTwoTeams}) {
        const std::vector<T> d = randomVector<T>(rng, m), x = randomVector<T>(rng, m),
                             y0 = randomVector<T>(rng, m);
        std::vector<int> rowPtr(m + 1), colInd(m);
        for (int i = 0; i <= m; ++i)
            rowPtr[i] = i;
        for (int i = 0; i < m; ++i)
            colInd[i] = i;
        const char general[4] = {'G', 'L', 'N', 'C'}, diagonal[4] = {'D', 'L', 'N', 'C'};
        for (char op : {'N', 'T', 'C'})
            for (T beta : {T(0), scalar<T>(0.5, -0.25)}) {
                const T alpha = scalar<T>(1.5, 0.5);
                std::vector<T> expected = y0, got = y0;
                // beta == 0 must only write y: start from NaN.
                if (beta == T(0)) std::fill(got.begin(), got.end(), nan<T>());
                HostBlas::CSRMV(op, m, m, alpha, general, d.data(), rowPtr.data(), colInd.data(), x.data(),
                                beta, expected.data());
                HostBlas::CSRMV(op, m, m, alpha, diagonal, d.data(), rowPtr.data(), colInd.data(), x.data(),
                                beta, got.data());
                for (int i = 0; i < m; ++i)
                    ASSERT_TRUE(near(got[i], expected[i], tolerance<T>(4), vexa::abs(expected[i])))
                        << "m " << m << " op " << op << " row " << i;
            }
    }
}

TYPED_TEST(PointwiseKernels, fused_xpay_equals_scal_then_axpy) {
    using T = TypeParam;
    std::mt19937 rng(11);
    for (int n : {0, 1, 33, kTwoTeams})
        for (int inc : {1, 2}) {
            const T alpha = scalar<T>(-0.75, 2.0);
            const std::vector<T> x = randomVector<T>(rng, n * inc), y0 = randomVector<T>(rng, n * inc);
            std::vector<T> expected = y0, got = y0;
            HostBlas::SCAL(n, alpha, expected.data(), inc);
            HostBlas::AXPY(n, T(1), x.data(), inc, expected.data(), inc);
            HostBlas::XPAY(n, alpha, x.data(), inc, got.data(), inc);
            for (int i = 0; i < n * inc; ++i)
                ASSERT_TRUE(near(got[i], expected[i], tolerance<T>(4), vexa::abs(expected[i])))
                    << n << " " << i;
        }
}
