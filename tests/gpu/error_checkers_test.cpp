// The CUDA error layer: which exception each runtime, cuBLAS and cuSPARSE status
// becomes, the four ways of using a checker, and what status and text a failure
// of each library finally gives the caller of an exported function.
#include "GpuTestSupport.h"

#include "api/api_test_support.h"
#include "cudalib/ErrorCheckers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace device = cudalib::device;
using cudalib::CublasErrorChecker;
using cudalib::CudaErrorChecker;
using cudalib::CusparseErrorChecker;

// Each value indexes the names table in PrintTo, so the enum order and that table must stay in
// step; None means the call threw nothing.
enum class Kind { None, Memory, Runtime, Cublas, Cusparse, Other };

// What a call threw: the exception class, its code and its message.
struct Thrown {
    Kind kind = Kind::None;
    // Zero for Memory and Other, since thrownBy records no code for those kinds.
    int code = 0;
    std::string message;
    // The defaulted comparison checks all three fields, so a right class with a wrong code or text
    // still fails an EXPECT_EQ.
    bool operator==(const Thrown&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a Thrown in
// failure messages, for example CublasException(13, "").
void PrintTo(const Thrown& t, std::ostream* os) {
    static const char* const names[] = {"nothing",         "CudaMemoryException", "CudaRuntimeException",
                                        "CublasException", "CusparseException",   "another exception"};
    *os << names[static_cast<int>(t.kind)] << "(" << t.code << ", \"" << t.message << "\")";
}

// Runs f and reduces whatever it throws to a Thrown. The handlers are tried in order, so an
// exception matching more than one of them is recorded as the first. Any exception outside the
// four cudalib classes becomes Kind::Other with code 0 and an empty message. Returning {} after a
// normal return gives Kind::None, 0 and "", which equals Thrown{}.
Thrown thrownBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const cudalib::CudaMemoryException& e) {
        return {Kind::Memory, 0, e.what()};
    } catch (const cudalib::CudaRuntimeException& e) {
        return {Kind::Runtime, e.Error(), e.what()};
    } catch (const cudalib::CublasException& e) {
        return {Kind::Cublas, e.Error(), e.what()};
    } catch (const cudalib::CusparseException& e) {
        return {Kind::Cusparse, e.Error(), e.what()};
    } catch (...) {
        return {Kind::Other, 0, ""};
    }
    return {};
}

// A memory exception is compared only by class and text; its code is always 0 here.
Thrown memory(const std::string& message) {
    return {Kind::Memory, 0, message};
}
// The expected text is the runtime's own error string for the code, so these cases follow whatever
// the device layer reports.
Thrown runtime(int code) {
    return {Kind::Runtime, code, device::errorString(code)};
}

struct StatusCase {
    int status;
    Thrown expected;
};

// Status 0 throws nothing; 2 and 32 become memory exceptions carrying the runtime's text; the
// other nonzero statuses become runtime exceptions with their own code.
std::vector<StatusCase> runtimeCases() {
    return {{0, {}},
            {2, memory(device::errorString(2))},
            {32, memory(device::errorString(32))},
            {1, runtime(1)},
            {11, runtime(11)},
            {700, runtime(700)}};
}

// Only status 3 becomes a memory exception, with fixed text; every other nonzero status here gives
// a CublasException whose message is empty.
std::vector<StatusCase> cublasCases() {
    return {{0, {}},
            {3, memory("CUBLAS Allocation Failure")},
            {1, {Kind::Cublas, 1, ""}},
            {13, {Kind::Cublas, 13, ""}},
            {15, {Kind::Cublas, 15, ""}},
            {16, {Kind::Cublas, 16, ""}}};
}

// Statuses 1 and 3 to 8 carry their status name as text, 2 is the allocation failure, and 9 to 11
// have no name and so an empty message.
std::vector<StatusCase> cusparseCases() {
    return {{0, {}},
            {1, {Kind::Cusparse, 1, "CUSPARSE_STATUS_NOT_INITIALIZED"}},
            {2, memory("CUSPARSE Allocation Failure")},
            {3, {Kind::Cusparse, 3, "CUSPARSE_STATUS_INVALID_VALUE"}},
            {4, {Kind::Cusparse, 4, "CUSPARSE_STATUS_ARCH_MISMATCH"}},
            {5, {Kind::Cusparse, 5, "CUSPARSE_STATUS_MAPPING_ERROR"}},
            {6, {Kind::Cusparse, 6, "CUSPARSE_STATUS_EXECUTION_FAILED"}},
            {7, {Kind::Cusparse, 7, "CUSPARSE_STATUS_INTERNAL_ERROR"}},
            {8, {Kind::Cusparse, 8, "CUSPARSE_STATUS_MATRIX_TYPE_NOT_SUPPORTED"}},
            {9, {Kind::Cusparse, 9, ""}},
            {10, {Kind::Cusparse, 10, ""}},
            {11, {Kind::Cusparse, 11, ""}}};
}

