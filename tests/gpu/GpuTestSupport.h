// Shared pieces of the GPU tests: device arrays made through the device layer
// (so the same tests run on a real GPU and on the simulated device), and a
// fixture that skips without a device and, on the simulated device, fails a
// test that leaked device memory or library objects or misused a pointer.
#pragma once

#include "api/Context.h"
#include "cudalib/DeviceApi.h"
#include "gpu/GpuAvailable.h"
#include "platform/CudaCsrMatrix.h"

#ifdef VEXA_GPU_BACKEND_SIM
#include "cudalib/sim/SimulatedDevice.h"
#endif

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gputest {

namespace device = cudalib::device;

// A device copy of a host array; freed with the object. `offset` bytes past a
// 256-byte-aligned allocation, to make misaligned arrays.
template <typename T> class DeviceArray {
public:
    explicit DeviceArray(const std::vector<T>& host, std::size_t offset = 0)
        : n_(host.size()), offset_(offset) {
        void* p = nullptr;
        if (device::malloc(&p, n_ * sizeof(T) + offset_ + 16) != 0) throw std::bad_alloc();
        base_ = p;
        data_ = reinterpret_cast<T*>(static_cast<char*>(p) + offset_);
        if (n_ > 0 && device::memcpy(data_, host.data(), n_ * sizeof(T), device::CopyKind::HostToDevice) != 0)
            throw std::runtime_error("upload failed");
    }
    explicit DeviceArray(std::size_t n) : DeviceArray(std::vector<T>(n)) {}
    ~DeviceArray() { device::free(base_); }
    DeviceArray(const DeviceArray&) = delete;
    DeviceArray& operator=(const DeviceArray&) = delete;

    T* get() const { return data_; }
    std::size_t size() const { return n_; }
    std::vector<T> download() const {
        std::vector<T> host(n_);
        if (n_ > 0 && device::memcpy(host.data(), data_, n_ * sizeof(T), device::CopyKind::DeviceToHost) != 0)
            throw std::runtime_error("download failed");
        return host;
    }

private:
    std::size_t n_;
    std::size_t offset_;
    void* base_ = nullptr;
    T* data_ = nullptr;
};

// Skips without a device. On the simulated device every test starts with no
// failure planned and must end with nothing live and no violation.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gpuAvailable()) GTEST_SKIP() << "no CUDA device: GPU tests skipped";
#ifdef VEXA_GPU_BACKEND_SIM
        cudalib::sim::clearFailures();
        cudalib::sim::resetViolations();
        allocationsAtStart_ = cudalib::sim::liveAllocations();
        objectsAtStart_ = cudalib::sim::liveObjects();
#endif
    }
    void TearDown() override {
#ifdef VEXA_GPU_BACKEND_SIM
        if (!gpuAvailable()) return;
        cudalib::sim::clearFailures();
        EXPECT_EQ(cudalib::sim::violations(), 0u) << cudalib::sim::lastViolation();
        EXPECT_EQ(cudalib::sim::liveAllocations(), allocationsAtStart_) << "device memory leaked";
        EXPECT_EQ(cudalib::sim::liveObjects(), objectsAtStart_) << "device library objects leaked";
        cudalib::sim::setDeviceCount(1);
#endif
    }

private:
    std::size_t allocationsAtStart_ = 0;
    std::size_t objectsAtStart_ = 0;
};

// Device objects made with the cuBLAS and cuSPARSE handles of one library handle;
// a test releases them before the fixture checks for leaks.
class DeviceHandlesTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(vexaSparseCreate(&handle_), vexaSparseNoError);
        handles = Iterative::CudaHandles::of(Iterative::getContext(handle_));
    }
    void TearDown() override {
        handles = {};
        if (handle_) {
            EXPECT_EQ(vexaSparseDestroy(handle_), vexaSparseNoError);
        }
        GpuTest::TearDown();
    }

    Iterative::CudaHandles handles;
    // The library handle's context, for platforms made in a test.
    Iterative::Context& context() const { return Iterative::getContext(handle_); }

private:
    vexaSparseHandle handle_ = nullptr;
};

// True when failures can be injected (the simulated device).
constexpr bool canInject() {
#ifdef VEXA_GPU_BACKEND_SIM
    return true;
#else
    return false;
#endif
}

} // namespace gputest
