// Level-1 BLAS of the simulated device against plain loops, with strides of 2
// and -1 (which walks the vector from its last stored element).
#include "SimTestSupport.h"

#include "data/KernelTestSupport.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace sim_test {
namespace {

using kernel_test::near;
using kernel_test::R;
using kernel_test::tolerance;

// Each typed test gets its own BLAS handle, created after the base fixture has reset the device
// and recorded its live objects, and destroyed before the base teardown compares that count, so
// the handle never shows as a leaked object.
template <typename T> class SimBlasTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_EQ(device::blasCreate(&handle_), 0);
    }
    void TearDown() override {
        EXPECT_EQ(device::blasDestroy(handle_), 0);
        SimTest::TearDown();
    }

    device::BlasHandle handle_ = nullptr;
    // A fixed seed gives the same random vectors on every run, so a failure repeats.
    std::mt19937 rng_{99};
};

TYPED_TEST_SUITE(SimBlasTest, kernel_test::ScalarTypes);

TYPED_TEST(SimBlasTest, strided_operations_match_plain_loops) {
    using T = TypeParam;
    constexpr int n = 4;
    // With stride 2 over 2n - 1 = 7 stored elements, logical elements 0..3 sit at indices 0, 2, 4
    // and 6; the odd indices are never read, and the scal check at the end uses them to show they
    // stay untouched.
    const std::vector<T> x = kernel_test::randomVector<T>(this->rng_, 2 * n - 1); // stride 2
    const std::vector<T> y = kernel_test::randomVector<T>(this->rng_, n);         // stride -1
    auto xi = [&](int i) { return x[2 * i]; };
    // Stride -1 starts from the last stored element, so logical element 0 is y[3] and element 3 is
    // y[0].
    auto yi = [&](int i) { return y[n - 1 - i]; };
    DeviceArray<T> dx(x);
    DeviceArray<T> dy(y);
    const T alpha = kernel_test::scalar<T>(0.5, 2.0);
    const R<T> tol = tolerance<T>(4 * n);

    T dot = T(0);
    ASSERT_EQ(device::blasDot(this->handle_, n, dx.get(), 2, dy.get(), -1, &dot), 0);
    T expected = T(0);
    R<T> scale = 0;
    for (int i = 0; i < n; ++i) {
        expected += vexa::conj(xi(i)) * yi(i);
        // scale sums the magnitudes of the terms rather than of the result, so terms that cancel
        // do not shrink the allowance given to near.
        scale += vexa::abs(xi(i)) * vexa::abs(yi(i));
    }
    EXPECT_TRUE(near(dot, expected, tol, scale)) << "dot conjugates x";

    R<T> norm = 0;
    ASSERT_EQ(device::blasNrm2(this->handle_, n, dx.get(), 2, &norm), 0);
    R<T> squares = 0;
    for (int i = 0; i < n; ++i)
        squares += vexa::abs(xi(i)) * vexa::abs(xi(i));
    EXPECT_NEAR(norm, std::sqrt(squares), tol * std::sqrt(squares));

    // axpy writes dy through stride -1, so logical element i lands at axpy[n - 1 - i]; yi still
    // reads the host copy y, which keeps the values from before the call.
    ASSERT_EQ(device::blasAxpy(this->handle_, n, &alpha, dx.get(), 2, dy.get(), -1), 0);
    const std::vector<T> axpy = dy.download();
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(
            near(axpy[n - 1 - i], yi(i) + alpha * xi(i), tol, vexa::abs(yi(i)) + vexa::abs(alpha * xi(i))));

    // A destination stride of 1 fills dy front to back, so copy[i] is exactly the i-th strided x
    // element; nothing is computed, hence EXPECT_EQ.
    ASSERT_EQ(device::blasCopy(this->handle_, n, dx.get(), 2, dy.get(), 1), 0);
    const std::vector<T> copy = dy.download();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(copy[i], xi(i));

    // scal runs last because it changes dx, which every earlier call reads.
    ASSERT_EQ(device::blasScal(this->handle_, n, &alpha, dx.get(), 2), 0);
    const std::vector<T> scaled = dx.download();
    for (int i = 0; i < 2 * n - 1; ++i)
        if (i % 2 == 0)
            EXPECT_TRUE(near(scaled[i], alpha * x[i], tol, vexa::abs(alpha * x[i])));
        else
            EXPECT_EQ(scaled[i], x[i]) << "elements between the strided ones stay";
}

TYPED_TEST(SimBlasTest, the_norm_neither_overflows_nor_underflows) {
    using T = TypeParam;
    // max / 8 keeps 3 and 4 times the unit finite (4 * max / 8 = max / 2), but their squares
    // overflow; the squares of min, the smallest normal value, underflow, so a plain sum of
    // squares would fail both ways while 3-4-5 gives norm / unit = 5.
    const R<T> big = std::numeric_limits<R<T>>::max() / 8;
    const R<T> tiny = std::numeric_limits<R<T>>::min();
    for (R<T> unit : {big, tiny}) {
        DeviceArray<T> dx(std::vector<T>{T(3 * unit), T(4 * unit)});
        R<T> norm = 0;
        ASSERT_EQ(device::blasNrm2(this->handle_, 2, dx.get(), 1, &norm), 0);
        EXPECT_NEAR(norm / unit, R<T>(5), tolerance<T>(8) * 5) << "unit " << unit;
    }
}

} // namespace
} // namespace sim_test
