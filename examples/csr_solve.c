/* Solves the 2D Poisson equation on a 60 x 60 grid (3600 unknowns) stored in CSR with
 * CG and Jacobi, then checks the answer: the residual ||b - A x|| / ||b|| recomputed
 * here from the returned x, and the error against the known solution x = 1.
 *
 *   build: cc csr_solve.c $(pkg-config --cflags --libs vexasparse) -lm
 */
#include <vexasparse.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

enum { side = 60, n = side * side };

/* y = A x for a CSR matrix with zero-based indices. */
static void multiply(const int* rowPtr, const int* colInd, const double* a, const double* x, double* y) {
    int i, k;
    for (i = 0; i < n; ++i) {
        y[i] = 0;
        for (k = rowPtr[i]; k < rowPtr[i + 1]; ++k)
            y[i] += a[k] * x[colInd[k]];
    }
}

int main(void) {
    int* rowPtr = malloc((n + 1) * sizeof(int));
    int* colInd = malloc(5 * n * sizeof(int));
    double* a = malloc(5 * n * sizeof(double));
    double *x = malloc(n * sizeof(double)), *b = malloc(n * sizeof(double)),
           *ones = malloc(n * sizeof(double));
    double *r = malloc(n * sizeof(double)), rnorm = 0, bnorm = 0, error = 0;
    int i, j, nnz = 0, failed = 0;
    vexaSparseHandle handle;
    vexaSparsePlan plan;
    vexaSparseConfig config;
    vexaSparseResult result;
    vexaSparseStatus status;
    char text[1024];
    if (!rowPtr || !colInd || !a || !x || !b || !ones || !r) return 2;

    /* The 5-point Laplacian, row by row; columns in increasing order. */
    for (i = 0; i < side; ++i)
        for (j = 0; j < side; ++j) {
            const int row = i * side + j;
            rowPtr[row] = nnz;
            if (i > 0) colInd[nnz] = row - side, a[nnz++] = -1;
            if (j > 0) colInd[nnz] = row - 1, a[nnz++] = -1;
            colInd[nnz] = row, a[nnz++] = 4;
            if (j < side - 1) colInd[nnz] = row + 1, a[nnz++] = -1;
            if (i < side - 1) colInd[nnz] = row + side, a[nnz++] = -1;
        }
    rowPtr[n] = nnz;
    for (i = 0; i < n; ++i)
        ones[i] = 1;
    multiply(rowPtr, colInd, a, ones, b); /* b = A * 1, so x = 1 is the solution */

    vexaSparseCreate(&handle);
    vexaSparseCreatePlan(handle, &plan);
    vexaSparseSetCgSolver(handle, plan, NULL); /* A is symmetric positive definite */
    vexaSparseSetJacobiPreconditioner(handle, plan, NULL);
    /* The arrays are used in place: they must live until the plan is destroyed. */
    status = vexaSparseSetDcsrData(handle, plan, NULL, n, nnz, a, rowPtr, colInd, x, b);
    if (status != vexaSparseNoError) {
        vexaSparseGetLastStatusString(handle, text, sizeof text);
        fprintf(stderr, "data rejected: %s\n", text);
        return 1;
    }
    vexaSparseConfigInit(handle, &config);
    config.relativeTolerance = 1e-10; /* relative to ||b - A x0|| = ||b|| (x0 = 0) */
    status = vexaSparseExecutePlan(handle, plan, &config, &result);
    vexaSparseGetLastStatusString(handle, text, sizeof text);
    printf("%s\n", text);
    printf("iterations %d, reported relative residual %g\n", result.iterations, result.relativeResidual);

    multiply(rowPtr, colInd, a, x, r);
    for (i = 0; i < n; ++i) {
        rnorm += (b[i] - r[i]) * (b[i] - r[i]);
        bnorm += b[i] * b[i];
        error = fmax(error, fabs(x[i] - 1));
    }
    rnorm = sqrt(rnorm / bnorm);
    printf("recomputed ||b - A x|| / ||b|| = %g, max |x - 1| = %g\n", rnorm, error);
    /* The iteration carries its residual by recurrence: allow a little drift. The error
     * is bounded by cond(A) (about 1.5e3 here) times the relative residual. */
    if (status != vexaSparseNoError || result.flag != vexaSparseRelativeConvergence || rnorm > 1e-9 ||
        error > 1e-6)
        failed = 1;

    vexaSparseDestroyPlan(plan);
    vexaSparseDestroy(handle);
    free(rowPtr), free(colInd), free(a), free(x), free(b), free(ones), free(r);
    puts(failed ? "FAILED" : "converged and checked");
    return failed;
}
