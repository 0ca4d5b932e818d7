// A small symmetric positive definite system for tests that run many solves at
// once: the five-point Laplacian on a k x k grid in double CSR, a right-hand side
// made from a chosen solution, the solver and preconditioner setters by index,
// and a bound on the time a test may take before it counts as a deadlock.
#pragma once

#include "Catalogue.h"
#include "vexasparse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace concurrencytest {

struct LaplaceSystem {
    int n = 0;
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<double> values;
    std::vector<double> solution; // the x that b was made from
    std::vector<double> b;
    std::vector<double> x;

    // seed varies the solution, so that systems of different threads differ.
    LaplaceSystem(int k, int seed) : n(k * k) {
        rowPtr.push_back(0);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) {
                auto add = [&](int r, int c, double v) {
                    if (r < 0 || r >= k || c < 0 || c >= k) return;
                    colInd.push_back(r * k + c);
                    values.push_back(v);
                };
                add(i - 1, j, -1.0);
                add(i, j - 1, -1.0);
                add(i, j, 4.0);
                add(i, j + 1, -1.0);
                add(i + 1, j, -1.0);
                rowPtr.push_back(static_cast<int>(colInd.size()));
            }
        for (int i = 0; i < n; ++i)
            solution.push_back(1.0 + std::sin(0.7 * i + seed));
        b.assign(n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int p = rowPtr[i]; p < rowPtr[i + 1]; ++p)
                b[i] += values[p] * solution[colInd[p]];
        x.assign(n, 0.0);
    }

    vexaSparseStatus attach(vexaSparseHandle h, vexaSparsePlan plan) {
        return vexaSparseSetDcsrData(h, plan, nullptr, n, static_cast<int>(values.size()), values.data(),
                                     rowPtr.data(), colInd.data(), x.data(), b.data());
    }

    // ||b - A x|| / ||b||, recomputed from the arrays.
    double relativeResidual() const {
        double r2 = 0.0, b2 = 0.0;
        for (int i = 0; i < n; ++i) {
            double ax = 0.0;
            for (int p = rowPtr[i]; p < rowPtr[i + 1]; ++p)
                ax += values[p] * x[colInd[p]];
            r2 += (b[i] - ax) * (b[i] - ax);
            b2 += b[i] * b[i];
        }
        return std::sqrt(r2 / b2);
    }
};

using Setter = std::function<vexaSparseStatus(vexaSparseHandle, vexaSparsePlan)>;

struct Named {
    const char* name;
    Setter set;
};

// The catalogue's entries of one kind, each set with its default options.
inline std::vector<Named> catalogueEntries(vexasparse::catalogue::Kind kind) {
    std::vector<Named> table;
    vexasparse::catalogue::forEach(kind, [&](const vexasparse::catalogue::Entry& e) {
        table.push_back({e.name, [&e](vexaSparseHandle h, vexaSparsePlan p) { return e.set(h, p, {}); }});
    });
    return table;
}

// Every method converges on the Laplacian with every preconditioner.
inline const std::vector<Named>& solvers() {
    static const std::vector<Named> table = catalogueEntries(vexasparse::catalogue::Kind::Solver);
    return table;
}

inline const std::vector<Named>& preconditioners() {
    static const std::vector<Named> table = catalogueEntries(vexasparse::catalogue::Kind::Preconditioner);
    return table;
}

inline vexaSparseConfig defaultConfig() {
    vexaSparseConfig c{};
    c.relativeTolerance = 1e-10;
    c.absoluteTolerance = 1e-50;
    c.divergenceTolerance = 1e5;
    c.maxIterations = 1000;
    c.useStagnationCheck = 1;
    return c;
}

// Runs work on its own thread and fails the whole program if it has not finished
// within the limit: a deadlocked thread cannot be unwound, and a hung test
// should say so rather than wait for the runner's timeout.
inline void withinSeconds(int seconds, const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: %s did not finish within %d s\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(), seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

} // namespace concurrencytest
