// Interrupt requests from another thread: the solve of the interrupted handle stops
// at its next exit test with the user-interrupt flag, other handles go on.
#include "concurrency/LongSolve.h"

#include "api/Context.h"

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

using namespace concurrencytest;

// The library's own request, as vexaSparseInterrupt makes it, once the solve runs.
void interruptOnceStarted(LongSolve& s) {
    s.waitUntilStarted();
    Iterative::getContext(s.h).setInterrupt();
}

TEST(Interrupt, StopsTheRunningSolveWithItsFlag) {
    LongSolve s;
    withinSeconds(120, [&] {
        std::thread interrupter([&] { interruptOnceStarted(s); });
        EXPECT_EQ(s.run(), vexaSparseNonConvergence);
        interrupter.join();
    });
    EXPECT_EQ(s.result.flag, vexaSparseUserInterrupted);
    EXPECT_GT(s.result.iterations, 0);
    // The request was consumed: the next solve runs until its own limit.
    s.config.maxIterations = 3;
    EXPECT_EQ(s.run(), vexaSparseNonConvergence);
    EXPECT_EQ(s.result.flag, vexaSparseMaxIterationsReached);
}

// Requests raised while calls of other threads run on the handle: only the
// solves see them, and nothing races.
TEST(Interrupt, RequestsWhileOtherThreadsCallTheHandle) {
    LongSolve s;
    withinSeconds(120, [&] {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            while (!done.load()) {
                int version = 0;
                EXPECT_EQ(vexaSparseGetVersion(s.h, &version), vexaSparseNoError);
            }
        });
        std::thread interrupter([&] { interruptOnceStarted(s); });
        EXPECT_EQ(s.run(), vexaSparseNonConvergence);
        done = true;
        interrupter.join();
        caller.join();
    });
    EXPECT_EQ(s.result.flag, vexaSparseUserInterrupted);
}

TEST(Interrupt, OtherHandlesAreNotAffected) {
    LongSolve interrupted;
    std::vector<int> statuses(3, -1);
    std::vector<double> residuals(3, 1.0);
    withinSeconds(120, [&] {
        std::vector<std::thread> others;
        for (int t = 0; t < 3; ++t)
            others.emplace_back([&, t] {
                vexaSparseHandle h = nullptr;
                vexaSparsePlan plan = nullptr;
                LaplaceSystem system(8, t);
                vexaSparseCreate(&h);
                vexaSparseCreatePlan(h, &plan);
                vexaSparseSetCgSolver(h, plan, nullptr);
                system.attach(h, plan);
                const vexaSparseConfig config = defaultConfig();
                vexaSparseResult result{};
                statuses[t] = vexaSparseExecutePlan(h, plan, &config, &result);
                residuals[t] = system.relativeResidual();
                vexaSparseDestroyPlan(plan);
                vexaSparseDestroy(h);
            });
        std::thread interrupter([&] { interruptOnceStarted(interrupted); });
        EXPECT_EQ(interrupted.run(), vexaSparseNonConvergence);
        interrupter.join();
        for (std::thread& th : others)
            th.join();
    });
    EXPECT_EQ(interrupted.result.flag, vexaSparseUserInterrupted);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(statuses[t], vexaSparseNoError) << t;
        EXPECT_LT(residuals[t], 1e-8) << t;
    }
}

// A request raised between solves is kept until a solve sees it, and that solve
// stops at its first exit test.
TEST(Interrupt, RequestBeforeTheSolveStopsItAtOnce) {
    LongSolve s;
    Iterative::getContext(s.h).setInterrupt();
    withinSeconds(60, [&] { EXPECT_EQ(s.run(), vexaSparseNonConvergence); });
    EXPECT_EQ(s.result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(s.result.iterations, 0);
}

} // namespace
