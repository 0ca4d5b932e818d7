// Handles, versions, the last status text, the worker thread and the translation
// of exceptions into statuses and texts.
#include "api_test_support.h"

#include "api/Exceptions.h"
#include "api/SafeInterface.h"
#include "cudalib/Exceptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace apitest {
namespace {

using namespace Iterative;

// Text a handle holds before any call has replaced it; LastStatusBuffer cuts this 35-character
// string at different buffer sizes.
const std::string created = "successfully created library handle";
// Text left by any call that succeeds, including a read of the last status text.
const std::string succeeded = "the operation completed successfully";

// A null out-pointer to Create and a null handle to Destroy give status 10, but DestroyPlan takes
// no handle and answers a null plan with the unspecified error, not the plan error.
TEST(Handle, NullOutPointerAndNullHandleAreHandleErrors) {
    EXPECT_EQ(vexaSparseCreate(nullptr), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroy(nullptr), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroyPlan(nullptr), vexaSparseUnspecifiedError);
}

TEST(Handle, ManyHandlesCreateAndDestroyCleanly) {
    std::vector<vexaSparseHandle> handles(16, nullptr);
    for (auto& h : handles)
        ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    for (auto& h : handles)
        EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

// Reading the text is itself a call: the first read returns the creation text, then the read's own
// success replaces it, so the second read sees the success text.
TEST_F(HandleTest, NewHandleSaysCreatedThenEachCallReportsItsOwnOutcome) {
    char buf[128];
    ASSERT_EQ(vexaSparseGetLastStatusString(handle, buf, sizeof buf), vexaSparseNoError);
    EXPECT_EQ(std::string(buf), created);
    ASSERT_EQ(vexaSparseGetLastStatusString(handle, buf, sizeof buf), vexaSparseNoError);
    EXPECT_EQ(std::string(buf), succeeded);
}

TEST_F(HandleTest, VersionIs5000AndNullOutPointerIsArgumentError) {
    // A one-element list of function pointers, so each version getter added to the list gets the
    // same four checks.
    for (auto fn : {&vexaSparseGetVersion}) {
        int version = -1;
        EXPECT_EQ(fn(handle, &version), vexaSparseNoError);
        EXPECT_EQ(version, 5000);
        EXPECT_EQ(last(), succeeded);
        EXPECT_EQ(fn(handle, nullptr), vexaSparseArgumentError);
        // The text names the precondition that failed, not the fault.
        EXPECT_EQ(last(), "argument error: version != 0");
    }
}

TEST_F(HandleTest, HandlesKeepTheirOwnLastStatusText) {
    vexaSparseHandle other = nullptr;
    ASSERT_EQ(vexaSparseCreate(&other), vexaSparseNoError);
    // The argument error lands in handle's text only; other still holds its creation text.
    EXPECT_EQ(vexaSparseGetVersion(handle, nullptr), vexaSparseArgumentError);
    EXPECT_EQ(lastText(other), created);
    EXPECT_EQ(vexaSparseDestroy(other), vexaSparseNoError);
}

// Every handle-based function, given a null handle, returns 10 before doing
// anything: no out-parameter is written and no handle's text changes.
TEST_F(HandleTest, NullHandleReturns10AndStoresNothing) {
    Sinks sinks;
    // Every byte of the out-parameters is set to 0x5A and copied, so any write by a rejected call
    // shows up in the memcmp below.
    std::memset(static_cast<void*>(&sinks), 0x5A, sizeof sinks);
    Sinks before;
    std::memcpy(static_cast<void*>(&before), &sinks, sizeof sinks);
    vexaSparsePlan plan = nullptr;
    ASSERT_EQ(vexaSparseCreatePlan(handle, &plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseGetVersion(handle, nullptr), vexaSparseArgumentError);

    const auto calls = handleBasedCalls(sinks);
    // The count makes the test fail when an exported function is added to or dropped from the call
    // table.
    EXPECT_EQ(calls.size(), 77u);
    for (const auto& c : calls)
        EXPECT_EQ(c.call(nullptr, plan), vexaSparseHandleNotInitialized) << c.name;

    EXPECT_EQ(std::memcmp(&before, &sinks, sizeof sinks), 0);
    EXPECT_EQ(last(), "argument error: version != 0");
    // The plan still reads as empty, so no call given this plan with a null handle configured it.
    EXPECT_EQ(planText(handle, plan, &vexaSparseGetPlanString),
              "Data Format    : None\nPlatform       : host\nPreconditioner : no preconditioner\n"
              "Solver         : no solver");
    EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
}

// The last status text as a caller reads it back: buffer sizes around the text's
// length, the NUL fill, and nothing written past bufsize.
class LastStatusBuffer : public HandleTest, public ::testing::WithParamInterface<int> {};

TEST_P(LastStatusBuffer, CopiesAtMostBufsizeMinusOneCharactersAndFillsWithNul) {
    const int bufsize = GetParam();
    // Eight guard bytes of '#' past bufsize catch any write beyond the stated size.
    std::vector<char> buf(static_cast<size_t>(bufsize) + 8, '#');
    ASSERT_EQ(vexaSparseGetLastStatusString(handle, buf.data(), bufsize), vexaSparseNoError);
    // At most bufsize - 1 characters are kept, leaving room for the NUL: bufsize 10 keeps 9
    // characters ("successfu"), byte 9 is NUL, bytes 10 to 17 stay '#'; bufsize 1 keeps none.
    const size_t kept = std::min(created.size(), static_cast<size_t>(bufsize) - 1);
    EXPECT_EQ(std::string(buf.data(), kept), created.substr(0, kept));
    // Every byte from the end of the copied text up to bufsize is NUL, not just one terminator:
    // with bufsize 65 the 35 characters are followed by 30 NULs.
    for (size_t i = kept; i < static_cast<size_t>(bufsize); ++i)
        EXPECT_EQ(buf[i], '\0') << "byte " << i;
    for (size_t i = bufsize; i < buf.size(); ++i)
        EXPECT_EQ(buf[i], '#') << "byte " << i;
}

// Sizes below, at, just past and well past the text length; at 35 the last character is dropped
// for the NUL.
INSTANTIATE_TEST_SUITE_P(Sizes, LastStatusBuffer,
                         ::testing::Values(1, 2, 10, static_cast<int>(created.size()),
                                           static_cast<int>(created.size()) + 1,
                                           static_cast<int>(created.size()) + 30));

TEST_F(HandleTest, LastStatusBufferChecksBufBeforeBufsize) {
    struct Case {
        bool nullBuf;
        int bufsize;
        const char* text;
    };
    // A null buf is reported even when bufsize is also bad, so buf is checked first.
    const Case cases[] = {
        {true, 16, "argument error: buf != 0"},
        {true, 0, "argument error: buf != 0"},
        {false, 0, "argument error: bufsize > 0"},
        {false, -1, "argument error: bufsize > 0"},
    };
    for (const auto& c : cases) {
        char buf[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(vexaSparseGetLastStatusString(handle, c.nullBuf ? nullptr : buf, c.bufsize),
                  vexaSparseArgumentError);
        EXPECT_EQ(last(), c.text);
        // A rejected call leaves the caller's buffer untouched.
        EXPECT_EQ(std::string(buf, 4), "####");
    }
}

// --- The worker thread -------------------------------------------------------

TEST_F(HandleTest, JobsRunOnOneWorkerThreadThatIsNotTheCaller) {
    std::thread::id first, second;
    context().execute([&](Context&) { first = std::this_thread::get_id(); });
    // The second thread is joined at once, so both jobs come from different callers but in
    // sequence; both landing on one thread shows a single worker per handle.
    std::thread([&] { context().execute([&](Context&) { second = std::this_thread::get_id(); }); }).join();
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(first, second);
}

TEST_F(HandleTest, JobReceivesTheHandlesContext) {
    Context* seen = nullptr;
    // SafeInterface hands the job the same Context object that context() returns for this handle.
    EXPECT_EQ(SafeInterface(handle, [&](Context& c) { seen = &c; }), vexaSparseNoError);
    EXPECT_EQ(seen, &context());
}

// Two application threads on one handle: their jobs never overlap, and each
// thread gets the outcome of its own job.
TEST_F(HandleTest, TwoThreadsOnOneHandleAreSerialisedAndGetTheirOwnOutcome) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> wrongOutcomes{0};
    const int rounds = 100;
    auto worker = [&](bool fail) {
        for (int i = 0; i < rounds; ++i) {
            const vexaSparseStatus s = SafeInterface(handle, [&](Context&) {
                // inside counts jobs running at once; a nonzero value on entry means two jobs
                // overlapped.
                if (inside.fetch_add(1) != 0) overlapped = true;
                // The sleep widens the window in which an overlap could happen.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                inside.fetch_sub(1);
                // Raised after the decrement so inside returns to zero even on the failing path.
                if (fail) ArgumentException::raise("from the failing thread");
            });
            // Each thread checks only its own expected status, so a status delivered to the wrong
            // caller is counted.
            if (s != (fail ? vexaSparseArgumentError : vexaSparseNoError)) ++wrongOutcomes;
        }
    };
    std::thread a(worker, true), b(worker, false);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(wrongOutcomes, 0);
}

TEST_F(HandleTest, TwoThreadsCallingExportedFunctionsGetTheirOwnResults) {
    std::atomic<int> wrong{0};
    std::thread a([&] {
        for (int i = 0; i < 200; ++i) {
            int v = 0;
            // One thread always succeeds and the other always fails, so a result crossing threads
            // shows as a wrong status or value.
            if (vexaSparseGetVersion(handle, &v) != vexaSparseNoError || v != 5000) ++wrong;
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 200; ++i)
            if (vexaSparseGetVersion(handle, nullptr) != vexaSparseArgumentError) ++wrong;
    });
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

// A job of one handle waits for a job of another: if handles shared a lock or a
// worker this would time out.
TEST(Handle, HandlesWorkInParallel) {
    vexaSparseHandle h1 = nullptr, h2 = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h1), vexaSparseNoError);
    ASSERT_EQ(vexaSparseCreate(&h2), vexaSparseNoError);
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    bool sawRelease = false;
    std::thread waiter([&] {
        // h1's job blocks inside its worker for up to five seconds, waiting for the flag that only
        // h2's job sets.
        SafeInterface(h1, [&](Context&) {
            std::unique_lock<std::mutex> lock(m);
            // wait_for with a predicate returns the predicate's value, so a timeout leaves
            // sawRelease false.
            sawRelease = cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
        });
    });
    // Runs on the calling thread while h1's job is still waiting; it can only finish if h2 has its
    // own worker and lock.
    SafeInterface(h2, [&](Context&) {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    });
    waiter.join();
    EXPECT_TRUE(sawRelease);
    EXPECT_EQ(vexaSparseDestroy(h1), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroy(h2), vexaSparseNoError);
}

// --- Exceptions thrown on the worker --------------------------------------------

struct NotAnException {};

struct Translation {
    std::string name;
    Context::Job job;
    vexaSparseStatus status;
    // A row's job is run through SafeInterface and its status and stored text are compared with
    // these fields.
    std::optional<std::string> text; // none: the previous text stays
};

// Builds a job that raises the library's exception for status S with the given message.
template <vexaSparseStatus S> Context::Job raising(const char* message) {
    return [message](Context&) { VexaSparseExceptionTemplate<S>::raise(message); };
}
// Arguments are captured by value, so the job can be stored in the table and thrown later on the
// worker.
template <typename E, typename... Args> Context::Job throwing(Args... args) {
    return [=](Context&) { throw E(args...); };
}

// Statuses 0 and 1 keep the bare message; other library statuses get a prefix by kind; CUDA errors
// become status 5 or memory errors; bad_alloc is insufficient memory; other standard exceptions
// are internal errors with what(); types outside std::exception give the unspecified error and
// keep the old text.
std::vector<Translation> translations() {
    return {
        {"Status0", raising<vexaSparseNoError>("m0"), vexaSparseNoError, "m0"},
        {"Status1", raising<vexaSparseNonConvergence>("m1"), vexaSparseNonConvergence, "m1"},
        {"Status2", raising<vexaSparsePreconditionerError>("m2"), vexaSparsePreconditionerError,
         "preconditioner error: m2"},
        {"Status3", raising<vexaSparseArgumentError>("m3"), vexaSparseArgumentError, "argument error: m3"},
        {"Status4", raising<vexaSparseDataFormatError>("m4"), vexaSparseDataFormatError, "error: m4"},
        {"Status6", raising<vexaSparseFeatureNotImplemented>("m6"), vexaSparseFeatureNotImplemented,
         "feature not implemented: m6"},
        {"Status8", raising<vexaSparseAlignmentError>("m8"), vexaSparseAlignmentError, "error: m8"},
        {"Status9", raising<vexaSparseInternalError>("m9"), vexaSparseInternalError, "error: m9"},
        {"Status10", raising<vexaSparseHandleNotInitialized>("m10"), vexaSparseHandleNotInitialized,
         "error: m10"},
        {"Status11", raising<vexaSparsePlanError>("m11"), vexaSparsePlanError, "plan error: m11"},
        {"CudaRuntime", throwing<cudalib::CudaRuntimeException>(2, std::string("out of memory")),
         vexaSparseRuntimeError, "cuda runtime error: out of memory"},
        {"Cublas", throwing<cudalib::CublasException>(13), vexaSparseRuntimeError,
         "cublas runtime error: 13"},
        {"Cusparse", throwing<cudalib::CusparseException>(6, std::string("CUSPARSE_STATUS_EXECUTION_FAILED")),
         vexaSparseRuntimeError, "cusparse runtime error: 6"},
        {"CudaMemory", throwing<cudalib::CudaMemoryException>(std::string("device allocation failed")),
         vexaSparseInsufficientMemory, "insufficient memory: device allocation failed"},
        {"BadAlloc", throwing<std::bad_alloc>(), vexaSparseInsufficientMemory,
         std::string("insufficient memory: ") + std::bad_alloc().what()},
        {"RuntimeError", throwing<std::runtime_error>(std::string("boom")), vexaSparseInternalError,
         "internal error: boom"},
        {"BadCast", throwing<std::bad_cast>(), vexaSparseInternalError,
         std::string("internal error: ") + std::bad_cast().what()},
        {"EmptyJob", Context::Job{}, vexaSparseInternalError,
         std::string("internal error: ") + std::bad_function_call().what()},
        {"Int", throwing<int>(42), vexaSparseUnspecifiedError, std::nullopt},
        {"NonStdType", throwing<NotAnException>(), vexaSparseUnspecifiedError, std::nullopt},
        {"EscapedFlag", throwing<vexaSparseFlag>(vexaSparseBreakdown), vexaSparseUnspecifiedError,
         std::nullopt},
    };
}

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const Translation& row, std::ostream* os) {
    *os << row.name;
}

class ExceptionTranslation : public HandleTest, public ::testing::WithParamInterface<Translation> {};

TEST_P(ExceptionTranslation, StatusAndTextFollowTheTableAndTheHandleStaysUsable) {
    const Translation& t = GetParam();
    int version = 0;
    // Sets the success text first, so rows with no text of their own can show that the text
    // stayed.
    ASSERT_EQ(vexaSparseGetVersion(handle, &version), vexaSparseNoError);
    EXPECT_EQ(SafeInterface(handle, t.job), t.status);
    EXPECT_EQ(last(), t.text.value_or(succeeded));
    // A later argument error must still be reported and stored, showing the exception left the
    // handle usable.
    EXPECT_EQ(vexaSparseGetVersion(handle, nullptr), vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: version != 0");
}

// The row names become the test names.
INSTANTIATE_TEST_SUITE_P(Rows, ExceptionTranslation, ::testing::ValuesIn(translations()),
                         [](const auto& test) { return test.param.name; });

// Context::execute carries the job's exception to the caller with its dynamic
// type and payload.
TEST_F(HandleTest, ExecuteRethrowsWithTypeAndPayload) {
    try {
        // execute, unlike SafeInterface, does not translate: the caller catches the exact
        // exception type with its code and message.
        context().execute(throwing<cudalib::CusparseException>(6, std::string("EXECUTION_FAILED")));
        ADD_FAILURE() << "nothing thrown";
    } catch (const cudalib::CusparseException& e) {
        EXPECT_EQ(e.Error(), 6);
        EXPECT_STREQ(e.what(), "EXECUTION_FAILED");
    }
    try {
        context().execute(throwing<cudalib::CublasException>(14));
        ADD_FAILURE() << "nothing thrown";
    } catch (const cudalib::CublasException& e) {
        EXPECT_EQ(e.Error(), 14);
    }
    try {
        context().execute(raising<vexaSparsePreconditionerError>("zero pivot"));
        ADD_FAILURE() << "nothing thrown";
    } catch (const PreconditionerException& e) {
        EXPECT_EQ(e.code(), vexaSparsePreconditionerError);
        EXPECT_EQ(e.what(), "zero pivot");
    }
    // Even a type outside std::exception reaches the caller unchanged.
    EXPECT_THROW(context().execute(throwing<NotAnException>()), NotAnException);
    EXPECT_NO_THROW(context().execute([](Context&) {}));
}

// The handle-less form used by Create, Destroy and DestroyPlan: only the handle
// error keeps its status.
TEST(HandlelessSafeInterface, OnlyTheHandleErrorKeepsItsStatus) {
    struct Case {
        const char* name;
        std::function<void()> job;
        vexaSparseStatus status;
    };
    // Without a handle there is nowhere to store a text, so only a handle error keeps its own
    // status and every other outcome collapses to the unspecified error.
    const Case cases[] = {
        {"returns", [] {}, vexaSparseNoError},
        {"handle error", [] { HandleException::raise("null handle"); }, vexaSparseHandleNotInitialized},
        {"plan error", [] { PlanException::raise("null plan"); }, vexaSparseUnspecifiedError},
        {"argument error", [] { ArgumentException::raise("x"); }, vexaSparseUnspecifiedError},
        {"status 0", [] { NoErrorException::raise("x"); }, vexaSparseUnspecifiedError},
        {"std exception", [] { throw std::runtime_error("x"); }, vexaSparseUnspecifiedError},
        {"bad_alloc", [] { throw std::bad_alloc(); }, vexaSparseUnspecifiedError},
        {"int", [] { throw 1; }, vexaSparseUnspecifiedError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeInterface(c.job), c.status) << c.name;
}

// --- Context state ---------------------------------------------------------------

TEST_F(HandleTest, InterruptIsConsumedByTheFirstCheck) {
    EXPECT_FALSE(context().checkInterupt());
    // Setting twice still yields one true check: the interrupt is a flag, not a counter.
    context().setInterrupt();
    context().setInterrupt();
    EXPECT_TRUE(context().checkInterupt());
    // The check clears the flag, so the next check is false until it is set again.
    EXPECT_FALSE(context().checkInterupt());
}

TEST_F(HandleTest, ExtendedInfoIdsAreOneBasedAndUnknownIdsGiveUnknown) {
    // Ids start at 1 and rise by one per added record.
    EXPECT_EQ(context().addExtendedInfo({"csr", "host", "jacobi", "cg"}), 1u);
    EXPECT_EQ(context().addExtendedInfo({"coo", "host", "ilu0", "gmres(20)"}), 2u);
    const ExtendedInfo first = context().getExtendedInfo(1);
    EXPECT_EQ(first.dataFormat, "csr");
    EXPECT_EQ(first.platform, "host");
    EXPECT_EQ(first.preconditioner, "jacobi");
    EXPECT_EQ(first.solver, "cg");
    EXPECT_EQ(context().getExtendedInfo(2).solver, "gmres(20)");
    // Id 0, the first unused id and the largest unsigned value all give a record whose four fields
    // read Unknown.
    for (unsigned id : {0u, 3u, 0xFFFFFFFFu}) {
        const ExtendedInfo unknown = context().getExtendedInfo(id);
        EXPECT_EQ(unknown.dataFormat, "Unknown") << id;
        EXPECT_EQ(unknown.platform, "Unknown") << id;
        EXPECT_EQ(unknown.preconditioner, "Unknown") << id;
        EXPECT_EQ(unknown.solver, "Unknown") << id;
    }
}

} // namespace
} // namespace apitest
