// The runtime side of the simulated device: injected failures, the last error,
// launch configurations, devices, and the status each library gives for a
// violation.
#include "SimTestSupport.h"

#include "cudalib/Kernel.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace sim_test {
namespace {

using SimRuntimeTest = SimTest;
using cudalib::Dim3;
using sim::Library;

TEST_F(SimRuntimeTest, an_injected_status_is_returned_once_by_the_named_call_after_its_skips) {
    // The last argument skips two matching malloc calls, so the third malloc of this thread fails.
    sim::failCall(Library::Runtime, device::ErrorMemoryAllocation, "malloc", 2);
    std::vector<void*> p(5, nullptr);
    int version = 0;
    EXPECT_EQ(device::malloc(&p[0], 8), device::Success);
    // A call with another name does not consume a skip.
    EXPECT_EQ(device::runtimeGetVersion(&version), device::Success) << "another call does not count";
    EXPECT_EQ(device::malloc(&p[1], 8), device::Success);
    // untouched points at version, so the check below can show that the failed malloc left its
    // output alone.
    void* untouched = &version;
    EXPECT_EQ(device::malloc(&untouched, 8), device::ErrorMemoryAllocation);
    EXPECT_EQ(untouched, &version) << "a failed call writes nothing";
    EXPECT_EQ(device::getLastError(), device::ErrorMemoryAllocation);
    EXPECT_EQ(device::malloc(&p[2], 8), device::Success) << "the failure happens once";
    // Only p[0], p[1] and p[2] were allocated; the other two stay null, and freeing null succeeds,
    // so the loop can free all five.
    for (void* q : p)
        EXPECT_EQ(device::free(q), device::Success);
}

TEST_F(SimRuntimeTest, an_injected_status_without_a_name_takes_the_next_call_of_its_library_only) {
    // With no call name, the injected status goes to the next call of the sparse library only.
    sim::failCall(Library::Sparse, 6);
    device::BlasHandle blas = nullptr;
    // The BLAS call in between leaves the sparse injection pending.
    ASSERT_EQ(device::blasCreate(&blas), 0) << "a cuBLAS call is not a cuSPARSE call";
    device::SparseHandle sparse = nullptr;
    EXPECT_EQ(device::sparseCreate(&sparse), 6);
    // The failed create leaves the handle null, and the next create succeeds because the failure
    // has been used up.
    EXPECT_EQ(sparse, nullptr);
    ASSERT_EQ(device::sparseCreate(&sparse), device::SparseSuccess);
    EXPECT_EQ(device::sparseDestroy(sparse), device::SparseSuccess);
    EXPECT_EQ(device::blasDestroy(blas), 0);
}

TEST_F(SimRuntimeTest, an_injected_launch_failure_becomes_the_last_error_and_runs_nothing) {
    DeviceArray<float> a(std::vector<float>(4, 1.0f));
    // The injected status takes the place of the launch, so the fill value 2 is never written.
    sim::failCall(Library::Runtime, device::ErrorIllegalAddress, "launchFill");
    device::launchFill(Dim3{1, 1, 1}, Dim3{4, 1, 1}, a.get(), 2.0f, 4);
    EXPECT_EQ(device::getLastError(), device::ErrorIllegalAddress);
    EXPECT_EQ(a.download(), std::vector<float>(4, 1.0f));
}

TEST_F(SimRuntimeTest, refused_launch_configurations_set_last_error_9_until_it_is_read) {
    DeviceArray<int> a(std::vector<int>(8, 7));
    struct Case {
        const char* name;
        Dim3 grid;
        Dim3 threads;
    };
    // Refused are zero dimensions, more than 1024 threads per block counting all three dimensions
    // (64 * 32 = 2048), block z over 64, grid x over 2^31 - 1, and grid y or z over 65535.
    const Case refused[] = {
        {"no blocks", {0, 1, 1}, {8, 1, 1}},
        {"no threads", {1, 1, 1}, {0, 1, 1}},
        {"zero grid y", {1, 0, 1}, {8, 1, 1}},
        {"zero block z", {1, 1, 1}, {8, 1, 0}},
        {"1025 threads per block", {1, 1, 1}, {1025, 1, 1}},
        {"product of block dimensions over 1024", {1, 1, 1}, {64, 32, 1}},
        {"block z over 64", {1, 1, 1}, {1, 1, 65}},
        {"grid x over 2^31 - 1", {2147483648u, 1, 1}, {1, 1, 1}},
        {"grid y over 65535", {1, 65536, 1}, {1, 1, 1}},
        {"grid z over 65535", {1, 1, 65536}, {1, 1, 1}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // None of these launches may write, which the check after the loop confirms by finding all
        // eight 7s unchanged.
        device::launchFill(c.grid, c.threads, a.get(), 0, 8);
        EXPECT_EQ(device::getLastError(), device::ErrorInvalidConfiguration);
        // Reading the error once clears it, so each case starts from Success.
        EXPECT_EQ(device::getLastError(), device::Success);
    }
    EXPECT_EQ(a.download(), std::vector<int>(8, 7));
    // The limits themselves are accepted.
    device::launchFill(Dim3{1, 1, 1}, Dim3{1024, 1, 1}, a.get(), 1, 8);
    device::launchFill(Dim3{1, 1, 1}, Dim3{16, 1, 64}, a.get(), 1, 8);
    device::launchFill(Dim3{1, 65535, 1}, Dim3{1, 1, 1}, a.get(), 1, 8);
    EXPECT_EQ(device::getLastError(), device::Success);
}

TEST_F(SimRuntimeTest, the_last_error_belongs_to_the_thread_that_made_it) {
    DeviceArray<int> a(1);
    // The refused launch happens in another thread, so its error is not the last error of this
    // thread.
    std::thread([&] { device::launchFill(Dim3{0, 1, 1}, Dim3{1, 1, 1}, a.get(), 0, 1); }).join();
    EXPECT_EQ(device::getLastError(), device::Success);
}

TEST_F(SimRuntimeTest, without_a_device_counts_are_left_unwritten_and_handles_refused) {
    // With no device, the runtime calls below fail and the library handles cannot be created.
    sim::setDeviceCount(0);
    int count = -7;
    EXPECT_EQ(device::getDeviceCount(&count), device::ErrorNoDevice);
    // The failed call leaves count at -7 instead of writing 0.
    EXPECT_EQ(count, -7);
    void* p = nullptr;
    EXPECT_EQ(device::malloc(&p, 8), device::ErrorNoDevice);
    device::BlasHandle blas = nullptr;
    EXPECT_EQ(device::blasCreate(&blas), 1);
    device::SparseHandle sparse = nullptr;
    EXPECT_EQ(device::sparseCreate(&sparse), device::SparseNotInitialized);
    // The last error left by the runtime calls above is the missing-device status.
    EXPECT_EQ(device::getLastError(), device::ErrorNoDevice);
}

TEST_F(SimRuntimeTest, the_current_device_is_per_thread_and_must_exist) {
    sim::setDeviceCount(2);
    EXPECT_EQ(device::setDevice(1), device::Success);
    // Valid device indices run from 0 to count - 1, so 2 and -1 are refused.
    EXPECT_EQ(device::setDevice(2), device::ErrorInvalidDevice);
    EXPECT_EQ(device::setDevice(-1), device::ErrorInvalidDevice);
    int current = -1;
    EXPECT_EQ(device::getDevice(&current), device::Success);
    EXPECT_EQ(current, 1);
    // A new thread does not inherit the setDevice call made here and sees device 0.
    std::thread([] {
        int other = -1;
        EXPECT_EQ(device::getDevice(&other), device::Success);
        EXPECT_EQ(other, 0);
    }).join();
    device::DeviceProperties properties;
    EXPECT_EQ(device::getDeviceProperties(&properties, 2), device::ErrorInvalidDevice);
    // Clears the invalid-device error left by the refused calls.
    device::getLastError();
}

// A host pointer where a device array belongs, given to one call of each kind.
TEST_F(SimRuntimeTest, each_library_answers_a_host_pointer_with_its_own_status) {
    // host is at once the data uploaded into x and the value x must still hold after every case.
    std::vector<double> host(4, 1.0);
    DeviceArray<double> x(host);
    device::BlasHandle blas = nullptr;
    ASSERT_EQ(device::blasCreate(&blas), 0);
    device::SparseHandle sparse = nullptr;
    ASSERT_EQ(device::sparseCreate(&sparse), device::SparseSuccess);
    double result = 0;
    // keys and values are host arrays passed where the sort expects device arrays.
    int keys[2] = {0, 1};
    std::int64_t values[2] = {0, 1};
    struct Case {
        const char* call;
        std::function<int()> run;
        int status;
    };
    const Case cases[] = {
        {"memcpy",
         [&] { return device::memcpy(host.data(), host.data(), 8, device::CopyKind::DeviceToDevice); },
         device::ErrorInvalidValue},
        {"launchFill",
         [&] {
             // The fill targets host.data(), which is not device memory, so the launch is refused
             // with an illegal address.
             device::launchFill(Dim3{1, 1, 1}, Dim3{4, 1, 1}, host.data(), 0.0, 4);
             return device::getLastError();
         },
         device::ErrorIllegalAddress},
        {"launchJacobi",
         [&] {
             DeviceArray<int> rowPtr(std::vector<int>{0, 0, 0, 0, 0});
             DeviceArray<int> indices(4);
             // hostRowPtr is the one row-pointer array here in host memory; rowPtr beside it is a
             // device array.
             int hostRowPtr[5] = {};
             device::launchJacobi<double>(Dim3{1, 1, 1}, Dim3{32, 1, 1}, 4, 0, 0, nullptr, rowPtr.get(),
                                          nullptr, x.get(), hostRowPtr, indices.get());
             return device::getLastError();
         },
         device::ErrorIllegalAddress},
        {"stableSortByKey", [&] { return device::stableSortByKey(keys, values, 2); },
         device::ErrorIllegalAddress},
        {"blasDot", [&] { return device::blasDot(blas, 4, x.get(), 1, host.data(), 1, &result); }, 7},
        {"blasDot", [&] { return device::blasDot(blas, 4, x.get(), 1, x.get(), 1, x.get()); }, 7},
        {"blasNrm2", [&] { return device::blasNrm2<double>(&result, 4, x.get(), 1, &result); }, 1},
        {"csrTranspose",
         [&] {
             // This rowPtr is a host array passed as both the input and the output row pointers.
             int rowPtr[2] = {0, 0};
             return device::csrTranspose<double>(sparse, 1, 1, 0, nullptr, rowPtr, nullptr, nullptr, rowPtr,
                                                 nullptr, 0);
         },
         device::SparseInvalidValue},
        {"streamSynchronize", [&] { return device::streamSynchronize(&result); }, 400},
    };
    // Every case must make exactly one violation whose text starts with its call name;
    // violatedOnce clears it before the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.run(), c.status);
        EXPECT_TRUE(violatedOnce(c.call));
    }
    // x was read by several cases and passed as the result pointer of one, yet none of them
    // changed it.
    EXPECT_EQ(x.download(), host);
    // Clears the last error left by the launch cases, which they read but did not clear in every
    // path.
    device::getLastError();
    EXPECT_EQ(device::sparseDestroy(sparse), device::SparseSuccess);
    EXPECT_EQ(device::blasDestroy(blas), 0);
}

} // namespace
} // namespace sim_test
