// vexaSparseInterrupt as callers use it: from another thread during a long solve,
// from signal handlers, before an execution, and while other threads create and
// destroy handles (the handle table it searches without a lock).
#include "concurrency/LongSolve.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace {

using namespace concurrencytest;

const std::string interruptedEnding = "because the solver was interrupted by the user";

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(InterruptFunction, StopsTheRunningSolveFromAnotherThread) {
    LongSolve s;
    withinSeconds(120, [&] {
        std::thread interrupter([&] {
            s.waitUntilStarted();
            EXPECT_EQ(vexaSparseInterrupt(s.h), vexaSparseNoError);
        });
        EXPECT_EQ(s.run(), vexaSparseNonConvergence);
        interrupter.join();
    });
    s.expectInterruptedWithFiniteAnswer();
    EXPECT_TRUE(endsWith(s.lastText(), interruptedEnding)) << s.lastText();
    // The request was consumed: the next solve runs to its own limit.
    s.config.maxIterations = 3;
    EXPECT_EQ(s.run(), vexaSparseNonConvergence);
    EXPECT_EQ(s.result.flag, vexaSparseMaxIterationsReached);
}

// A request made between executions stops the next one at its first exit test, and
// leaves the last status text as it was (setting it would need a lock).
TEST(InterruptFunction, RequestBeforeAnExecutionStopsTheNextOne) {
    LongSolve s;
    int version = 0;
    EXPECT_EQ(vexaSparseGetVersion(s.h, nullptr), vexaSparseArgumentError);
    EXPECT_EQ(vexaSparseInterrupt(s.h), vexaSparseNoError);
    EXPECT_EQ(vexaSparseInterrupt(s.h), vexaSparseNoError); // requests do not pile up
    EXPECT_EQ(s.lastText(), "argument error: version != 0");
    EXPECT_EQ(vexaSparseGetVersion(s.h, &version), vexaSparseNoError);
    withinSeconds(60, [&] { EXPECT_EQ(s.run(), vexaSparseNonConvergence); });
    EXPECT_EQ(s.result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(s.result.iterations, 0);
    s.config.maxIterations = 2;
    EXPECT_EQ(s.run(), vexaSparseNonConvergence);
    EXPECT_EQ(s.result.flag, vexaSparseMaxIterationsReached);
}

// --- Signal handlers -------------------------------------------------------------

std::atomic<vexaSparseHandle> signalTarget{nullptr};
std::atomic<int> handlerStatus{-1};

extern "C" void interruptFromHandler(int) {
    const vexaSparseHandle target = signalTarget.load();
    if (target != nullptr) handlerStatus.store(vexaSparseInterrupt(target));
}

struct SignalHandler {
    SignalHandler(int signal, vexaSparseHandle h) {
        signalTarget = h;
        handlerStatus = -1;
        struct sigaction action {};
        action.sa_handler = &interruptFromHandler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    // The handler stays: a timer signal still on its way must not find the default
    // action, which ends the process. Without a target it does nothing.
    ~SignalHandler() { signalTarget = nullptr; }
};

// The monitor raises the signal on the worker thread in the middle of the solve: the
// handler's request is seen by the same iteration's exit test.
int raiseAtIteration5(void*, int iteration, double) {
    if (iteration == 5) std::raise(SIGUSR1);
    return 0;
}

TEST(InterruptFunction, FromASignalHandlerOnTheWorker) {
    LongSolve s;
    SignalHandler handler(SIGUSR1, s.h);
    ASSERT_EQ(vexaSparseSetMonitor(s.h, s.plan, &raiseAtIteration5, nullptr), vexaSparseNoError);
    withinSeconds(60, [&] { EXPECT_EQ(s.run(), vexaSparseNonConvergence); });
    EXPECT_EQ(handlerStatus.load(), vexaSparseNoError);
    s.expectInterruptedWithFiniteAnswer();
    EXPECT_EQ(s.result.iterations, 5);
}

// A timer signal, delivered to whichever thread the system picks.
TEST(InterruptFunction, FromATimerSignalHandler) {
    LongSolve s;
    SignalHandler handler(SIGALRM, s.h);
    withinSeconds(120, [&] {
        std::thread starter([&] {
            s.waitUntilStarted();
            itimerval timer{};
            timer.it_value.tv_usec = 20000;
            timer.it_interval.tv_usec = 20000; // again, should the first one arrive too early
            setitimer(ITIMER_REAL, &timer, nullptr);
        });
        EXPECT_EQ(s.run(), vexaSparseNonConvergence);
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        starter.join();
    });
    EXPECT_EQ(handlerStatus.load(), vexaSparseNoError);
    s.expectInterruptedWithFiniteAnswer();
}

// --- The handle table under concurrent use -----------------------------------------

// While other threads create and destroy handles, requests reach the live handle
// they name, and pointers that are not live handles are turned away.
TEST(InterruptFunction, HandleTableUnderConcurrentCreateAndDestroy) {
    LongSolve s;
    std::atomic<bool> stop{false};
    withinSeconds(120, [&] {
        std::vector<std::thread> churners;
        for (int t = 0; t < 2; ++t)
            churners.emplace_back([&] {
                while (!stop.load()) {
                    vexaSparseHandle h = nullptr;
                    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
                    int version = 0;
                    EXPECT_EQ(vexaSparseGetVersion(h, &version), vexaSparseNoError);
                    EXPECT_EQ(vexaSparseInterrupt(h), vexaSparseNoError);
                    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
                }
            });
        std::thread interrupter([&] {
            s.waitUntilStarted();
            int local = 0;
            for (int i = 0; i < 1000; ++i)
                EXPECT_EQ(vexaSparseInterrupt(reinterpret_cast<vexaSparseHandle>(&local)),
                          vexaSparseHandleNotInitialized);
            EXPECT_EQ(vexaSparseInterrupt(s.h), vexaSparseNoError);
        });
        EXPECT_EQ(s.run(), vexaSparseNonConvergence);
        stop = true;
        interrupter.join();
        for (std::thread& th : churners)
            th.join();
    });
    s.expectInterruptedWithFiniteAnswer();
}

TEST(InterruptFunction, RejectsWhatIsNotALiveHandle) {
    EXPECT_EQ(vexaSparseInterrupt(nullptr), vexaSparseHandleNotInitialized);
    vexaSparseHandle h = nullptr;
    vexaSparsePlan plan = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseInterrupt(reinterpret_cast<vexaSparseHandle>(plan)), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
    EXPECT_EQ(vexaSparseInterrupt(h), vexaSparseHandleNotInitialized);
}

} // namespace
