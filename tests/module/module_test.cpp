// The GPU back end as a module, seen through the exported interface. Each
// scenario of tests/module/CMakeLists.txt runs one group in a process of its own:
//   Installed     a usable module is found; the CUDA entry points reach the
//                 device layer (a real runtime without a GPU reports its own error)
//   NotInstalled  no usable module; after their argument checks the CUDA entry
//                 points report status 7 with the reason, whose start is
//                 VEXA_TEST_EXPECTED_REASON, and the host platform still works
#include "vexasparse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(vexaSparseCreate(&handle), vexaSparseNoError);
        ASSERT_EQ(vexaSparseCreatePlan(handle, &plan), vexaSparseNoError);
    }
    void TearDown() override {
        EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        EXPECT_EQ(vexaSparseDestroy(handle), vexaSparseNoError);
    }

    std::string last() const {
        char buf[1024];
        EXPECT_EQ(vexaSparseGetLastStatusString(handle, buf, sizeof buf), vexaSparseNoError);
        return buf;
    }
    std::string platform() const {
        char buf[64];
        EXPECT_EQ(vexaSparseGetPlatformString(handle, plan, buf, sizeof buf), vexaSparseNoError);
        return buf;
    }

    // Solves the 10 x 10 system tridiag(-1, 4, -1) x = A * (1, 2, ..., 10) with CG on
    // the plan's platform and returns the largest error against that solution.
    double solveTridiagonal() {
        const int n = 10;
        std::vector<int> rowPtr{0}, colInd;
        std::vector<double> a, known(n), b(n, 0.0), x(n, 0.0);
        for (int i = 0; i < n; ++i) {
            known[i] = i + 1;
            for (int j = i - 1; j <= i + 1; ++j) {
                if (j < 0 || j >= n) continue;
                colInd.push_back(j);
                a.push_back(i == j ? 4.0 : -1.0);
            }
            rowPtr.push_back(static_cast<int>(colInd.size()));
        }
        for (int i = 0; i < n; ++i)
            for (int k = rowPtr[i]; k < rowPtr[i + 1]; ++k)
                b[i] += a[k] * known[colInd[k]];
        EXPECT_EQ(vexaSparseSetDcsrData(handle, plan, nullptr, n, static_cast<int>(a.size()), a.data(),
                                        rowPtr.data(), colInd.data(), x.data(), b.data()),
                  vexaSparseNoError)
            << last();
        EXPECT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError);
        vexaSparseConfig config;
        EXPECT_EQ(vexaSparseConfigInit(handle, &config), vexaSparseNoError);
        config.relativeTolerance = 1e-13;
        vexaSparseResult result;
        EXPECT_EQ(vexaSparseExecutePlan(handle, plan, &config, &result), vexaSparseNoError) << last();
        double error = 0;
        for (int i = 0; i < n; ++i)
            error = std::max(error, std::abs(x[i] - known[i]));
        return error;
    }

    vexaSparseHandle handle = nullptr;
    vexaSparsePlan plan = nullptr;
};

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string expectedReason() {
    const char* reason = std::getenv("VEXA_TEST_EXPECTED_REASON");
    return reason != nullptr ? reason : "";
}

// A condition number below 6 and a residual driven to 1e-13: the error stays
// within a few hundred ulps of the solution's magnitude.
constexpr double solutionTolerance = 1e-11;

using NotInstalled = Session;