// Every status through both status-taking forms: construction and assignment
// (which returns the status when it passes).
template <typename Checker> void expectTable(const std::vector<StatusCase>& cases) {
    // Reads and discards any pending runtime error so that an earlier test's failure cannot
    // surface inside the table.
    device::getLastError();
    for (const StatusCase& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        // The constructing form throws from the constructor itself.
        EXPECT_EQ(thrownBy([&] { Checker check(c.status); }), c.expected);
        // Made from a success rather than by default: without a driver the runtime's
        // last error never clears.
        Checker check(0);
        int returned = -1;
        // If the assignment throws, returned keeps -1, which is why it is compared only when
        // nothing is expected.
        EXPECT_EQ(thrownBy([&] { returned = (check = c.status); }), c.expected);
        if (c.expected.kind == Kind::None) {
            EXPECT_EQ(returned, c.status);
        }
    }
}

TEST(ErrorCheckerTest, RuntimeStatusesBecomeTheirExceptions) {
    expectTable<CudaErrorChecker>(runtimeCases());
}

TEST(ErrorCheckerTest, CublasStatusesBecomeTheirExceptions) {
    expectTable<CublasErrorChecker>(cublasCases());
}

TEST(ErrorCheckerTest, CusparseStatusesBecomeTheirExceptions) {
    expectTable<CusparseErrorChecker>(cusparseCases());
}

// The boundary turns every standard allocation failure into insufficient memory.
TEST(ErrorCheckerTest, MemoryFailuresAreStandardAllocationFailures) {
    // Each library's allocation status must be catchable as std::bad_alloc through the static
    // check.
    EXPECT_THROW(CudaErrorChecker::check(32), std::bad_alloc);
    EXPECT_THROW(CublasErrorChecker::check(3), std::bad_alloc);
    EXPECT_THROW(CusparseErrorChecker::check(2), std::bad_alloc);
}

// A default-constructed or called runtime checker reports (and clears) the last
// error of the thread; the cuBLAS and cuSPARSE checkers have none to report.
// Without a driver the runtime's error never clears, so this needs a device.
TEST(ErrorCheckerTest, LastErrorFormsReportTheRuntimeLastErrorOnce) {
    if (!gpuAvailable()) GTEST_SKIP() << "no CUDA device: the runtime's last error cannot clear";
    device::getLastError();
    EXPECT_EQ(thrownBy([] { CudaErrorChecker check; }), Thrown{});

    // Selecting device -1 fails and leaves that failure as the thread's last runtime error, which
    // the following checks observe.
    const int failed = device::setDevice(-1);
    ASSERT_NE(failed, 0);
    // None of these four cuBLAS and cuSPARSE calls may consume the runtime error: the check after
    // them must still see it.
    EXPECT_EQ(thrownBy([] {
                  CublasErrorChecker blas;
                  CusparseErrorChecker sparse;
                  blas();
                  sparse();
                  blas.CheckError();
                  sparse.CheckError();
              }),
              Thrown{});
    EXPECT_EQ(thrownBy([] { CudaErrorChecker check; }), runtime(failed));
    // A second construction finding nothing shows that the first one consumed the error.
    EXPECT_EQ(thrownBy([] { CudaErrorChecker check; }), Thrown{}) << "the last error was not cleared";

    // Even a const checker rechecks on every call: each failing setDevice sets the error again,
    // and the call operator and CheckError each report it once.
    const CudaErrorChecker check;
    ASSERT_NE(device::setDevice(-1), 0);
    EXPECT_EQ(thrownBy([&] { check(); }), runtime(failed));
    EXPECT_EQ(thrownBy([&] { check(); }), Thrown{});
    ASSERT_NE(device::setDevice(-1), 0);
    EXPECT_EQ(thrownBy([&] { check.CheckError(); }), runtime(failed));
}

// --- At the exported boundary -------------------------------------------------

enum class Lib { Runtime, Blas, Sparse };

struct BoundaryCase {
    const char* name;
    Lib library;
    const char* call;
    // The status the simulated library returns from the named call.
    int injected;
    // The status the exported function must return, with text as the expected status text.
    vexaSparseStatus status;
    std::string text;
    int runtimeTextOf = -1; // appends the runtime's text for this code
};

