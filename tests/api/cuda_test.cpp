// The GPU entry points: every argument check applies in its order in every
// build. What passes them reports status 7, "the GPU back end is not installed",
// in a build without a GPU back-end module; in a GPU build it selects the
// platform when the device exists and reports the runtime's error (status 7)
// otherwise.
#include "api_test_support.h"

#if defined(VEXA_GPU_BACKEND_CUDA) || defined(VEXA_GPU_BACKEND_SIM)
#include "cudalib/DeviceApi.h"
// Defined when either GPU back-end macro is set; every `#ifdef VEXA_TEST_GPU_BUILD` below switches
// its expectations between a GPU build and a build without one.
#define VEXA_TEST_GPU_BUILD 1
#endif

#include <climits>

namespace apitest {
namespace {

// Prefix of every message from a GPU call in a build without a GPU back end. Messages are matched
// with `startsWith`, so whatever follows the final colon may vary.
const std::string notInstalled = "cuda runtime error: the GPU back end is not installed: ";
// The expected argument-error details; the setter tests compare `last()` with "argument error: "
// followed by exactly one of these.
const std::string debug = "platformOpts.debug != {0, 1}";
const std::string hybrid = "platformOpts.useHybridFormat != {0, 1}";
const std::string reordering = "platformOpts.reordering != {vexaSparseNoReordering, vexaSparseAmdReordering, "
                               "vexaSparseSymamdReordering}";
const std::string deviceId = "platformOpts.deviceId >= 0";

// `rfind` starting at position 0 can only find a match at the very start, so this is true exactly
// when `s` begins with `prefix`.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// One row of the platform-setter table: the call to make and what it must produce.
struct PlatformCase {
    std::string name;
    // Calls one of the two CUDA setters on the fixture's handle and plan with the row's options.
    std::function<vexaSparseStatus(vexaSparseHandle, vexaSparsePlan)> set;
    std::string message; // empty: passes the checks
    // Read only when `message` is empty, to work out through `selectionOutcome` whether selection
    // can succeed on this machine.
    int deviceId = 0;
    // Compared with `vexaSparseGetPlatformString` only when selection succeeded.
    std::string platform = ""; // its name once selected
};

// What selecting a platform on device gives once the options pass.
vexaSparseStatus selectionOutcome(int device) {
#ifdef VEXA_TEST_GPU_BUILD
    // Passing options still fail when the device is absent. For example, with one device and
    // `deviceId` 3, `3 >= 1` gives a runtime error. Negative ids never get here because the
    // argument checks reject them first.
    int count = 0;
    if (cudalib::device::getDeviceCount(&count) != 0 || device >= count) return vexaSparseRuntimeError;
    return vexaSparseNoError;
#else
    (void)device;
    // Without a GPU back end, every row that passes the argument checks ends in the runtime error.
    return vexaSparseRuntimeError;
#endif
}

#ifdef VEXA_TEST_GPU_BUILD
// In a GPU build only the generic runtime prefix is fixed; the rest is whatever the runtime
// reports.
const std::string runtimeError = "cuda runtime error: ";
#else
const std::string runtimeError = notInstalled;
#endif

// The options are captured by value, so `&o` points into the lambda's own copy and stays valid for
// every call made through the row's `std::function`.
auto cuda(vexaSparseCudaOptions o) {
    return [o](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetCudaPlatform(h, p, &o); };
}
// Same as `cuda`, for the device-options setter, which has no reordering field.
auto cudaDevice(vexaSparseCudaDeviceOptions o) {
    return [o](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetCudaDevicePlatform(h, p, &o); };
}

// Fields: cuda {reordering, deviceId, useHybridFormat, debug}; cuda device
// {deviceId, useHybridFormat, debug}. Checked: deviceId, debug, useHybridFormat,
// then (cuda only) reordering.
std::vector<PlatformCase> platformCases() {
    // Each bad row sets several fields wrong, so the expected message proves the order of the
    // checks. "CudaAllBad" {3, -1, 2, 2} has all four fields wrong but reports `deviceId`, which
    // is checked first. "CudaDebugBeforeHybrid" {3, 0, 2, 2} fixes `deviceId` and reports `debug`.
    // A null options pointer means defaults on device 0. The edge rows use the largest accepted
    // values and expect device 3 or 5.
    return {
        {"CudaAllBad", cuda({3, -1, 2, 2}), deviceId},
        {"CudaDeviceIdIntMin", cuda({0, INT_MIN, 0, 0}), deviceId},
        {"CudaDebugBeforeHybrid", cuda({3, 0, 2, 2}), debug},
        {"CudaDebugNegative", cuda({0, 0, 0, -1}), debug},
        {"CudaHybridBeforeReordering", cuda({3, 0, 2, 0}), hybrid},
        {"CudaHybridNegative", cuda({0, 0, -1, 0}), hybrid},
        {"CudaReordering3", cuda({3, 0, 0, 0}), reordering},
        {"CudaReorderingNegative", cuda({-1, 0, 0, 0}), reordering},
        {"CudaDefaults",
         [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetCudaPlatform(h, p, nullptr); }, "", 0,
         "cuda"},
        {"CudaEdgeValues", cuda({vexaSparseSymamdReordering, 3, 1, 1}), "", 3, "cuda"},
        {"DeviceAllBad", cudaDevice({-1, 2, 2}), deviceId},
        {"DeviceDebugBeforeHybrid", cudaDevice({0, 2, 2}), debug},
        {"DeviceHybrid", cudaDevice({0, 2, 0}), hybrid},
        {"DeviceHybridNegative", cudaDevice({0, -1, 0}), hybrid},
        {"DeviceDefaults",
         [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetCudaDevicePlatform(h, p, nullptr); },
         "", 0, "cuda device"},
        {"DeviceEdgeValues", cudaDevice({5, 1, 1}), "", 5, "cuda device"},
    };
}

// Google Test calls this to print a parameter. Printing only the name keeps failure output
// readable instead of dumping the `std::function`'s bytes.
void PrintTo(const PlatformCase& row, std::ostream* os) {
    *os << row.name;
}

// `handle`, `plan`, `internal()`, `last()` and `text()` come from `PlanTest`; the parameter
// interface supplies the row.
class CudaPlatformSetter : public PlanTest, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(CudaPlatformSetter, ValidatesInOrderThenSelectsOrKeepsTheHostPlatform) {
    const PlatformCase& c = GetParam();
    // Keeps the address of the current platform object, so a failed call can be shown to leave
    // that very object in place, not merely one that has the same name.
    const void* platform = &internal().getPlatform();
    const vexaSparseStatus status = c.set(handle, plan);
    // The options pass the checks, so the result depends on whether the device exists.
    if (c.message.empty()) {
        const vexaSparseStatus expected = selectionOutcome(c.deviceId);
        EXPECT_EQ(status, expected) << last();
        // On success the platform name changes; returning here skips the checks below that the
        // platform is still the host.
        if (expected == vexaSparseNoError) {
            EXPECT_EQ(text(&vexaSparseGetPlatformString), c.platform);
            return;
        }
        // A selection failure falls through to the same no-change checks as an argument error.
        EXPECT_TRUE(startsWith(last(), runtimeError)) << last();
    } else {
        EXPECT_EQ(status, vexaSparseArgumentError);
        EXPECT_EQ(last(), "argument error: " + c.message);
    }
    // Both kinds of failure must leave the plan on its original host platform object.
    EXPECT_EQ(text(&vexaSparseGetPlatformString), "host");
    EXPECT_EQ(&internal().getPlatform(), platform);
}

TEST_P(CudaPlatformSetter, NullPlanIsReportedBeforeTheOptions) {
    // The null plan is reported even for rows whose options are valid or are a null pointer, so
    // the plan check runs before any option check.
    EXPECT_EQ(GetParam().set(handle, nullptr), vexaSparsePlanError);
    EXPECT_EQ(last(), "plan error: null plan");
}

// Each row's name becomes the test name, so names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CudaPlatformSetter, ::testing::ValuesIn(platformCases()),
                         [](const auto& test) { return test.param.name; });

TEST_F(HandleTest, CudaVersionsCheckTheirPointerThenReportTheRuntime) {
    // Both version getters have the same signature, so the braced list deduces a list of one
    // function-pointer type and the same checks run on each.
    for (auto fn : {&vexaSparseGetCudaRuntimeVersion, &vexaSparseGetCudaMinimumVersion}) {
        // The null-pointer check runs in every build, before the back end is consulted.
        EXPECT_EQ(fn(handle, nullptr), vexaSparseArgumentError);
        EXPECT_EQ(last(), "argument error: version != 0");
        // Preset to -1 so that a build without a GPU can show the getter did not write to it.
        int version = -1;
#ifdef VEXA_TEST_GPU_BUILD
        // The minimum is the runtime the library was built against.
        EXPECT_EQ(fn(handle, &version), vexaSparseNoError) << last();
        EXPECT_GE(version, cudalib::device::builtRuntimeVersion());
#else
        EXPECT_EQ(fn(handle, &version), vexaSparseRuntimeError);
        EXPECT_TRUE(startsWith(last(), notInstalled)) << last();
        EXPECT_EQ(version, -1);
#endif
    }
}

TEST_F(HandleTest, PreinitializeCudaNeedsADeviceAndLeavesTheHandleUsable) {
    // Preinitialization must succeed or fail just as selecting device 0 would.
    const vexaSparseStatus expected = selectionOutcome(0);
    EXPECT_EQ(vexaSparsePreinitializeCuda(handle), expected) << last();
    if (expected != vexaSparseNoError) {
        EXPECT_TRUE(startsWith(last(), runtimeError)) << last();
    }
    // Whatever preinitialization returned, the handle still answers plain calls; 5000 is the
    // version value the test expects.
    int version = 0;
    EXPECT_EQ(vexaSparseGetVersion(handle, &version), vexaSparseNoError);
    EXPECT_EQ(version, 5000);
}

// --- Device conversions: no handle, status returned directly ----------------------------------

struct ConvertArgs {
    // The defaults make a valid call: three rows, three entries, zero-based on both sides, and no
    // null pointer.
    int n = 3;
    int nnz = 3;
    int nullPointer = -1; // index 0..5 of the pointer argument passed as null
    // Bases 0 and 1 are accepted; the bad cases show 2 and -1 are rejected.
    int inBase = 0;
    int outBase = 0;
};

// The signature shared by all eight conversions: sizes, two int input arrays, one T input array,
// two int output arrays, one T output array, then the input and output bases.
template <typename T>
using Convert = vexaSparseStatus (*)(int, int, const int*, const int*, const T*, int*, int*, T*, int, int);

// Wraps each typed conversion in the same `std::function` type, so all precisions fit in one table
// and share one argument set.
template <typename T> std::function<vexaSparseStatus(const ConvertArgs&)> bind(Convert<T> f) {
    return [f](const ConvertArgs& c) {
        // Host stand-ins: a build without a GPU never dereferences them.
        static int in1[4], in2[4], out1[4], out2[4];
        // Each template instantiation of the lambda has its own static arrays, so the pointers
        // passed are never null unless `nullPointer` picks them.
        static T in3[4], out3[4];
        // Replaces only the pointer whose position equals `nullPointer`. The default -1 matches no
        // position, so all six stay non-null.
        auto p = [&](auto* ptr, int i) { return c.nullPointer == i ? nullptr : ptr; };
        return f(c.n, c.nnz, p(in1, 0), p(in2, 1), p(in3, 2), p(out1, 3), p(out2, 4), p(out3, 5), c.inBase,
                 c.outBase);
    };
}

TEST(CudaDeviceConversion, ArgumentChecksComeFirst) {
    const std::pair<const char*, std::function<vexaSparseStatus(const ConvertArgs&)>> functions[] = {
        {"Scoo2csr", bind<float>(&vexaSparseCudaDeviceScoo2csr)},
        {"Dcoo2csr", bind<double>(&vexaSparseCudaDeviceDcoo2csr)},
        {"Ccoo2csr", bind<vexaSparseComplexFloat>(&vexaSparseCudaDeviceCcoo2csr)},
        {"Zcoo2csr", bind<vexaSparseComplexDouble>(&vexaSparseCudaDeviceZcoo2csr)},
        {"Scsc2csr", bind<float>(&vexaSparseCudaDeviceScsc2csr)},
        {"Dcsc2csr", bind<double>(&vexaSparseCudaDeviceDcsc2csr)},
        {"Ccsc2csr", bind<vexaSparseComplexFloat>(&vexaSparseCudaDeviceCcsc2csr)},
        {"Zcsc2csr", bind<vexaSparseComplexDouble>(&vexaSparseCudaDeviceZcsc2csr)},
    };
    // Each bad case changes one field of an otherwise valid call.
    std::vector<std::pair<std::string, ConvertArgs>> bad = {
        {"n < 0", {.n = -1}},
        {"nnz < 0", {.nnz = -1}},
        {"input base 2", {.inBase = 2}},
        {"input base -1", {.inBase = -1}},
        {"output base 2", {.outBase = 2}},
        {"output base -1", {.outBase = -1}},
        {"null pointers and nnz 0", {.nnz = 0, .nullPointer = 0}},
    };
    // Adds one case for each of the six pointer positions, 0 through 5, each null on its own.
    for (int i = 0; i < 6; ++i)
        bad.push_back({"null pointer " + std::to_string(i), {.nullPointer = i}});
    // Cases that must pass every argument check, including the empty system and each combination
    // of mixed bases.
    const std::pair<const char*, ConvertArgs> good[] = {
        {"valid", {}},
        {"empty", {.n = 0, .nnz = 0}},
        {"one-based in, zero-based out", {.inBase = 1, .outBase = 0}},
        {"zero-based in, one-based out", {.inBase = 0, .outBase = 1}},
    };
    for (const auto& [name, call] : functions) {
        // Every bad case must fail its arguments in every build, before any device access.
        for (const auto& [what, args] : bad)
            EXPECT_EQ(call(args), vexaSparseArgumentError) << name << ": " << what;
#ifndef VEXA_TEST_GPU_BUILD
        // Valid arguments reach the device, which a build without a GPU back end
        // does not have (GPU builds test the conversions on device memory).
        for (const auto& [what, args] : good)
            EXPECT_EQ(call(args), vexaSparseRuntimeError) << name << ": " << what;
#else
        (void)good;
#endif
    }
}

} // namespace
} // namespace apitest
