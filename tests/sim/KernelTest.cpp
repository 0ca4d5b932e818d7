// Kernels run over exactly the threads of their launch grid, so a grid that
// does not cover the data shows as elements left unwritten.
#include "SimTestSupport.h"

#include <vector>

namespace sim_test {
namespace {

using SimKernelTest = SimTest;
using cudalib::Dim3;

// Elements of `a` equal to value, counted from the front while they are.
int leadingEqual(const std::vector<int>& a, int value) {
    int i = 0;
    while (i < static_cast<int>(a.size()) && a[i] == value)
        ++i;
    return i;
}

TEST_F(SimKernelTest, fill_writes_exactly_the_elements_its_grid_covers) {
    constexpr int n = 1000;
    struct Case {
        const char* name;
        Dim3 grid;
        Dim3 threads;
        int written;
    };
    const Case cases[] = {
        {"one block short", {3, 1, 1}, {256, 1, 1}, 768},
        {"enough blocks", {4, 1, 1}, {256, 1, 1}, n},
        {"blocks spread over y", {2, 2, 1}, {256, 1, 1}, n},
        {"grid z does not enter the index", {1, 1, 4}, {256, 1, 1}, 256},
        {"threads over y", {1, 1, 1}, {32, 8, 1}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceArray<int> a(std::vector<int>(n, -5));
        device::launchFill(c.grid, c.threads, a.get(), 3, n);
        EXPECT_EQ(device::getLastError(), device::Success);
        const std::vector<int> result = a.download();
        EXPECT_EQ(leadingEqual(result, 3), c.written);
        EXPECT_EQ(std::vector<int>(result.begin() + c.written, result.end()),
                  std::vector<int>(n - c.written, -5))
            << "the tail stays as it was";
    }
}

TEST_F(SimKernelTest, fill_of_more_elements_than_the_array_holds_runs_nothing) {
    DeviceArray<double> a(std::vector<double>(10, 1.0));
    device::launchFill(Dim3{1, 1, 1}, Dim3{32, 1, 1}, a.get(), 2.0, 11);
    EXPECT_EQ(device::getLastError(), device::ErrorIllegalAddress);
    EXPECT_TRUE(violatedOnce("launchFill"));
    EXPECT_EQ(a.download(), std::vector<double>(10, 1.0));
}

} // namespace
} // namespace sim_test
