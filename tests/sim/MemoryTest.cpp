// Device memory of the simulated device: copies are checked against the
// allocations they name, frees against what was allocated, and what is never
// freed stays counted.
#include "SimTestSupport.h"

#include <cstdint>
#include <vector>

namespace sim_test {
namespace {

using SimMemoryTest = SimTest;
using device::CopyKind;

// Ten cases are refused one after another, and the checks after the loop show that none of them
// moved a byte in a, b or host.
TEST_F(SimMemoryTest, misdirected_or_overreaching_copies_are_violations_and_copy_nothing) {
    DeviceArray<double> a(std::vector<double>{1, 2, 3, 4});
    DeviceArray<double> b(std::vector<double>{5, 6, 7, 8});
    std::vector<double> host{-1, -2, -3, -4};
    // 4 * 8 = 32 bytes, the full length of each four-double array.
    const std::size_t all = 4 * sizeof(double);
    struct Case {
        const char* name;
        void* destination;
        const void* source;
        std::size_t bytes;
        CopyKind kind;
    };
    // Each past-the-end case starts one double (8 bytes) in, or copies one byte more, so 32 bytes
    // reach beyond the 32-byte allocation; the overlapping case copies 16 bytes from a[0..1] to
    // a[1..2], which share a[1].
    const Case cases[] = {
        {"host pointer as device destination", host.data(), b.get(), all, CopyKind::HostToDevice},
        {"device pointer as host source", a.get(), b.get(), all, CopyKind::HostToDevice},
        {"host pointer as device source", a.get(), host.data(), all, CopyKind::DeviceToHost},
        {"device pointer as host destination", a.get(), b.get(), all, CopyKind::DeviceToHost},
        {"host pointer in a device-to-device copy", a.get(), host.data(), all, CopyKind::DeviceToDevice},
        {"upload one element past the end", a.get() + 1, host.data(), all, CopyKind::HostToDevice},
        {"download one element past the end", host.data(), b.get() + 1, all, CopyKind::DeviceToHost},
        {"device copy past the end", a.get(), b.get(), all + 1, CopyKind::DeviceToDevice},
        {"overlapping device copy", a.get() + 1, a.get(), 2 * sizeof(double), CopyKind::DeviceToDevice},
        {"host null source", a.get(), nullptr, all, CopyKind::HostToDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refused copy adds exactly one violation, which violatedOnce checks and then clears;
        // without that clearing, the teardown check for zero violations would fail.
        EXPECT_EQ(device::memcpy(c.destination, c.source, c.bytes, c.kind), device::ErrorInvalidValue);
        EXPECT_TRUE(violatedOnce("memcpy"));
        // The second read returns Success, so reading the last error also clears it.
        EXPECT_EQ(device::getLastError(), device::ErrorInvalidValue);
        EXPECT_EQ(device::getLastError(), device::Success);
    }
    EXPECT_EQ(a.download(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(b.download(), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(host, (std::vector<double>{-1, -2, -3, -4}));
}

TEST_F(SimMemoryTest, copies_inside_allocations_move_the_bytes) {
    DeviceArray<int> a(std::vector<int>{1, 2, 3, 4, 5});
    DeviceArray<int> b(5);
    // Copies a[1..4] into b[0..3], giving 2, 3, 4, 5; the next line puts a[0] = 1 into b[4].
    EXPECT_EQ(device::memcpy(b.get(), a.get() + 1, 4 * sizeof(int), CopyKind::DeviceToDevice),
              device::Success);
    EXPECT_EQ(device::memcpy(b.get() + 4, a.get(), sizeof(int), CopyKind::DeviceToDevice), device::Success);
    EXPECT_EQ(b.download(), (std::vector<int>{2, 3, 4, 5, 1}));
    // Nothing is touched by an empty copy, so nothing is checked.
    EXPECT_EQ(device::memcpy(nullptr, nullptr, 0, CopyKind::HostToDevice), device::Success);
}

TEST_F(SimMemoryTest, an_allocation_never_freed_stays_counted) {
    const std::size_t before = sim::liveAllocations();
    const std::size_t bytesBefore = sim::liveBytes();
    void* p = nullptr;
    ASSERT_EQ(device::malloc(&p, 100), device::Success);
    EXPECT_EQ(sim::liveAllocations(), before + 1);
    EXPECT_EQ(sim::liveBytes(), bytesBefore + 100);
    // Allocations start on a 256-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    // The allocation covers bytes 0 to 99 only: p + 99 is its last byte and p + 100 is outside it.
    EXPECT_TRUE(sim::isDevicePointer(static_cast<char*>(p) + 99));
    EXPECT_FALSE(sim::isDevicePointer(static_cast<char*>(p) + 100));
    // reset keeps live allocations, so the explicit free below is needed; otherwise the teardown,
    // which compares against the count taken at SetUp, would report a leak.
    sim::reset();
    EXPECT_EQ(sim::liveAllocations(), before + 1) << "reset keeps live allocations";
    EXPECT_EQ(device::free(p), device::Success);
    EXPECT_EQ(sim::liveAllocations(), before);
    EXPECT_EQ(sim::liveBytes(), bytesBefore);
}

TEST_F(SimMemoryTest, empty_allocations_and_null_frees_succeed_without_memory) {
    // p starts out pointing at itself rather than null, so the check below can tell a written
    // nullptr from an untouched pointer.
    void* p = &p;
    EXPECT_EQ(device::malloc(&p, 0), device::Success);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(device::free(nullptr), device::Success);
}

TEST_F(SimMemoryTest, freeing_what_was_not_allocated_is_a_violation) {
    int host = 0;
    void* p = nullptr;
    ASSERT_EQ(device::malloc(&p, 64), device::Success);
    EXPECT_EQ(device::free(&host), device::ErrorInvalidValue);
    EXPECT_TRUE(violatedOnce("free"));
    // p + 8 lies inside the 64-byte allocation but is not its start, so it is refused like an
    // address that was never allocated.
    EXPECT_EQ(device::free(static_cast<char*>(p) + 8), device::ErrorInvalidValue) << "interior pointer";
    EXPECT_TRUE(violatedOnce("free"));
    EXPECT_EQ(device::free(p), device::Success);
    // After the successful free the same address is no longer an allocation, so a second free is a
    // violation.
    EXPECT_EQ(device::free(p), device::ErrorInvalidValue) << "second free";
    EXPECT_TRUE(violatedOnce("free"));
    // Reads and so clears any last error left by the refused frees.
    device::getLastError();
}

TEST_F(SimMemoryTest, exhausting_the_device_fails_with_out_of_memory_and_writes_no_pointer) {
    void* p = &p;
    // 17 << 30 bytes is 17 GiB, which the simulated device refuses; p keeps its own address, so a
    // failed allocation writes no pointer.
    EXPECT_EQ(device::malloc(&p, std::size_t{17} << 30), device::ErrorMemoryAllocation);
    EXPECT_EQ(p, &p);
    EXPECT_EQ(device::getLastError(), device::ErrorMemoryAllocation);
}

} // namespace
} // namespace sim_test
