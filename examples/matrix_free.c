/* A matrix-free operator: the solver sees A only through a function that computes
 * y = A x (op 'N'), y = A^T x ('T') or y = A^H x ('C'). Here A is a 1D upwind
 * convection-diffusion-reaction operator on 400 points (nonsymmetric), kept as three
 * numbers in a struct. GMRES(40) needs only 'N'; BiCG also multiplies with A^H, so the function
 * must provide it. Both answers are checked with a residual recomputed here.
 *
 *   build: cc matrix_free.c $(pkg-config --cflags --libs vexasparse) -lm
 */
#include <vexasparse.h>

#include <math.h>
#include <stdio.h>

enum { n = 400 };

typedef struct Operator {
    double diffusion;  /* coefficient of -u'' (times h^2) */
    double convection; /* coefficient of u' (times h), upwind */
    double reaction;   /* coefficient of u (times h^2) */
} Operator;

/* Row i: -(d + c) x[i-1] + (2d + c + r) x[i] - d x[i+1]. Transposed: the off-diagonals
 * swap. Strong convection (c >> d) makes A far from normal, and then BiCG's residual
 * can grow by many orders before it falls: GMRES, whose residual never grows, is the
 * safer choice there. */
static void apply(char op, const double* x, double* y, void* userData) {
    const Operator* A = userData;
    const double lower = -(A->diffusion + A->convection), upper = -A->diffusion;
    const double below = op == 'N' ? lower : upper, above = op == 'N' ? upper : lower;
    int i;
    for (i = 0; i < n; ++i) {
        y[i] = (2 * A->diffusion + A->convection + A->reaction) * x[i];
        if (i > 0) y[i] += below * x[i - 1];
        if (i < n - 1) y[i] += above * x[i + 1];
    }
}

static int solve(vexaSparseHandle handle, int useBicg, Operator* A) {
    double x[n], b[n], Ax[n], rnorm = 0, bnorm = 0;
    vexaSparsePlan plan;
    vexaSparseConfig config;
    vexaSparseResult result;
    vexaSparseStatus status;
    char text[1024];
    int i;
    for (i = 0; i < n; ++i)
        b[i] = 1.0 / n;

    vexaSparseCreatePlan(handle, &plan);
    if (useBicg) {
        vexaSparseSetBicgSolver(handle, plan, NULL);
    } else {
        vexaSparseGmresOptions gmres;
        vexaSparseGmresOptionsInit(handle, &gmres);
        gmres.restart = 40; /* one iteration = one cycle of up to 40 Arnoldi steps */
        vexaSparseSetGmresSolver(handle, plan, &gmres);
    }
    vexaSparseSetDmatrixfreeData(handle, plan, NULL, n, apply, A, x, b);
    vexaSparseConfigInit(handle, &config);
    config.relativeTolerance = 1e-10;
    status = vexaSparseExecutePlan(handle, plan, &config, &result);
    vexaSparseGetLastStatusString(handle, text, sizeof text);
    printf("%s\n", text);
    vexaSparseDestroyPlan(plan);

    apply('N', x, Ax, A);
    for (i = 0; i < n; ++i) {
        rnorm += (b[i] - Ax[i]) * (b[i] - Ax[i]);
        bnorm += b[i] * b[i];
    }
    rnorm = sqrt(rnorm / bnorm);
    printf("  recomputed ||b - A x|| / ||b|| = %g\n", rnorm);
    return status == vexaSparseNoError && result.flag == vexaSparseRelativeConvergence && rnorm < 1e-8;
}

int main(void) {
    Operator A = {1.0, 0.4, 0.5};
    vexaSparseHandle handle;
    int ok;
    vexaSparseCreate(&handle);
    ok = solve(handle, 0, &A) && solve(handle, 1, &A);
    vexaSparseDestroy(handle);
    puts(ok ? "converged and checked" : "FAILED");
    return ok ? 0 : 1;
}
