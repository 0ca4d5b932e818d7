// Interrupt requests from another thread: the solve of the interrupted handle stops
// at its next exit test with the user-interrupt flag, other handles go on.
#include "concurrency/LaplaceSystem.h"

#include "api/Context.h"

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

using namespace concurrencytest;

// y = T x for the tridiagonal matrix tridiag(-1, 2, -1), whose condition number
// grows with n: CG needs about n iterations, more than the test ever waits for.
// The counter tells the test that the solve is under way.
struct Tridiagonal {
    int n;
    std::atomic<long> products{0};

    static void apply(char, const double* x, double* y, void* self) {
        auto* t = static_cast<Tridiagonal*>(self);
        for (int i = 0; i < t->n; ++i)
            y[i] = 2.0 * x[i] - (i > 0 ? x[i - 1] : 0.0) - (i + 1 < t->n ? x[i + 1] : 0.0);
        t->products.fetch_add(1);
    }
};

// A solve that only an interrupt (or the time limit, as a safety net) ends.
struct LongSolve {
    vexaSparseHandle h = nullptr;
    vexaSparsePlan plan = nullptr;
    Tridiagonal op{20000};
    std::vector<double> x = std::vector<double>(20000, 0.0);
    std::vector<double> b = std::vector<double>(20000, 1.0);
    vexaSparseConfig config = defaultConfig();
    vexaSparseResult result{};

    LongSolve() {
        EXPECT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
        EXPECT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
        EXPECT_EQ(vexaSparseSetCgSolver(h, plan, nullptr), vexaSparseNoError);
        EXPECT_EQ(vexaSparseSetDmatrixfreeData(h, plan, nullptr, op.n, &Tridiagonal::apply, &op, x.data(),
                                               b.data()),
                  vexaSparseNoError);
        config.relativeTolerance = 1e-300;
        config.absoluteTolerance = 1e-300;
        config.maxIterations = INT_MAX;
        config.useStagnationCheck = 0;
        config.maxRuntime = 120;
    }
    ~LongSolve() {
        vexaSparseDestroyPlan(plan);
        vexaSparseDestroy(h);
    }
    vexaSparseStatus run() { return vexaSparseExecutePlan(h, plan, &config, &result); }
    void interruptOnceStarted() {
        while (op.products.load() < 5)
            std::this_thread::yield();
        reinterpret_cast<Iterative::Context*>(h)->setInterrupt();
    }
};

TEST(Interrupt, StopsTheRunningSolveWithItsFlag) {
    LongSolve s;
    withinSeconds(120, [&] {
        std::thread interrupter([&] { s.interruptOnceStarted(); });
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
        std::thread interrupter([&] { s.interruptOnceStarted(); });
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
        std::thread interrupter([&] { interrupted.interruptOnceStarted(); });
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
    reinterpret_cast<Iterative::Context*>(s.h)->setInterrupt();
    withinSeconds(60, [&] { EXPECT_EQ(s.run(), vexaSparseNonConvergence); });
    EXPECT_EQ(s.result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(s.result.iterations, 0);
}

} // namespace