// Only the name is printed, keeping parameter dumps in failure output short.
void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundaryTest : public gputest::GpuTest, public ::testing::WithParamInterface<BoundaryCase> {
protected:
    // Order matters: if the base class skipped, no handle is made; creation then runs in
    // dependency order, handle, plan, platform, solver and system, each asserted.
    void SetUp() override {
        GpuTest::SetUp();
        if (IsSkipped()) return;
        if (!gputest::canInject()) GTEST_SKIP() << "failures can only be injected on the simulated device";
        ASSERT_EQ(vexaSparseCreate(&handle), vexaSparseNoError);
        ASSERT_EQ(vexaSparseCreatePlan(handle, &plan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetCudaPlatform(handle, plan, nullptr), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError);
        ASSERT_EQ(system.set(apitest::Form::Csr, handle, plan), vexaSparseNoError);
    }
    // Destroys only what SetUp managed to create, the plan before the handle it was created on.
    void TearDown() override {
        if (plan) {
            EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        }
        if (handle) {
            EXPECT_EQ(vexaSparseDestroy(handle), vexaSparseNoError);
        }
        GpuTest::TearDown();
    }

    std::string lastStatusText() {
        // 256 bytes must hold the longest expected text, including an appended runtime error
        // string.
        char buf[256];
        EXPECT_EQ(vexaSparseGetLastStatusString(handle, buf, sizeof buf), vexaSparseNoError);
        return buf;
    }

    vexaSparseHandle handle = nullptr;
    vexaSparsePlan plan = nullptr;
    apitest::DiagonalSystem<double> system;
    vexaSparseResult result{};
};

// Maps Lib to the simulator's library enum; without the simulated backend the body is empty, hence
// the unused-parameter markers.
void inject([[maybe_unused]] Lib library, [[maybe_unused]] int status, [[maybe_unused]] const char* call) {
#ifdef VEXA_GPU_BACKEND_SIM
    const cudalib::sim::Library l = library == Lib::Runtime ? cudalib::sim::Library::Runtime
                                    : library == Lib::Blas  ? cudalib::sim::Library::Blas
                                                            : cudalib::sim::Library::Sparse;
    cudalib::sim::failCall(l, status, call);
#endif
}

void clearInjected() {
#ifdef VEXA_GPU_BACKEND_SIM
    cudalib::sim::clearFailures();
#endif
}

// The failure reaches the caller with its status and text, and leaves nothing
// behind: the same plan then executes and converges.
TEST_P(BoundaryTest, DeviceFailureGivesItsStatusAndTextAndThePlanStillRuns) {
    const BoundaryCase& c = GetParam();
    std::string text = c.text;
    // For malloc_out_of_memory the expected text is "insufficient memory: " followed by the
    // runtime's string for code 2.
    if (c.runtimeTextOf >= 0) text += device::errorString(c.runtimeTextOf);

    inject(c.library, c.injected, c.call);
    // The injected failure makes this execution fail with the case's status.
    EXPECT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), c.status);
    EXPECT_EQ(lastStatusText(), text);

    clearInjected();
    // Zeroes x so the rerun does not start from whatever the failed run left in it.
    std::fill(system.x.begin(), system.x.end(), 0.0);
    // On failure the stored status text is printed to explain it.
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparseNoError) << lastStatusText();
    // diag(1, 2, 4) has condition 4: the default relative tolerance 1e-6 bounds the error.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(system.x[i], system.solution(i).real(), 4e-6 * std::abs(system.solution(i)));
}

// The lambda names each instance after its case name, so names must be unique and valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(
    ErrorAtBoundary, BoundaryTest,
    ::testing::Values(BoundaryCase{"malloc_out_of_memory", Lib::Runtime, "malloc", 2,
                                   vexaSparseInsufficientMemory, "insufficient memory: ", 2},
                      BoundaryCase{"memcpy_invalid_value", Lib::Runtime, "memcpy", 1, vexaSparseRuntimeError,
                                   "cuda runtime error: ", 1},
                      BoundaryCase{"blasDot_status_13", Lib::Blas, "blasDot", 13, vexaSparseRuntimeError,
                                   "cublas runtime error: 13"},
                      BoundaryCase{"blasAxpy_allocation", Lib::Blas, "blasAxpy", 3,
                                   vexaSparseInsufficientMemory,
                                   "insufficient memory: CUBLAS Allocation Failure"},
                      BoundaryCase{"productRun_allocation", Lib::Sparse, "productRun", 2,
                                   vexaSparseInsufficientMemory,
                                   "insufficient memory: CUSPARSE Allocation Failure"},
                      BoundaryCase{"productRun_status_9", Lib::Sparse, "productRun", 9,
                                   vexaSparseRuntimeError, "cusparse runtime error: 9"},
                      BoundaryCase{"productRun_internal_error", Lib::Sparse, "productRun", 7,
                                   vexaSparseRuntimeError, "cusparse runtime error: 7"}),
    [](const ::testing::TestParamInfo<BoundaryCase>& test) { return std::string(test.param.name); });

} // namespace
