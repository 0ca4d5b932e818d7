// Destroying handles and plans while an execution runs on them, from other threads
// and from the execution's own callbacks; stale values after destruction; interrupt
// requests that end with their execution.
#include "concurrency/LaplaceSystem.h"
#include "concurrency/LongSolve.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace concurrencytest;
using namespace std::chrono_literals;

// Starts call on its own thread once the solve is under way, lets it wait a while,
// then interrupts the solve: the call must not have returned before the solve ended.
template <typename Call> void destroyDuringSolve(LongSolve& s, vexaSparseHandle interruptVia, Call call) {
    withinSeconds(120, [&] {
        std::atomic<bool> interruptSent{false};
        vexaSparseStatus callStatus = vexaSparseUnspecifiedError;
        vexaSparseFlag flagSeenByCall = vexaSparseUnknownIterationError;
        bool returnedEarly = true;
        std::thread destroyer([&] {
            s.waitUntilStarted();
            callStatus = call();
            returnedEarly = !interruptSent.load();
            // The execution has ended and stored its result before the call returned.
            flagSeenByCall = s.result.flag;
        });
        std::thread interrupter([&] {
            s.waitUntilStarted();
            std::this_thread::sleep_for(200ms); // the call is now waiting for the solve
            interruptSent = true;
            EXPECT_EQ(vexaSparseInterrupt(interruptVia), vexaSparseNoError);
        });
        EXPECT_EQ(s.run(), vexaSparseNonConvergence);
        interrupter.join();
        destroyer.join();
        EXPECT_EQ(callStatus, vexaSparseNoError);
        EXPECT_FALSE(returnedEarly);
        EXPECT_EQ(flagSeenByCall, vexaSparseUserInterrupted);
    });
    s.expectInterruptedWithFiniteAnswer();
}

TEST(Lifetime, destroy_from_another_thread_waits_for_the_running_execution) {
    LongSolve s;
    const vexaSparseHandle h = s.h;
    destroyDuringSolve(s, h, [&] { return vexaSparseDestroy(h); });
    // The handle is gone, and calls that waited behind the execution were refused.
    int version = 0;
    EXPECT_EQ(vexaSparseGetVersion(h, &version), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroyPlan(s.plan), vexaSparseNoError);
    s.plan = nullptr;
    s.h = nullptr;
}

TEST(Lifetime, destroy_plan_from_another_thread_waits_for_the_running_execution) {
    LongSolve s;
    destroyDuringSolve(s, s.h, [&] { return vexaSparseDestroyPlan(s.plan); });
    EXPECT_EQ(vexaSparseExecutePlan(s.h, s.plan, &s.config, &s.result), vexaSparsePlanError);
    s.plan = nullptr;
}

// A call queued behind a running execution on a handle that is then destroyed
// returns the handle status instead of running on a freed handle.
TEST(Lifetime, calls_waiting_behind_a_destroyed_handle_are_refused) {
    LongSolve s;
    withinSeconds(120, [&] {
        vexaSparseStatus waiting = vexaSparseNoError;
        std::thread waiter([&] {
            s.waitUntilStarted();
            int version = 0;
            waiting = vexaSparseGetVersion(s.h, &version);
        });
        std::thread destroyer([&] {
            s.waitUntilStarted();
            std::this_thread::sleep_for(50ms); // behind the waiter, most of the time
            EXPECT_EQ(vexaSparseDestroy(s.h), vexaSparseNoError);
        });
        std::thread interrupter([&] {
            s.waitUntilStarted();
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(vexaSparseInterrupt(s.h), vexaSparseNoError);
        });
        EXPECT_EQ(s.run(), vexaSparseNonConvergence);
        interrupter.join();
        waiter.join();
        destroyer.join();
        // Served before the destroy or refused after it, never run on a freed handle.
        EXPECT_TRUE(waiting == vexaSparseNoError || waiting == vexaSparseHandleNotInitialized) << waiting;
    });
    EXPECT_EQ(vexaSparseDestroyPlan(s.plan), vexaSparseNoError);
    s.plan = nullptr;
    s.h = nullptr;
}

// The callbacks of an execution call the lifetime functions on their own handle and
// plan: both are refused as busy, and the execution goes on to its normal end.
struct SelfDestroyer {
    vexaSparseHandle h = nullptr;
    vexaSparsePlan plan = nullptr;
    vexaSparseStatus destroyHandle = vexaSparseNoError;
    vexaSparseStatus destroyPlan = vexaSparseNoError;
    int calls = 0;

    static int monitor(void* self, int iteration, double) {
        auto* d = static_cast<SelfDestroyer*>(self);
        if (iteration == 1) {
            d->destroyHandle = vexaSparseDestroy(d->h);
            d->destroyPlan = vexaSparseDestroyPlan(d->plan);
        }
        ++d->calls;
        return 0;
    }
    static int iterateMonitor(void* self, int iteration, double residual, const void*) {
        return monitor(self, iteration, residual);
    }
};

