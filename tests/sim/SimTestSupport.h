// Shared pieces of the simulated-device tests: a fixture that starts each test
// on a fresh device and fails it when it leaves an allocation, an object or an
// unexpected violation behind, and a device array that frees itself.
#pragma once

#include "cudalib/DeviceApi.h"
#include "cudalib/sim/SimulatedDevice.h"
#include "pc/cuda/device_kernels.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace sim_test {

namespace device = cudalib::device;
namespace sim = cudalib::sim;

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        allocations_ = sim::liveAllocations();
        objects_ = sim::liveObjects();
    }

    void TearDown() override {
        EXPECT_EQ(sim::violations(), 0u) << sim::lastViolation();
        EXPECT_EQ(sim::liveAllocations(), allocations_) << "device memory leaked";
        EXPECT_EQ(sim::liveObjects(), objects_) << "handles or descriptors leaked";
        sim::reset();
    }

    // Exactly one violation happened since the last check, and its text names
    // `call`; it is then forgotten.
    static ::testing::AssertionResult violatedOnce(const std::string& call) {
        const std::size_t count = sim::violations();
        const std::string text = sim::lastViolation();
        sim::resetViolations();
        if (count != 1) return ::testing::AssertionFailure() << count << " violations, the last: " << text;
        if (text.rfind(call + ":", 0) != 0)
            return ::testing::AssertionFailure() << "the violation does not name " << call << ": " << text;
        return ::testing::AssertionSuccess();
    }

private:
    std::size_t allocations_ = 0;
    std::size_t objects_ = 0;
};

// n elements of device memory, freed at scope exit.
template <typename T> class DeviceArray {
public:
    explicit DeviceArray(std::size_t n) : n_(n) {
        void* p = nullptr;
        EXPECT_EQ(device::malloc(&p, n * sizeof(T)), device::Success);
        p_ = static_cast<T*>(p);
    }
    explicit DeviceArray(const std::vector<T>& host) : DeviceArray(host.size()) { upload(host); }
    DeviceArray(const DeviceArray&) = delete;
    DeviceArray& operator=(const DeviceArray&) = delete;
    ~DeviceArray() { EXPECT_EQ(device::free(p_), device::Success); }

    T* get() const { return p_; }
    std::size_t size() const { return n_; }

    void upload(const std::vector<T>& host) {
        ASSERT_EQ(host.size(), n_);
        EXPECT_EQ(device::memcpy(p_, host.data(), n_ * sizeof(T), device::CopyKind::HostToDevice),
                  device::Success);
    }
    std::vector<T> download() const {
        std::vector<T> host(n_);
        EXPECT_EQ(device::memcpy(host.data(), p_, n_ * sizeof(T), device::CopyKind::DeviceToHost),
                  device::Success);
        return host;
    }

private:
    std::size_t n_;
    T* p_ = nullptr;
};

} // namespace sim_test