TEST_F(NotInstalled, CudaEntryPointsReportTheReasonAfterTheirArgumentChecks) {
    const std::string reason = expectedReason();
    ASSERT_FALSE(reason.empty()) << "VEXA_TEST_EXPECTED_REASON is not set";
    int version = -1;
    const std::pair<const char*, std::function<vexaSparseStatus()>> calls[] = {
        {"SetCudaPlatform", [&] { return vexaSparseSetCudaPlatform(handle, plan, nullptr); }},
        {"SetCudaDevicePlatform", [&] { return vexaSparseSetCudaDevicePlatform(handle, plan, nullptr); }},
        {"GetCudaMinimumVersion", [&] { return vexaSparseGetCudaMinimumVersion(handle, &version); }},
        {"GetCudaRuntimeVersion", [&] { return vexaSparseGetCudaRuntimeVersion(handle, &version); }},
        {"PreinitializeCuda", [&] { return vexaSparsePreinitializeCuda(handle); }},
    };
    // The second round finds the remembered failure.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [name, call] : calls) {
            EXPECT_EQ(call(), vexaSparseRuntimeError) << name;
            const std::string text = last();
            EXPECT_TRUE(startsWith(text, "cuda runtime error: " + reason)) << name << ": " << text;
        }
    }
    EXPECT_EQ(version, -1);
    EXPECT_EQ(platform(), "host");

    vexaSparseCudaOptions options;
    ASSERT_EQ(vexaSparseCudaOptionsInit(handle, &options), vexaSparseNoError);
    options.deviceId = -1;
    EXPECT_EQ(vexaSparseSetCudaPlatform(handle, plan, &options), vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: platformOpts.deviceId >= 0");
    EXPECT_EQ(vexaSparseGetCudaRuntimeVersion(handle, nullptr), vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: version != 0");
}

TEST(NotInstalledConversions, ReportARuntimeErrorAfterTheirArgumentChecks) {
    using Conversion =
        vexaSparseStatus (*)(int, int, const int*, const int*, const double*, int*, int*, double*, int, int);
    // Host arrays: without a back end nothing may touch them.
    int in1[4] = {0, 1, 2, 3}, in2[4] = {0, 1, 2, 3}, out1[4] = {}, out2[4] = {};
    double values[3] = {1, 2, 3}, outValues[3] = {};
    for (Conversion convert : {&vexaSparseCudaDeviceDcoo2csr, &vexaSparseCudaDeviceDcsc2csr}) {
        EXPECT_EQ(convert(3, 3, in1, in2, values, out1, out2, outValues, 0, 0), vexaSparseRuntimeError);
        EXPECT_EQ(convert(-1, 3, in1, in2, values, out1, out2, outValues, 0, 0), vexaSparseArgumentError);
    }
    EXPECT_EQ(vexaSparseCudaDeviceScoo2csr(3, 3, in1, in2, reinterpret_cast<const float*>(values), out1, out2,
                                           reinterpret_cast<float*>(outValues), 0, 0),
              vexaSparseRuntimeError);
    EXPECT_EQ(out2[0], 0);
    EXPECT_EQ(outValues[0], 0.0);
}

TEST_F(NotInstalled, TheHostPlatformStillSolves) {
    EXPECT_EQ(vexaSparseSetCudaPlatform(handle, plan, nullptr), vexaSparseRuntimeError);
    EXPECT_LE(solveTridiagonal(), solutionTolerance);
    EXPECT_EQ(platform(), "host");
}

using Installed = Session;

TEST_F(Installed, CudaEntryPointsReachTheDeviceLayer) {
    int minimum = -1, runtime = -1;
    ASSERT_EQ(vexaSparseGetCudaMinimumVersion(handle, &minimum), vexaSparseNoError) << last();
    ASSERT_EQ(vexaSparseGetCudaRuntimeVersion(handle, &runtime), vexaSparseNoError) << last();
#ifdef VEXA_GPU_BACKEND_SIM
    EXPECT_EQ(minimum, 13000);
    EXPECT_EQ(runtime, 13000);
#else
    // The back end asks for CUDA 12.4 or later.
    EXPECT_GE(minimum, 12040);
    EXPECT_GE(runtime, 12040);
#endif
    const vexaSparseStatus status = vexaSparsePreinitializeCuda(handle);
    if (status != vexaSparseNoError) {
        // Without a GPU the runtime answers for itself: no device, or no driver.
        EXPECT_EQ(status, vexaSparseRuntimeError);
        const std::string text = last();
        EXPECT_TRUE(startsWith(text, "cuda runtime error: ")) << text;
        EXPECT_EQ(text.find("GPU back end"), std::string::npos) << text;
        EXPECT_EQ(vexaSparseSetCudaPlatform(handle, plan, nullptr), vexaSparseRuntimeError);
        EXPECT_EQ(last(), text);
        GTEST_SKIP() << "no GPU: " << text;
    }
    ASSERT_EQ(vexaSparseSetCudaPlatform(handle, plan, nullptr), vexaSparseNoError) << last();
    EXPECT_EQ(platform(), "cuda");
    EXPECT_LE(solveTridiagonal(), solutionTolerance);
}

} // namespace
