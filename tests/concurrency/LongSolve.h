// A long matrix-free CG solve that only an interrupt (or its time limit, as a
// safety net) ends: the fixture of the interrupt tests.
#pragma once

#include "concurrency/LaplaceSystem.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace concurrencytest {

// y = tridiag(-1, 2, -1) x: CG needs about n iterations on it, far more than any
// test waits for. The counter shows that the solve is under way.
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
    void waitUntilStarted() const {
        while (op.products.load() < 5)
            std::this_thread::yield();
    }
    std::string lastText() const {
        char buf[256];
        EXPECT_EQ(vexaSparseGetLastStatusString(h, buf, sizeof buf), vexaSparseNoError);
        return buf;
    }
    void expectInterruptedWithFiniteAnswer() const {
        EXPECT_EQ(result.flag, vexaSparseUserInterrupted);
        EXPECT_GT(result.iterations, 0);
        for (double v : x)
            ASSERT_TRUE(std::isfinite(v));
        // x is the iterate the solve stopped at, not the start vector.
        EXPECT_NE(x[0], 0.0);
    }
};

} // namespace concurrencytest