TEST(Lifetime, destroy_from_a_callback_of_the_running_execution_is_refused_as_busy) {
    for (const bool iterateMonitor : {false, true}) {
        SCOPED_TRACE(iterateMonitor ? "iterate monitor" : "residual monitor");
        LaplaceSystem system(8, 1);
        SelfDestroyer d;
        ASSERT_EQ(vexaSparseCreate(&d.h), vexaSparseNoError);
        ASSERT_EQ(vexaSparseCreatePlan(d.h, &d.plan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetCgSolver(d.h, d.plan, nullptr), vexaSparseNoError);
        ASSERT_EQ(system.attach(d.h, d.plan), vexaSparseNoError);
        if (iterateMonitor)
            ASSERT_EQ(vexaSparseSetIterateMonitor(d.h, d.plan, &SelfDestroyer::iterateMonitor, &d),
                      vexaSparseNoError);
        else
            ASSERT_EQ(vexaSparseSetMonitor(d.h, d.plan, &SelfDestroyer::monitor, &d), vexaSparseNoError);
        const vexaSparseConfig config = defaultConfig();
        vexaSparseResult result{};
        withinSeconds(
            60, [&] { EXPECT_EQ(vexaSparseExecutePlan(d.h, d.plan, &config, &result), vexaSparseNoError); });
        EXPECT_EQ(d.destroyHandle, vexaSparseArgumentError);
        EXPECT_EQ(d.destroyPlan, vexaSparseArgumentError);
        EXPECT_GT(d.calls, 2); // the execution went on after the refused calls
        EXPECT_LT(system.relativeResidual(), 1e-9);
        // Both are still live and usable.
        EXPECT_EQ(vexaSparseExecutePlan(d.h, d.plan, &config, &result), vexaSparseNoError);
        EXPECT_EQ(vexaSparseDestroyPlan(d.plan), vexaSparseNoError);
        EXPECT_EQ(vexaSparseDestroy(d.h), vexaSparseNoError);
    }
}

// The same from a product callback, which runs before the first exit test.
TEST(Lifetime, destroy_plan_from_a_product_callback_is_refused_as_busy) {
    struct Probe {
        vexaSparsePlan plan = nullptr;
        vexaSparseStatus status = vexaSparseNoError;
        static void apply(char, const double* x, double* y, void* self) {
            auto* p = static_cast<Probe*>(self);
            if (p->status == vexaSparseNoError) p->status = vexaSparseDestroyPlan(p->plan);
            y[0] = x[0];
        }
    } probe;
    vexaSparseHandle h = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    ASSERT_EQ(vexaSparseCreatePlan(h, &probe.plan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetCgSolver(h, probe.plan, nullptr), vexaSparseNoError);
    double x = 0.0, b = 1.0;
    ASSERT_EQ(vexaSparseSetDmatrixfreeData(h, probe.plan, nullptr, 1, &Probe::apply, &probe, &x, &b),
              vexaSparseNoError);
    vexaSparseResult result{};
    const vexaSparseConfig config = defaultConfig();
    // The product callback runs at the start of the solve; the refusal does not
    // make the execution fail.
    EXPECT_EQ(vexaSparseExecutePlan(h, probe.plan, &config, &result), vexaSparseNoError);
    EXPECT_EQ(probe.status, vexaSparseArgumentError);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_EQ(vexaSparseDestroyPlan(probe.plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

// An interrupt requested by a monitor at the iteration where the iteration limit
// ends the solve is not left for the next execution.
TEST(Lifetime, interrupt_request_ends_with_its_execution) {
    struct Requester {
        vexaSparseHandle h = nullptr;
        int at = -1;
        static int monitor(void* self, int iteration, double) {
            auto* r = static_cast<Requester*>(self);
            if (iteration == r->at) vexaSparseInterrupt(r->h);
            return 0;
        }
    } requester;
    LaplaceSystem system(8, 2);
    vexaSparsePlan plan = nullptr;
    ASSERT_EQ(vexaSparseCreate(&requester.h), vexaSparseNoError);
    const vexaSparseHandle h = requester.h;
    ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetCgSolver(h, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(system.attach(h, plan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetMonitor(h, plan, &Requester::monitor, &requester), vexaSparseNoError);
    vexaSparseConfig limited = defaultConfig();
    limited.maxIterations = 3;
    requester.at = 3; // the monitor runs before the exit tests: the limit ends this one
    vexaSparseResult result{};
    EXPECT_EQ(vexaSparseExecutePlan(h, plan, &limited, &result), vexaSparseNonConvergence);
    EXPECT_EQ(result.flag, vexaSparseMaxIterationsReached);
    requester.at = -1;
    const vexaSparseConfig config = defaultConfig();
    EXPECT_EQ(vexaSparseExecutePlan(h, plan, &config, &result), vexaSparseNoError);
    EXPECT_EQ(result.flag, vexaSparseRelativeConvergence);
    // A request made between executions still stops the next one at its start.
    EXPECT_EQ(vexaSparseInterrupt(h), vexaSparseNoError);
    EXPECT_EQ(vexaSparseExecutePlan(h, plan, &config, &result), vexaSparseNonConvergence);
    EXPECT_EQ(result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(result.iterations, 0);
    EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

// Values of destroyed handles and plans are never issued again, so a stale one keeps
// its status after any number of new ones.
TEST(Lifetime, stale_handles_and_plans_stay_refused) {
    vexaSparseHandle stale = nullptr;
    vexaSparsePlan stalePlan = nullptr;
    ASSERT_EQ(vexaSparseCreate(&stale), vexaSparseNoError);
    ASSERT_EQ(vexaSparseCreatePlan(stale, &stalePlan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseDestroyPlan(stalePlan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseDestroy(stale), vexaSparseNoError);
    for (int round = 0; round < 50; ++round) {
        vexaSparseHandle h = nullptr;
        vexaSparsePlan plan = nullptr;
        ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
        ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
        EXPECT_NE(h, stale);
        EXPECT_NE(plan, stalePlan);
        int version = 0;
        EXPECT_EQ(vexaSparseGetVersion(stale, &version), vexaSparseHandleNotInitialized);
        EXPECT_EQ(vexaSparseInterrupt(stale), vexaSparseHandleNotInitialized);
        EXPECT_EQ(vexaSparseSetCgSolver(h, stalePlan, nullptr), vexaSparsePlanError);
        EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
    }
    EXPECT_EQ(vexaSparseDestroy(stale), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroyPlan(stalePlan), vexaSparsePlanError);
}

} // namespace
