// A C++ program that uses the installed library: the same check as main.c, built as
// C++ against the shared or the static library.
#include <vexasparse.h>

#include <cmath>
#include <vector>

// Solves the 3 x 3 system [[4 1 0] [1 3 0] [0 0 2]] x = b, stored as zero-based CSR, with BiCGStab
// and Jacobi, then checks x against (1, 2, 3); b = (6, 7, 6) because 4·1 + 1·2 = 6, 1·1 + 3·2 = 7
// and 2·3 = 6. The solver writes into x through the pointer given with the data, and the plan is
// destroyed before the handle. Each failing step returns its own exit code: 1 for creation, 2 for
// setup, 3 for execution, 4 for a wrong answer and 5 for teardown.
int main() {
    const std::vector<int> rowPtr{0, 2, 4, 5}, colInd{0, 1, 0, 1, 2};
    const std::vector<double> a{4, 1, 1, 3, 2}, b{6, 7, 6}, expected{1, 2, 3};
    std::vector<double> x(3, 0.0);
    vexaSparseHandle h = nullptr;
    vexaSparsePlan plan = nullptr;
    if (vexaSparseCreate(&h) != vexaSparseNoError) return 1;
    if (vexaSparseCreatePlan(h, &plan) != vexaSparseNoError ||
        vexaSparseSetBicgstabSolver(h, plan, nullptr) != vexaSparseNoError ||
        vexaSparseSetJacobiPreconditioner(h, plan, nullptr) != vexaSparseNoError ||
        vexaSparseSetDcsrData(h, plan, nullptr, 3, 5, a.data(), rowPtr.data(), colInd.data(), x.data(),
                              b.data()) != vexaSparseNoError)
        return 2;
    vexaSparseConfig config;
    vexaSparseConfigInit(h, &config);
    config.relativeTolerance = 1e-12;
    vexaSparseResult result;
    if (vexaSparseExecutePlan(h, plan, &config, &result) != vexaSparseNoError) return 3;
    for (int i = 0; i < 3; ++i)
        if (std::abs(x[i] - expected[i]) > 1e-10) return 4;
    vexaSparseDestroyPlan(plan);
    return vexaSparseDestroy(h) == vexaSparseNoError ? 0 : 5;
}
