/* A program that uses the installed library: solves a 3 x 3 SPD system with CG and
 * Jacobi and checks the answer against the known solution. */
#include <math.h>
#include <vexasparse.h>

int main(void) {
    /* [[4 1 0] [1 3 0] [0 0 2]] x = b with x = (1, 2, 3). */
    const int rowPtr[] = {0, 2, 4, 5};
    const int colInd[] = {0, 1, 0, 1, 2};
    const double a[] = {4, 1, 1, 3, 2};
    const double expected[] = {1, 2, 3};
    const double b[] = {6, 7, 6};
    double x[3] = {0, 0, 0};
    vexaSparseHandle h = 0;
    vexaSparsePlan plan = 0;
    vexaSparseResult result;
    vexaSparseConfig config;
    int version = 0, i;
    if (vexaSparseCreate(&h) != vexaSparseNoError) return 1;
    if (vexaSparseGetVersion(h, &version) != vexaSparseNoError || version != 5000) return 2;
    if (vexaSparseCreatePlan(h, &plan) != vexaSparseNoError ||
        vexaSparseSetCgSolver(h, plan, 0) != vexaSparseNoError ||
        vexaSparseSetJacobiPreconditioner(h, plan, 0) != vexaSparseNoError ||
        vexaSparseSetDcsrData(h, plan, 0, 3, 5, a, rowPtr, colInd, x, b) != vexaSparseNoError)
        return 3;
    vexaSparseConfigInit(h, &config);
    config.relativeTolerance = 1e-12;
    if (vexaSparseExecutePlan(h, plan, &config, &result) != vexaSparseNoError) return 4;
    for (i = 0; i < 3; ++i)
        if (fabs(x[i] - expected[i]) > 1e-10) return 5;
    vexaSparseDestroyPlan(plan);
    return vexaSparseDestroy(h) == vexaSparseNoError ? 0 : 6;
}
