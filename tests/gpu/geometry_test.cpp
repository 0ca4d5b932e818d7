// Launch geometry and the typed device fill: the grids Map1D and MaxBlocksMap1D
// choose, and that CudaMemsetType sets exactly the first n elements.
#include "GpuTestSupport.h"

#include "cudalib/Algorithm.h"
#include "cudalib/CudaMemset.h"
#include "cudalib/ErrorCheckers.h"
#include "data/KernelTestSupport.h"

#include <ostream>
#include <vector>

namespace cudalib {
inline bool operator==(const Dim3& a, const Dim3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline void PrintTo(const Dim3& d, std::ostream* os) {
    *os << "(" << d.x << ", " << d.y << ", " << d.z << ")";
}
} // namespace cudalib

namespace {

using cudalib::Dim3;
using cudalib::Map1D;
using cudalib::MaxBlocksMap1D;

// The limits of current devices.
constexpr Dim3 kDeviceLimits{2147483647u, 65535u, 65535u};

struct GridCase {
    int n;
    Dim3 maxGrid;
    Dim3 expected;
};

// With 256 threads per block: blocks over x, halved into y (and then z) when x
// or y is over its limit; every case still covers its n elements.
TEST(GeometryTest, Map1DSpreadsItsBlocksWithinTheLimits) {
    const GridCase cases[] = {
        {1000, kDeviceLimits, {4, 1, 1}},
        {256, kDeviceLimits, {1, 1, 1}},
        {257, kDeviceLimits, {2, 1, 1}},
        {1, kDeviceLimits, {1, 1, 1}},
        // 100 blocks, x at most 8: 100 -> 50 -> 25 -> 12 -> 6, then ceil(25600 / 1536) = 17 over y.
        {25600, {8, 65535, 65535}, {6, 17, 1}},
        // And y at most 4: 34 -> 17 -> 8 -> 4, the rest over z.
        {25600, {4, 4, 65535}, {3, 4, 9}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        Map1D map(c.n);
        map.SetThreads(256);
        EXPECT_EQ(map.Threads(), (Dim3{256, 1, 1}));
        const Dim3 g = map.Grid(c.maxGrid);
        EXPECT_EQ(g, c.expected);
        EXPECT_LE(g.x, c.maxGrid.x);
        EXPECT_LE(g.y, c.maxGrid.y);
        EXPECT_GE(std::uint64_t{g.x} * g.y * g.z * 256, static_cast<std::uint64_t>(c.n));
    }
}

TEST(GeometryTest, WorkloadClassChoosesTheBlockSizeUnlessThreadsAreSet) {
    const int expected[][2] = {{0, 256}, {1, 256}, {2, 64}, {3, 32}, {4, 256}, {-1, 256}};
    for (const auto& [workload, threads] : expected) {
        Map1D map(1000);
        map.SetWorkload(workload);
        EXPECT_EQ(map.Threads(), (Dim3{static_cast<unsigned>(threads), 1, 1})) << "workload " << workload;
        map.SetThreads(128);
        EXPECT_EQ(map.Threads(), (Dim3{128, 1, 1})) << "workload " << workload;
    }
    // The grid follows the block size of the workload: ceil(1000 / 32).
    Map1D map(1000);
    map.SetWorkload(3);
    EXPECT_EQ(map.Grid(kDeviceLimits), (Dim3{32, 1, 1}));
}

TEST(GeometryTest, MaxBlocksMap1DCapsTheGridAt2048Blocks) {
    const struct {
        int n;
        int threads;
        Dim3 expected;
    } cases[] = {
        {10'000'000, 256, {2048, 1, 1}}, {2048 * 256, 256, {2048, 1, 1}}, {2048 * 256 + 1, 256, {2048, 1, 1}},
        {1000, 256, {4, 1, 1}},          {1000, 32, {32, 1, 1}},          {100'000, 32, {2048, 1, 1}},
    };
    for (const auto& c : cases) {
        MaxBlocksMap1D map(c.n);
        map.SetThreads(c.threads);
        EXPECT_EQ(map.Grid(), c.expected) << "n = " << c.n << ", " << c.threads << " threads";
    }
}

// On a device: the grid Map1D computes against the current device's limits.
class DeviceGeometryTest : public gputest::GpuTest {};

TEST_F(DeviceGeometryTest, Map1DReadsTheCurrentDeviceLimits) {
    Map1D map(1000);
    map.SetThreads(256);
    EXPECT_EQ(map.Grid(), (Dim3{4, 1, 1}));
    Map1D one(256);
    one.SetThreads(256);
    EXPECT_EQ(one.Grid(), (Dim3{1, 1, 1}));
}

template <typename T> class GeometryMemsetTest : public gputest::GpuTest {};
TYPED_TEST_SUITE(GeometryMemsetTest, kernel_test::ScalarTypes);

// The array has guard elements past n that must keep their old value.
TYPED_TEST(GeometryMemsetTest, FillsExactlyTheFirstNElements) {
    using T = TypeParam;
    const T old = kernel_test::scalar<T>(-7.0, 3.0);
    const T value = kernel_test::scalar<T>(1.5, -2.25);
    constexpr std::size_t guard = 300;
    for (std::size_t n : {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{1000},
                          std::size_t{256 * 300 + 3}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        gputest::DeviceArray<T> array(std::vector<T>(n + guard, old));
        cudalib::CudaMemsetType(array.get(), value, n);
        ASSERT_NO_THROW(cudalib::CudaErrorChecker check);
        const std::vector<T> result = array.download();
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n + guard; ++i)
            wrong += result[i] != (i < n ? value : old);
        EXPECT_EQ(wrong, 0u);
    }
}

// Zero elements launch nothing and leave no error behind.
TYPED_TEST(GeometryMemsetTest, ZeroElementsLaunchNothing) {
    using T = TypeParam;
    const T old = kernel_test::scalar<T>(4.0);
    gputest::DeviceArray<T> array(std::vector<T>(8, old));
#ifdef VEXA_GPU_BACKEND_SIM
    // A launch would take this failure and leave it as the last error.
    cudalib::sim::failCall(cudalib::sim::Library::Runtime, cudalib::device::ErrorInvalidConfiguration,
                           "launchFill");
#endif
    cudalib::CudaMemsetType(array.get(), kernel_test::scalar<T>(9.0), 0);
    EXPECT_EQ(cudalib::device::getLastError(), cudalib::device::Success);
    EXPECT_EQ(array.download(), std::vector<T>(8, old));
}

// A refused launch raises nothing at the fill; the next check of the last error
// reports it.
TYPED_TEST(GeometryMemsetTest, RefusedLaunchIsReportedByTheNextCheck) {
    if (!gputest::canInject()) GTEST_SKIP() << "failures can only be injected on the simulated device";
    using T = TypeParam;
    gputest::DeviceArray<T> array(std::vector<T>(8, kernel_test::scalar<T>(4.0)));
#ifdef VEXA_GPU_BACKEND_SIM
    cudalib::sim::failCall(cudalib::sim::Library::Runtime, cudalib::device::ErrorInvalidConfiguration,
                           "launchFill");
#endif
    EXPECT_NO_THROW(cudalib::CudaMemsetType(array.get(), kernel_test::scalar<T>(9.0), 8));
    try {
        cudalib::CudaErrorChecker check;
        ADD_FAILURE() << "the refused launch was not reported";
    } catch (const cudalib::CudaRuntimeException& e) {
        EXPECT_EQ(e.Error(), cudalib::device::ErrorInvalidConfiguration);
    }
    EXPECT_EQ(array.download(), std::vector<T>(8, kernel_test::scalar<T>(4.0)));
}

} // namespace
