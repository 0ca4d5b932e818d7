// Interrupting a running solve from another thread: vexaSparseInterrupt only raises a
// flag, so it can be called while vexaSparseExecutePlan runs (from any thread, or from
// a signal handler); the solve stops at its next convergence test with
// vexaSparseUserInterrupted, returns vexaSparseNonConvergence, and x holds the iterate
// reached, whose residual the result reports.
//
// Here the operator is matrix-free and counts its products; a watcher thread waits
// until 50 products were done and then interrupts. The operator holds the solve until
// the request is sent, so the example ends the same way on a fast or a loaded machine.
//
//   build: c++ -std=c++17 interrupt.cpp $(pkg-config --cflags --libs vexasparse) -pthread
#include <vexasparse.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int n = 2000;

struct Operator {
    std::atomic<int> products{0};
    std::atomic<bool> interruptSent{false};
};

// The 1D Laplacian tridiag(-1, 2, -1): symmetric positive definite, and slow enough for
// CG (about n iterations) that the solve is still running when it is interrupted.
void apply(const double* x, double* y) {
    for (int i = 0; i < n; ++i)
        y[i] = 2 * x[i] - (i > 0 ? x[i - 1] : 0.0) - (i < n - 1 ? x[i + 1] : 0.0);
}

void product(char, const double* x, double* y, void* userData) {
    auto* op = static_cast<Operator*>(userData);
    if (++op->products == 50)
        while (!op->interruptSent)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    apply(x, y);
}

double residualNorm(const std::vector<double>& x, const std::vector<double>& b) {
    std::vector<double> Ax(n);
    apply(x.data(), Ax.data());
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += (b[i] - Ax[i]) * (b[i] - Ax[i]);
    return std::sqrt(sum);
}

} // namespace

int main() {
    std::vector<double> x(n), b(n, 1.0);
    Operator op;
    vexaSparseHandle handle;
    vexaSparsePlan plan;
    vexaSparseCreate(&handle);
    vexaSparseCreatePlan(handle, &plan);
    vexaSparseSetCgSolver(handle, plan, nullptr);
    vexaSparseSetDmatrixfreeData(handle, plan, nullptr, n, product, &op, x.data(), b.data());
    vexaSparseConfig config;
    vexaSparseConfigInit(handle, &config);
    config.relativeTolerance = 1e-8;

    std::thread watcher([&] {
        while (op.products < 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const vexaSparseStatus sent = vexaSparseInterrupt(handle);
        op.interruptSent = true;
        if (sent != vexaSparseNoError) std::puts("vexaSparseInterrupt failed");
    });
    vexaSparseResult result;
    const vexaSparseStatus status = vexaSparseExecutePlan(handle, plan, &config, &result);
    watcher.join();

    char text[1024];
    vexaSparseGetLastStatusString(handle, text, sizeof text);
    std::printf("%s\n", text);
    const double measured = residualNorm(x, b);
    std::printf("status %d, flag %d, %d products; recomputed ||b - A x|| = %g, reported %g\n", status,
                result.flag, op.products.load(), measured, result.absoluteResidual);
    // CG's residual is not monotone: after 50 steps it can be larger than at the
    // start. What matters is that x is the iterate whose residual the result reports.
    const bool ok = status == vexaSparseNonConvergence && result.flag == vexaSparseUserInterrupted &&
                    result.iterations > 0 && result.iterations < 100 &&
                    std::abs(measured - result.absoluteResidual) <= 1e-8 * result.initialResidual;

    // The handle stays usable: the next execution runs to convergence.
    const vexaSparseStatus again = vexaSparseExecutePlan(handle, plan, &config, &result);
    vexaSparseGetLastStatusString(handle, text, sizeof text);
    std::printf("again: %s\n", text);
    const bool converged = again == vexaSparseNoError && residualNorm(x, b) <= 1e-7 * std::sqrt(double(n));

    vexaSparseDestroyPlan(plan);
    vexaSparseDestroy(handle);
    std::puts(ok && converged ? "interrupted, converged and checked" : "FAILED");
    return ok && converged ? 0 : 1;
}
