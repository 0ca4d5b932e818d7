/*
 * VexaSparse: preconditioned Krylov solvers for sparse linear systems A x = b.
 *
 * The public C interface. Every function returns a vexaSparseStatus. Handle-based
 * calls run on the handle's worker thread and leave a text describing their
 * outcome, read back with vexaSparseGetLastStatusString. Letters S, D, C, Z in a
 * name select float, double, vexaSparseComplexFloat, vexaSparseComplexDouble.
 *
 * Use: create a handle, create a plan, give the plan a platform (host by
 * default), a solver, a preconditioner and data, then execute it as often as
 * needed; destroy the plan, then the handle. A null options pointer always means
 * the record's defaults; every record has an ...OptionsInit (or ConfigInit)
 * function that writes them. Indices and sizes are int (32-bit).
 *
 * Residuals: the relative residual is ||b - A x||_2 / ||r0||_2 with r0 = b - A x0
 * the residual of the start vector (r0 = b when no initial guess is used), so it
 * is relative to the initial residual, not to ||b||, whenever an initial guess is
 * given. If ||r0|| <= 2^-52 the relative residual is reported as 0. The residual
 * is the unpreconditioned one.
 *
 * Iterations: one iteration is one step of CG, BiCG, BiCGSTAB and MINRES, one
 * outer iteration (l inner steps) of BiCGSTAB(l), and one restart cycle (up to
 * `restart` inner steps) of GMRES. maxIterations, result.iterations and the
 * residual history all count in these units.
 *
 * Threads: each handle has its own worker thread and serialises the calls made on
 * it; different handles can be used from different threads at once. The numerical
 * kernels use OpenMP (OMP_NUM_THREADS).
 *
 * Compiles as C99 and as C++.
 */
#ifndef VEXASPARSE_H
#define VEXASPARSE_H

#if defined(VEXASPARSE_BUILDING_LIBRARY)
#define VEXASPARSE_API __attribute__((visibility("default")))
#else
#define VEXASPARSE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles: a library handle (vexaSparseCreate) and a plan
 * (vexaSparseCreatePlan). A plan belongs to the handle that created it. */
typedef int* vexaSparseHandle;
typedef int* vexaSparsePlan;

/* Complex numbers: real part first, the BLAS layout. */
typedef struct vexaSparseComplexFloat {
    float re;
    float im;
} vexaSparseComplexFloat;

typedef struct vexaSparseComplexDouble {
    double re;
    double im;
} vexaSparseComplexDouble;

/* What every function returns. The handle keeps a text describing the outcome of
 * its last call (vexaSparseGetLastStatusString). */
typedef enum vexaSparseStatus {
    vexaSparseNoError = 0,               /* success; also an execution that converged, had no
                                            solver, or had no data */
    vexaSparseNonConvergence = 1,        /* the execution ended without converging (see the
                                            result's flag); x holds the last (or best) iterate */
    vexaSparsePreconditionerError = 2,   /* the preconditioner could not be generated or applied
                                            (e.g. a zero or missing diagonal entry) */
    vexaSparseArgumentError = 3,         /* an argument or option is out of its range */
    vexaSparseDataFormatError = 4,       /* the matrix data are malformed (bad row pointers or
                                            indices, detected before the first execution) */
    vexaSparseInsufficientMemory = 5,    /* host or device memory ran out */
    vexaSparseFeatureNotImplemented = 6, /* the operation is not available (e.g. a GPU platform
                                            in a build without the GPU back end) */
    vexaSparseRuntimeError = 7,          /* the CUDA runtime, cuBLAS or cuSPARSE failed */
    vexaSparseAlignmentError = 8,        /* device arrays not 16-byte aligned */
    vexaSparseInternalError = 9,         /* an internal inconsistency */
    vexaSparseHandleNotInitialized = 10, /* null handle */
    vexaSparsePlanError = 11,            /* null plan */
    vexaSparseUnspecifiedError = 12      /* anything else */
} vexaSparseStatus;

/* Why an iteration stopped (vexaSparseResult.flag). The tests run after every
 * iteration in this order: relative tolerance, absolute tolerance, divergence,
 * iteration limit, a NaN residual (breakdown), stagnation, run time, interrupt.
 * Convergence is claimed on b - A x. Whatever the exit, x and the residuals returned
 * are those of the x returned. Per method (eps: machine epsilon of the precision):
 *   method       breakdown (also at any NaN or     one stagnating update      interrupt and
 *                infinity, x kept finite)          (useStagnationCheck)       maxRuntime act
 *   CG           r^H z, beta zero; p^H A p <= 0    |alpha| ||p|| < eps ||x||  after the iteration
 *   BiCG         rho, beta, sigma zero             |alpha| ||p|| < eps ||x||  after the iteration
 *   BiCGSTAB     rho, beta, sigma, t^H t zero      each half-step, as CG      after the iteration
 *   BiCGSTAB(l)  rho, gamma, sigma_j zero          ||M^-1 d|| < eps ||x||     after the Bi-CG step
 *   GMRES        (non-finite values only)          ||dx|| < eps ||x||, or     after the Arnoldi step
 *                                                  ||M^-1 r|| falls < sqrt(eps)
 *   MINRES       Lanczos M-norm <= 0, gamma zero   |phi| ||w|| < eps ||x||    after the iteration
 * A cycle cut short by a stop request (GMRES, BiCGSTAB(l)) updates x with the steps
 * done. Whatever useStagnationCheck says, a solve whose convergence claims keep
 * failing on b - A x (the tolerance is below the accuracy the problem allows) stops
 * with vexaSparseStagnation at the third failed claim in a row that lowers nothing,
 * or after twice the iterations it took to reach that accuracy, returning the best x
 * of those claims. b of any size is solved (a far-from-1 scale is taken out exactly). */
typedef enum vexaSparseFlag {
    vexaSparseRelativeConvergence = 0,  /* relative residual <= relativeTolerance */
    vexaSparseAbsoluteConvergence = 1,  /* absolute residual <= absoluteTolerance */
    vexaSparseDivergence = 2,           /* relative residual >= divergenceTolerance */
    vexaSparseMaxIterationsReached = 3, /* iterations reached maxIterations */
    vexaSparseMaxRuntimeExceeded = 4,   /* the iterations took maxRuntime seconds */
    vexaSparseStagnation = 5,           /* five updates in a row too small to change x, or
                                           failed claims at the attainable accuracy */
    vexaSparseBreakdown = 6,            /* a division by zero or a non-finite scalar in the
                                           method (e.g. CG on an indefinite matrix) */
    vexaSparseUserInterrupted = 7,      /* an interrupt request was pending */
    vexaSparseNoSolverSelected = 8,     /* the plan has no solver */
    vexaSparseUnknownIterationError = 9 /* the method ended without a reason (a bug) */
} vexaSparseFlag;

/* Fill-reducing reordering applied by a platform before the solve (host and CUDA
 * platform options); the solution is returned in the caller's order. */
typedef enum vexaSparseReordering {
    vexaSparseNoReordering = 0,
    vexaSparseAmdReordering = 1,   /* column approximate minimum degree (COLAMD) */
    vexaSparseSymamdReordering = 2 /* symmetric approximate minimum degree (SYMAMD) */
} vexaSparseReordering;

/* How one execution runs (vexaSparseConfigInit writes the defaults; a null config
 * means them). Checked at execution, status 3 when out of range. */
typedef struct vexaSparseConfig {
    double relativeTolerance;   /* default 1e-6, range (0, 1]: converged when
                                   ||b - A x|| <= relativeTolerance * ||r0|| (header note) */
    double absoluteTolerance;   /* default 1e-50, range > 0: converged when ||b - A x|| <= it */
    double divergenceTolerance; /* default 1e5, range >= 1: diverged when the relative
                                   residual reaches it */
    int maxIterations;          /* default 10000, range >= 0; in the solver's iteration unit
                                   (GMRES: restart cycles, BiCGSTAB(l): outer iterations) */
    double maxRuntime;          /* default 0 = no limit, range >= 0: wall-clock seconds of
                                   iteration (data preparation and preconditioner excluded) */
    double* residualVector;     /* default null; or a caller array of at least maxIterations + 1
                                   doubles that receives the relative residual after each
                                   iteration, element 0 for the start vector (1, or 0 when
                                   ||r0|| is 0); entries past result.iterations are not written */
    int useInitialGuess;        /* default 0: x is set to zero first; non-zero: the x given
                                   with the data is the start vector */
    int useBestAnswer;          /* default 0; non-zero: x and the residuals returned are those of
                                   the iterate with the smallest residual seen (iterations still
                                   counts the iterations performed) */
    int useStagnationCheck;     /* default 1; non-zero: stop with vexaSparseStagnation after five
                                   updates in a row smaller than machine epsilon * ||x||, in every
                                   method (see vexaSparseFlag) */
} vexaSparseConfig;

/* What one execution reports; zeroed at its start. vexaSparseGetResultString
 * formats it. */
typedef struct vexaSparseResult {
    vexaSparseConfig config;     /* the configuration used (the defaults for a null config) */
    vexaSparseFlag flag;         /* why the iteration stopped */
    int iterations;              /* iterations performed (with useBestAnswer too), in the
                                    solver's unit (GMRES: restart cycles) */
    double initialResidual;      /* ||r0||_2, r0 = b - A x0 (b without initial guess) */
    double relativeResidual;     /* absoluteResidual / initialResidual (0 when ||r0|| <= 2^-52) */
    double absoluteResidual;     /* ||b - A x||_2 at the end (unpreconditioned) */
    double* residualVector;      /* config.residualVector, filled up to index iterations */
    double solverTime;           /* seconds spent iterating */
    double preconditionerTime;   /* seconds generating the preconditioner (about 0 when an
                                    earlier execution of the plan generated it) */
    double overheadTime;         /* seconds preparing the data on the platform (first
                                    execution) and copying x back */
    double totalTime;            /* the sum of the three times, in seconds */
    unsigned int extendedInfoId; /* 1-based id of the component names of this execution in the
                                    handle, read by vexaSparseGetResultString; 0 when the
                                    execution failed before the solver ran. The handle keeps
                                    the names of its last 4096 executions (so that its memory
                                    stays flat); an older id reads as "Unknown". */
} vexaSparseResult;

/* Platform options, all default 0, checked when the platform is set (status 3). */
typedef struct vexaSparseHostOptions {
    int reordering; /* vexaSparseReordering: 0, 1 or 2 */
    int debug;      /* 0 or 1; accepted and checked, has no effect in this version */
} vexaSparseHostOptions;

/* Solves on a GPU from host data: copied to the device when the plan is prepared,
 * x copied back after every execution. */
typedef struct vexaSparseCudaOptions {
    int reordering;      /* vexaSparseReordering: 0, 1 or 2 */
    int deviceId;        /* CUDA device ordinal, >= 0 */
    int useHybridFormat; /* 0 or 1: 1 pre-analyses the product with A once (faster repeated
                            products, more device memory) */
    int debug;           /* 0 or 1; accepted and checked, has no effect in this version */
} vexaSparseCudaOptions;

/* Solves in place on data already in device memory (16-byte aligned arrays). */
typedef struct vexaSparseCudaDeviceOptions {
    int deviceId;        /* CUDA device ordinal, >= 0 */
    int useHybridFormat; /* 0 or 1, as for vexaSparseCudaOptions */
    int debug;           /* 0 or 1; accepted and checked, has no effect in this version */
} vexaSparseCudaDeviceOptions;

/* Data format options: indexing (default 0) 0 = zero-based, 1 = one-based indices
 * and row/column pointers; any other value is status 3 when the data are set.
 * AINV, FAINV and the reorderings need zero-based data (status 6 otherwise). */
typedef struct vexaSparseCsrOptions {
    int indexing;
} vexaSparseCsrOptions;

typedef struct vexaSparseCscOptions {
    int indexing;
} vexaSparseCscOptions;

typedef struct vexaSparseCooOptions {
    int indexing;
} vexaSparseCooOptions;

typedef struct vexaSparseMatrixFreeOptions {
    int reserved; /* not read */
} vexaSparseMatrixFreeOptions;

/* Solver options, checked when the solver is set (status 3). */
/* CG: Hermitian (symmetric) positive definite A, and M when preconditioned. */
typedef struct vexaSparseCgOptions {
    int reserved; /* not read */
} vexaSparseCgOptions;

/* BiCG: general A; multiplies with A^H (matrix-free data: the 'C' operation). */
typedef struct vexaSparseBicgOptions {
    int explicitTranspose; /* default 0: products with A^H use the transposed operation;
                              non-zero: A^H is formed once per solve (more memory, faster
                              products); any value accepted */
} vexaSparseBicgOptions;

/* BiCGSTAB: general A. */
typedef struct vexaSparseBicgstabOptions {
    int reserved; /* not read */
} vexaSparseBicgstabOptions;

/* BiCGSTAB(l): general A; one iteration is one outer step of l inner steps. */
typedef struct vexaSparseBicgstablOptions {
    int l; /* default 2, range >= 0; 1 gives the iterates of BiCGSTAB; larger l is more robust
              for nearly skew or strongly nonsymmetric A, costs 2l products per iteration */
} vexaSparseBicgstablOptions;

/* GMRES(restart): general A, left-preconditioned; one iteration is one restart cycle. */
typedef struct vexaSparseGmresOptions {
    int restart; /* default 20, range >= 1: Arnoldi steps per cycle (capped at n); setting 0
                    is accepted but the execution refuses it with status 3; memory grows with
                    restart + 1 vectors of length n */
} vexaSparseGmresOptions;

/* MINRES: Hermitian (symmetric) A, possibly indefinite; M must be Hermitian positive definite. */
typedef struct vexaSparseMinresOptions {
    int reserved; /* not read */
} vexaSparseMinresOptions;

/* Preconditioner options, checked when the preconditioner is set (status 3). A
 * preconditioner is generated at the first execution after data, platform or
 * preconditioner change, and reused by later executions. */
/* "No solver" and "no preconditioner". */
typedef struct vexaSparseEmptyOptions {
    int reserved; /* not read */
} vexaSparseEmptyOptions;

/* Jacobi: M = diag(A); a row whose diagonal entry is missing or zero is left unscaled. */
typedef struct vexaSparseJacobiOptions {
    int reserved; /* not read */
} vexaSparseJacobiOptions;

/* Block Jacobi: M = the diagonal blocks of A, inverted (the last block is shorter when
 * n is not a multiple of blockSize). */
typedef struct vexaSparseBlockjacobiOptions {
    int blockSize; /* default 5, range > 0: unknowns per block; match the matrix's natural
                      block size (unknowns per node) where it has one */
} vexaSparseBlockjacobiOptions;

/* ILU(0): incomplete LU without fill; needs every diagonal entry stored (status 2) and
 * non-zero pivots. */
typedef struct vexaSparseIlu0Options {
    int reserved; /* not read */
} vexaSparseIlu0Options;

/* AINV: sparse approximate inverse M ~ A^-1 minimising ||A M - I||_F column by column
 * over a fixed pattern; for general A. Zero-based data only. */
typedef struct vexaSparseAinvOptions {
    int pattern;          /* default 0: the pattern of M is that of A^p with p = 2, 3, 4 for
                             pattern 1, 2, 3 and p = 1 (the pattern of A) for every other
                             value; each power costs much more time and memory */
    double dropTolerance; /* default 0 = keep all; > 0: entries of M smaller in magnitude are
                             dropped after generation, diagonal entries kept; any value
                             accepted (<= 0 drops nothing) */
} vexaSparseAinvOptions;

/* FAINV: factorised approximate inverse M = G^H G ~ A^-1 with G upper triangular; for
 * Hermitian (symmetric) positive definite A, e.g. with CG. Zero-based data only. */
typedef struct vexaSparseFainvOptions {
    int pattern;          /* default 0: the upper triangle of the pattern of A^p, p chosen as
                             for vexaSparseAinvOptions.pattern */
    double dropTolerance; /* default 0, as for vexaSparseAinvOptions.dropTolerance (entries of G) */
} vexaSparseFainvOptions;

/* Caller callbacks: op is 'N' (y = A x), 'T' (y = A^T x) or 'C' (y = A^H x); x and y
 * have n elements and do not overlap; userData is the pointer given with the
 * callback. A matrix-free operator applies A; a user preconditioner computes
 * y = M^-1 x (op 'N', or 'C' for BiCG's shadow recurrence). Callbacks run on the
 * handle's worker thread, during vexaSparseExecutePlan, and may call
 * vexaSparseInterrupt but no other function of the library with the same handle. */
typedef void (*vexaSparseSFunction)(char op, const float* x, float* y, void* userData);
typedef void (*vexaSparseDFunction)(char op, const double* x, double* y, void* userData);
typedef void (*vexaSparseCFunction)(char op, const vexaSparseComplexFloat* x, vexaSparseComplexFloat* y,
                                    void* userData);
typedef void (*vexaSparseZFunction)(char op, const vexaSparseComplexDouble* x, vexaSparseComplexDouble* y,
                                    void* userData);

/* A preconditioner of the caller's: one function per precision, all null by default;
 * only the one of the data's precision is used (null there: status 2 at execution). */
typedef struct vexaSparseUserDefinedOptions {
    vexaSparseSFunction singleFunction;        /* float data */
    vexaSparseDFunction doubleFunction;        /* double data */
    vexaSparseCFunction singleComplexFunction; /* vexaSparseComplexFloat data */
    vexaSparseZFunction doubleComplexFunction; /* vexaSparseComplexDouble data */
} vexaSparseUserDefinedOptions;

/* Monitors, called on the handle's worker thread after the residual test of every
 * iteration, iteration 0 (the initial residual) included, with the iteration number
 * and the relative residual the residual history records. A non-zero return stops
 * the solve with vexaSparseUserInterrupted (unless that iteration's test already ends
 * it); the execution then returns vexaSparseNonConvergence. A monitor, like a product
 * or preconditioner function, may call vexaSparseInterrupt on the same handle; any other
 * function of the library called on that handle from such a callback returns
 * vexaSparseArgumentError, as the handle is busy with the execution that made the call. */
typedef int (*vexaSparseMonitorFunction)(void* userData, int iteration, double relativeResidual);
/* Same, with the current iterate: x points to n values of the data's scalar type (float, double,
   vexaSparseComplexFloat or vexaSparseComplexDouble) in the caller's ordering, valid during the call only. */
typedef int (*vexaSparseIterateMonitorFunction)(void* userData, int iteration, double relativeResidual,
                                                const void* x);

/* Handles, versions, status text. A handle that is null, destroyed or was never
 * returned by vexaSparseCreate gives vexaSparseHandleNotInitialized and no text is
 * stored anywhere (there is no handle to keep it). A plan that is destroyed, was never
 * returned by vexaSparseCreatePlan or belongs to another handle gives
 * vexaSparsePlanError.
 * Handle and plan values are never issued twice in a process: a destroyed one keeps
 * getting these statuses even after new handles and plans are made.
 * Create: *handle receives a new handle with its own worker thread (status 10 for a
 *   null pointer). Destroy: stops the worker and frees the handle; plans made with it
 *   must be destroyed first. Called from another thread while a call (an execution)
 *   runs on the handle, it waits for that call and for the calls waiting behind it,
 *   which then return vexaSparseHandleNotInitialized; called from a callback of the
 *   handle's own execution, it returns vexaSparseArgumentError (the handle is busy).
 * GetVersion and GetCudaMinimumVersion: 5000. GetCudaRuntimeVersion: the version
 *   number of the CUDA runtime found (major * 1000 + minor * 10); without the GPU
 *   back end these two and PreinitializeCuda report the absence with a status and
 *   text. PreinitializeCuda: initialises the CUDA runtime now rather than at the
 *   first GPU plan.
 * GetLastStatusString: the text of the handle's last call, at most bufsize bytes,
 *   NUL-terminated (bufsize >= 1). */
VEXASPARSE_API vexaSparseStatus vexaSparseCreate(vexaSparseHandle* handle);
VEXASPARSE_API vexaSparseStatus vexaSparseDestroy(vexaSparseHandle handle);
VEXASPARSE_API vexaSparseStatus vexaSparseGetVersion(vexaSparseHandle handle, int* version);
VEXASPARSE_API vexaSparseStatus vexaSparseGetCudaMinimumVersion(vexaSparseHandle handle, int* version);
VEXASPARSE_API vexaSparseStatus vexaSparseGetCudaRuntimeVersion(vexaSparseHandle handle, int* version);
VEXASPARSE_API vexaSparseStatus vexaSparsePreinitializeCuda(vexaSparseHandle handle);
VEXASPARSE_API vexaSparseStatus vexaSparseGetLastStatusString(vexaSparseHandle handle, char* buf,
                                                              int bufsize);

/* Configuration and option defaults: each writes the defaults documented with the
 * record; a null record pointer is status 3 ("config != 0" or "opts != 0"). */
VEXASPARSE_API vexaSparseStatus vexaSparseConfigInit(vexaSparseHandle handle, vexaSparseConfig* config);
VEXASPARSE_API vexaSparseStatus vexaSparseHostOptionsInit(vexaSparseHandle handle,
                                                          vexaSparseHostOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaOptionsInit(vexaSparseHandle handle,
                                                          vexaSparseCudaOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceOptionsInit(vexaSparseHandle handle,
                                                                vexaSparseCudaDeviceOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseCooOptionsInit(vexaSparseHandle handle, vexaSparseCooOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseCsrOptionsInit(vexaSparseHandle handle, vexaSparseCsrOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseCscOptionsInit(vexaSparseHandle handle, vexaSparseCscOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseMatrixFreeOptionsInit(vexaSparseHandle handle,
                                                                vexaSparseMatrixFreeOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseCgOptionsInit(vexaSparseHandle handle, vexaSparseCgOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseBicgOptionsInit(vexaSparseHandle handle,
                                                          vexaSparseBicgOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseBicgstabOptionsInit(vexaSparseHandle handle,
                                                              vexaSparseBicgstabOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseBicgstablOptionsInit(vexaSparseHandle handle,
                                                               vexaSparseBicgstablOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseGmresOptionsInit(vexaSparseHandle handle,
                                                           vexaSparseGmresOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseMinresOptionsInit(vexaSparseHandle handle,
                                                            vexaSparseMinresOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseEmptyOptionsInit(vexaSparseHandle handle,
                                                           vexaSparseEmptyOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseJacobiOptionsInit(vexaSparseHandle handle,
                                                            vexaSparseJacobiOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseBlockjacobiOptionsInit(vexaSparseHandle handle,
                                                                 vexaSparseBlockjacobiOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseIlu0OptionsInit(vexaSparseHandle handle,
                                                          vexaSparseIlu0Options* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseAinvOptionsInit(vexaSparseHandle handle,
                                                          vexaSparseAinvOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseFainvOptionsInit(vexaSparseHandle handle,
                                                           vexaSparseFainvOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseUserDefinedOptionsInit(vexaSparseHandle handle,
                                                                 vexaSparseUserDefinedOptions* opts);

/* Plans and their components. A null options pointer means the defaults; options are
 * copied, so the caller's record can be reused at once. A new plan has the host
 * platform, no solver, no preconditioner and no data. Setting a component replaces
 * the previous one; setting data or the platform makes the next execution prepare the
 * data and generate the preconditioner again.
 * vexaSparseDestroyPlan takes no handle and stores no text: a null plan gives
 * vexaSparseUnspecifiedError, a destroyed or never-issued one vexaSparsePlanError.
 * Called from another thread while a call (an execution) runs on the plan's handle,
 * it waits for that call to end; called from a callback of an execution on the plan's
 * handle, it returns vexaSparseArgumentError and sets that handle's text (busy). */
VEXASPARSE_API vexaSparseStatus vexaSparseCreatePlan(vexaSparseHandle handle, vexaSparsePlan* plan);
VEXASPARSE_API vexaSparseStatus vexaSparseDestroyPlan(vexaSparsePlan plan);

VEXASPARSE_API vexaSparseStatus vexaSparseSetHostPlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                                          const vexaSparseHostOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCudaPlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                                          const vexaSparseCudaOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCudaDevicePlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                                                const vexaSparseCudaDeviceOptions* opts);

VEXASPARSE_API vexaSparseStatus vexaSparseSetNoSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseEmptyOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCgSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCgOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetBicgSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                                        const vexaSparseBicgOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetBicgstabSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                                            const vexaSparseBicgstabOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetBicgstablSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                                             const vexaSparseBicgstablOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetGmresSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                                         const vexaSparseGmresOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetMinresSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                                          const vexaSparseMinresOptions* opts);

VEXASPARSE_API vexaSparseStatus vexaSparseSetNoPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                              const vexaSparseEmptyOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetJacobiPreconditioner(vexaSparseHandle handle,
                                                                  vexaSparsePlan plan,
                                                                  const vexaSparseJacobiOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetBlockJacobiPreconditioner(
    vexaSparseHandle handle, vexaSparsePlan plan, const vexaSparseBlockjacobiOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetIlu0Preconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                                const vexaSparseIlu0Options* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetAinvPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                                const vexaSparseAinvOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetFainvPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                                 const vexaSparseFainvOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetUserDefinedPreconditioner(
    vexaSparseHandle handle, vexaSparsePlan plan, const vexaSparseUserDefinedOptions* opts, void* userData);

/* Data: the caller's arrays are recorded, not copied, and must outlive the plan's executions.
 * n: the order of the square matrix (>= 0); nnz: the stored entries (>= 0). CSR: a (nnz
 * values), rowPtr (n + 1), colInd (nnz); CSC: a, rowInd (nnz), colPtr (n + 1); COO: a,
 * rowInd, colInd (nnz each, in any order). x (n) receives
 * the solution and holds the start vector when config.useInitialGuess is set; b (n) is the
 * right-hand side. Index arrays and values are checked once before the first execution
 * (status 4 naming the fault; a value that is infinite or NaN by its row and column, counted
 * from the index base). b, and x when it is the initial guess, are checked at every
 * execution that has a method (status 3 naming the array and the index of its first
 * infinite or NaN element, x left as it was): the first residual's norm shows such an
 * element, so finite data cost no extra pass. Matrix-free: ax(op, x, y, userData) computes y = op(A) x; the
 * preconditioners that need the matrix entries (all but none and user-defined) fail at
 * execution with status 6. */
VEXASPARSE_API vexaSparseStatus vexaSparseSetScsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCsrOptions* opts, int n, int nnz,
                                                      const float* a, const int* rowPtr, const int* colInd,
                                                      float* x, const float* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetDcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCsrOptions* opts, int n, int nnz,
                                                      const double* a, const int* rowPtr, const int* colInd,
                                                      double* x, const double* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCsrOptions* opts, int n, int nnz,
                                                      const vexaSparseComplexFloat* a, const int* rowPtr,
                                                      const int* colInd, vexaSparseComplexFloat* x,
                                                      const vexaSparseComplexFloat* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetZcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCsrOptions* opts, int n, int nnz,
                                                      const vexaSparseComplexDouble* a, const int* rowPtr,
                                                      const int* colInd, vexaSparseComplexDouble* x,
                                                      const vexaSparseComplexDouble* b);

VEXASPARSE_API vexaSparseStatus vexaSparseSetScscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCscOptions* opts, int n, int nnz,
                                                      const float* a, const int* rowInd, const int* colPtr,
                                                      float* x, const float* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetDcscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCscOptions* opts, int n, int nnz,
                                                      const double* a, const int* rowInd, const int* colPtr,
                                                      double* x, const double* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCcscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCscOptions* opts, int n, int nnz,
                                                      const vexaSparseComplexFloat* a, const int* rowInd,
                                                      const int* colPtr, vexaSparseComplexFloat* x,
                                                      const vexaSparseComplexFloat* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetZcscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCscOptions* opts, int n, int nnz,
                                                      const vexaSparseComplexDouble* a, const int* rowInd,
                                                      const int* colPtr, vexaSparseComplexDouble* x,
                                                      const vexaSparseComplexDouble* b);

VEXASPARSE_API vexaSparseStatus vexaSparseSetScooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCooOptions* opts, int n, int nnz,
                                                      const float* a, const int* rowInd, const int* colInd,
                                                      float* x, const float* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetDcooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCooOptions* opts, int n, int nnz,
                                                      const double* a, const int* rowInd, const int* colInd,
                                                      double* x, const double* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCcooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCooOptions* opts, int n, int nnz,
                                                      const vexaSparseComplexFloat* a, const int* rowInd,
                                                      const int* colInd, vexaSparseComplexFloat* x,
                                                      const vexaSparseComplexFloat* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetZcooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseCooOptions* opts, int n, int nnz,
                                                      const vexaSparseComplexDouble* a, const int* rowInd,
                                                      const int* colInd, vexaSparseComplexDouble* x,
                                                      const vexaSparseComplexDouble* b);

VEXASPARSE_API vexaSparseStatus vexaSparseSetSmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                             const vexaSparseMatrixFreeOptions* opts, int n,
                                                             vexaSparseSFunction ax, void* userData, float* x,
                                                             const float* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetDmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                             const vexaSparseMatrixFreeOptions* opts, int n,
                                                             vexaSparseDFunction ax, void* userData,
                                                             double* x, const double* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                             const vexaSparseMatrixFreeOptions* opts, int n,
                                                             vexaSparseCFunction ax, void* userData,
                                                             vexaSparseComplexFloat* x,
                                                             const vexaSparseComplexFloat* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetZmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                             const vexaSparseMatrixFreeOptions* opts, int n,
                                                             vexaSparseZFunction ax, void* userData,
                                                             vexaSparseComplexDouble* x,
                                                             const vexaSparseComplexDouble* b);

/* Execution. A null config means the defaults. Returns 0 when the solve converged (flag 0
 * or 1), when the plan has no solver (flag 8) or no data (result untouched); 1 when it
 * stopped otherwise (result complete, x holds the last or best iterate); another status
 * when it failed (result zeroed but for config). The last status text is a one-sentence
 * summary, e.g. "cg with jacobi converged at iteration 42 to a relative residual of 8.1e-07". */
VEXASPARSE_API vexaSparseStatus vexaSparseExecutePlan(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseConfig* config,
                                                      vexaSparseResult* result);

/* Asks the running execution on handle, or the next one if none runs, to stop at its
 * next exit test with vexaSparseUserInterrupted; the request is consumed by the solve
 * that sees it. A request made while an execution runs belongs to that execution: it
 * is cleared when the execution ends, however it ends, and never stops the next one.
 * Callable from any thread while an execution runs and from a signal handler: it only stores an atomic flag,
 * without a lock, an allocation or a wait for the handle's worker. For the same reason it leaves the handle's
 * last status text unchanged. Returns vexaSparseHandleNotInitialized for a null, destroyed or never issued
 * handle. */
VEXASPARSE_API vexaSparseStatus vexaSparseInterrupt(vexaSparseHandle handle);

/* Sets the plan's monitor (see vexaSparseMonitorFunction); null removes it. The plan keeps
 * it across changes of its other components. */
VEXASPARSE_API vexaSparseStatus vexaSparseSetMonitor(vexaSparseHandle handle, vexaSparsePlan plan,
                                                     vexaSparseMonitorFunction callback, void* userData);

/* Sets the plan's iterate monitor; null removes it. x is a host copy of the method's current
 * iterate in the caller's ordering (un-permuted when the platform reorders; copied from the
 * device on the CUDA platforms, which costs one transfer per iteration and happens only while
 * this monitor is set). For GMRES it is the iterate at the end of each restart cycle, the
 * unit GMRES counts as an iteration. Both monitors may be set; each is called at every
 * iteration, and a non-zero return of either stops the solve. The last x shown is the x
 * the execution returns, unless useBestAnswer makes it return an earlier, better one. */
VEXASPARSE_API vexaSparseStatus vexaSparseSetIterateMonitor(vexaSparseHandle handle, vexaSparsePlan plan,
                                                            vexaSparseIterateMonitorFunction callback,
                                                            void* userData);

/* Texts: at most bufsize bytes are written and buf[bufsize - 1] is always NUL; a longer
 * text is cut. GetConfigString: six lines; GetResultString: twelve lines (component
 * names, flag, iterations, residuals, times); the plan texts: the component names. */
VEXASPARSE_API vexaSparseStatus vexaSparseGetConfigString(vexaSparseHandle handle,
                                                          const vexaSparseConfig* config, char* buf,
                                                          int bufsize);
VEXASPARSE_API vexaSparseStatus vexaSparseGetResultString(vexaSparseHandle handle,
                                                          const vexaSparseResult* result, char* buf,
                                                          int bufsize);
VEXASPARSE_API vexaSparseStatus vexaSparseGetPlanString(vexaSparseHandle handle, vexaSparsePlan plan,
                                                        char* buf, int bufsize);
VEXASPARSE_API vexaSparseStatus vexaSparseGetPlatformString(vexaSparseHandle handle, vexaSparsePlan plan,
                                                            char* buf, int bufsize);
VEXASPARSE_API vexaSparseStatus vexaSparseGetPlanSolverString(vexaSparseHandle handle, vexaSparsePlan plan,
                                                              char* buf, int bufsize);
VEXASPARSE_API vexaSparseStatus vexaSparseGetPlanPreconditionerString(vexaSparseHandle handle,
                                                                      vexaSparsePlan plan, char* buf,
                                                                      int bufsize);
VEXASPARSE_API vexaSparseStatus vexaSparseGetDataFormatString(vexaSparseHandle handle, vexaSparsePlan plan,
                                                              char* buf, int bufsize);

/* Conversions to CSR (no handle; the status is returned directly, no text is stored).
 * COO: entries are sorted by row, then column; duplicates stay separate entries.
 * CSC: the transposition of the column-compressed arrays; the column pointer must run from the
 * index base to nnz + base (status 3 otherwise: the outputs hold nnz entries). The Cuda functions
 * take device pointers. */
VEXASPARSE_API vexaSparseStatus vexaSparseHostScoo2csr(int n, int nnz, const int* cooColInd,
                                                       const int* cooRowInd, const float* cooValues,
                                                       int* csrColInd, int* csrRowPtr, float* csrValues,
                                                       int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseHostDcoo2csr(int n, int nnz, const int* cooColInd,
                                                       const int* cooRowInd, const double* cooValues,
                                                       int* csrColInd, int* csrRowPtr, double* csrValues,
                                                       int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseHostCcoo2csr(
    int n, int nnz, const int* cooColInd, const int* cooRowInd, const vexaSparseComplexFloat* cooValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseHostZcoo2csr(
    int n, int nnz, const int* cooColInd, const int* cooRowInd, const vexaSparseComplexDouble* cooValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseHostScsc2csr(int n, int nnz, const int* cscColPtr,
                                                       const int* cscRowInd, const float* cscValues,
                                                       int* csrColInd, int* csrRowPtr, float* csrValues,
                                                       int cscBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseHostDcsc2csr(int n, int nnz, const int* cscColPtr,
                                                       const int* cscRowInd, const double* cscValues,
                                                       int* csrColInd, int* csrRowPtr, double* csrValues,
                                                       int cscBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseHostCcsc2csr(
    int n, int nnz, const int* cscColPtr, const int* cscRowInd, const vexaSparseComplexFloat* cscValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cscBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseHostZcsc2csr(
    int n, int nnz, const int* cscColPtr, const int* cscRowInd, const vexaSparseComplexDouble* cscValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cscBase, int csrBase);

VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceScoo2csr(int n, int nnz, const int* cooColInd,
                                                             const int* cooRowInd, const float* cooValues,
                                                             int* csrColInd, int* csrRowPtr, float* csrValues,
                                                             int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceDcoo2csr(int n, int nnz, const int* cooColInd,
                                                             const int* cooRowInd, const double* cooValues,
                                                             int* csrColInd, int* csrRowPtr,
                                                             double* csrValues, int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceCcoo2csr(
    int n, int nnz, const int* cooColInd, const int* cooRowInd, const vexaSparseComplexFloat* cooValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceZcoo2csr(
    int n, int nnz, const int* cooColInd, const int* cooRowInd, const vexaSparseComplexDouble* cooValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cooBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceScsc2csr(int n, int nnz, const int* cscColPtr,
                                                             const int* cscRowInd, const float* cscValues,
                                                             int* csrColInd, int* csrRowPtr, float* csrValues,
                                                             int cscBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceDcsc2csr(int n, int nnz, const int* cscColPtr,
                                                             const int* cscRowInd, const double* cscValues,
                                                             int* csrColInd, int* csrRowPtr,
                                                             double* csrValues, int cscBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceCcsc2csr(
    int n, int nnz, const int* cscColPtr, const int* cscRowInd, const vexaSparseComplexFloat* cscValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cscBase, int csrBase);
VEXASPARSE_API vexaSparseStatus vexaSparseCudaDeviceZcsc2csr(
    int n, int nnz, const int* cscColPtr, const int* cscRowInd, const vexaSparseComplexDouble* cscValues,
    int* csrColInd, int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cscBase, int csrBase);

/* AMG: algebraic multigrid, one cycle per application. Set-up on the host at generation.
 * By default smoothed aggregation (Vanek, Mandel, Brezina): strength of connection,
 * aggregates grown from a distance-2 maximal independent set, a tentative prolongator
 * fitting the near-null-space vectors per aggregate (QR), its smoothing by damped Jacobi.
 * With coarsening 1 classical coarsening (Ruge, Stueben): a split into coarse and fine
 * points along the strong negative couplings, and an interpolation of each fine point from
 * its strong coarse neighbours; fewer iterations on scalar elliptic problems (2D ones
 * especially), at a higher operator complexity. Either way Galerkin coarse operators
 * P^H A P, until coarseSize unknowns, where a dense LU (pseudo-inverse when singular)
 * solves. On the CUDA platforms the levels are moved to the device and the cycle runs there.
 * Hermitian (symmetric) with the default smoothers for Hermitian A, so CG may use it; BiCG's
 * transposed applications run the adjoint cycle. Matrix-free data: status 6. A row without
 * a non-zero diagonal entry on a level that is smoothed: status 2, the text names the row. */
typedef struct vexaSparseAmgOptions {
    int cycle;                 /* default 0: V-cycle; 1: W-cycle */
    int smoother;              /* default 0: Chebyshev (polynomial in D^-1 A, bounds estimated);
                                  1: damped Jacobi; 2: symmetric multicolour Gauss-Seidel;
                                  3: hybrid Gauss-Seidel, forward sweeps before the coarse
                                  correction and backward ones after it, sequential within
                                  each thread's block of rows and Jacobi between the blocks
                                  (so it depends on the thread count). Host and MPI platforms
                                  (status 6 on the CUDA ones) */
    int sweeps;                /* default 1, range 1..100: smoother applications before and after
                                  each coarse correction */
    int chebyshevDegree;       /* default 2, range 1..16: degree of the Chebyshev smoother */
    double jacobiWeight;       /* default 0: 4 / (3 rho), rho the estimated spectral radius of
                                  D^-1 A; range [0, 2): a positive weight is used as given */
    int aggregation;           /* default 0: smoothed aggregation; 1: plain aggregation (the
                                  tentative prolongator, often better for nonsymmetric A) */
    double strengthThreshold;  /* default 0.08, range [0, 1]: i and j are strongly coupled when
                                  |a_ij|^2 >= threshold^2 |a_ii a_jj| on the finest level, the
                                  threshold halving from level to level; aggregates follow the
                                  strong couplings (0: every coupling) */
    int coarseSize;            /* default 500, range 1..4000: a level this small is the coarsest
                                  and solved by a dense factorisation */
    int maxLevels;             /* default 25, range >= 1: levels at most, the finest included */
    int nullSpaceSize;         /* default 0: the constant vector is the near-null space;
                                  range 0..32: the number k of vectors in nullSpace */
    const void* nullSpace;     /* default null; with nullSpaceSize k > 0: k vectors of n scalars
                                  of the data's precision, one after the other, in the caller's
                                  order (e.g. rigid-body modes). Read when the preconditioner is
                                  generated (the next execution), so it must stay valid until then */
    int mixedPrecision;        /* default 0: the hierarchy in the data's precision; 1: for double
                                  (complex double) data, the hierarchy is set up in double and
                                  kept in single precision, so that each cycle moves about half
                                  the bytes, while the Krylov method stays in double. Host
                                  platform only (status 6 on the others); no effect on single-
                                  precision data. An entry out of single range: status 2 */
    int coarsening;            /* default 0: aggregation (as the field aggregation says);
                                  1: classical coarsening and interpolation. With 1, aggregation,
                                  strengthThreshold and the near-null-space vectors are not used
                                  (nullSpaceSize must be 0): the interpolation reproduces the
                                  constant vector wherever A's rows sum to zero */
    double classicalThreshold; /* default 0.25, range [0, 1): with coarsening 1, j strongly
                                  influences i when -a_ij >= threshold max_k (-a_ik) over k != i
                                  (the signs taken against a_ii's; for complex data |a_ij| >=
                                  threshold max_k |a_ik|) */
} vexaSparseAmgOptions;

VEXASPARSE_API vexaSparseStatus vexaSparseAmgOptionsInit(vexaSparseHandle handle, vexaSparseAmgOptions* opts);
VEXASPARSE_API vexaSparseStatus vexaSparseSetAmgPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                               const vexaSparseAmgOptions* opts);

/* The text the plan's preconditioner gives about itself once generated (at most bufsize
 * bytes, as for the plan texts): for AMG its hierarchy, one line per level (unknowns,
 * non-zeros) and the operator and grid complexity, memory and set-up time; empty for the
 * other preconditioners and before the first execution. */
VEXASPARSE_API vexaSparseStatus vexaSparseGetPreconditionerReportString(vexaSparseHandle handle,
                                                                        vexaSparsePlan plan, char* buf,
                                                                        int bufsize);

/* The MPI platform: one plan per rank (each on its own handle) solves one system whose
 * rows are spread over the ranks of a communicator. Every rank calls the same functions
 * in the same order with the same options (they are collective where they communicate),
 * gives its own contiguous block of rows with vexaSparseSet?distributedcsrData, and gets
 * its own part of x back. Scalars such as the residual norms are the same on every rank,
 * so every rank ends at the same iteration with the same flag, status and text; a
 * failure found on one rank during an execution (malformed data, out of memory, a
 * preconditioner that cannot be generated) is reported by every rank with that rank's
 * status and text. The library calls MPI from the handle's worker thread: MPI must be
 * initialised with MPI_Init_thread at MPI_THREAD_SERIALIZED or higher, and the caller
 * makes no MPI call on that communicator while an execution runs.
 * Preconditioners act on each rank's diagonal block (its rows and the same columns): the
 * preconditioner is the block Jacobi combination across ranks of Jacobi, block Jacobi,
 * ILU(0), AINV, FAINV or multigrid on those blocks, so it changes with the number of ranks (with one
 * rank it is the host platform's). A user preconditioner is called on each rank with that
 * rank's parts of x and y. A residual monitor is called on every rank that sets one;
 * an iterate monitor receives the rank's own rows of x. An interrupt request on any rank's
 * handle (rank 0's, typically) or a non-zero return of any rank's monitor stops every rank
 * at the same iteration. A library built without MPI reports vexaSparseFeatureNotImplemented
 * from these functions after checking their arguments. */
typedef struct vexaSparseMpiOptions {
    int communicator;   /* the communicator as its Fortran handle, MPI_Comm_c2f(comm); default
                           MPI_COMM_WORLD's (0 in a build without MPI). The platform works on a
                           duplicate of it, made when the platform is set (collective) */
    int threadsPerRank; /* default 0: the kernels use OpenMP's own thread count (OMP_NUM_THREADS);
                           > 0: each rank's kernels use that many threads during executions */
} vexaSparseMpiOptions;

VEXASPARSE_API vexaSparseStatus vexaSparseMpiOptionsInit(vexaSparseHandle handle, vexaSparseMpiOptions* opts);

/* Selects the MPI platform (collective over the communicator). Status 3 when MPI is not
 * initialised or was initialised below MPI_THREAD_SERIALIZED, for a communicator handle
 * that names no communicator, or threadsPerRank < 0. The platform takes only distributed
 * data (status 6 at execution for any other data format). */
VEXASPARSE_API vexaSparseStatus vexaSparseSetMpiPlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                                         const vexaSparseMpiOptions* opts);

/* Distributed CSR data: this rank's rows firstRow .. firstRow + localRows - 1 of the n x n
 * matrix, n being the sum of localRows over the ranks. rowPtr has localRows + 1 entries,
 * rowPtr[0] being the index base; colInd holds global column indices; a, colInd have
 * localNnz entries; x and b hold this rank's localRows elements (x receives its part of the
 * solution). opts.indexing applies to rowPtr and colInd. A rank may own no rows
 * (localRows 0, and then localNnz 0; its pointers may be null). The arguments are checked
 * here, on this rank only (status 3); the rest is checked collectively when an execution
 * prepares the data (status 4 on every rank): the blocks of ranks 0, 1, ... must tile
 * 0 .. n - 1 in rank order, and each rank's row pointers and column indices must be valid.
 * Needs the MPI platform. */
VEXASPARSE_API vexaSparseStatus vexaSparseSetSdistributedcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                                 const vexaSparseCsrOptions* opts,
                                                                 int firstRow, int localRows, int localNnz,
                                                                 const float* a, const int* rowPtr,
                                                                 const int* colInd, float* x, const float* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetDdistributedcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                                 const vexaSparseCsrOptions* opts,
                                                                 int firstRow, int localRows, int localNnz,
                                                                 const double* a, const int* rowPtr,
                                                                 const int* colInd, double* x,
                                                                 const double* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetCdistributedcsrData(
    vexaSparseHandle handle, vexaSparsePlan plan, const vexaSparseCsrOptions* opts, int firstRow,
    int localRows, int localNnz, const vexaSparseComplexFloat* a, const int* rowPtr, const int* colInd,
    vexaSparseComplexFloat* x, const vexaSparseComplexFloat* b);
VEXASPARSE_API vexaSparseStatus vexaSparseSetZdistributedcsrData(
    vexaSparseHandle handle, vexaSparsePlan plan, const vexaSparseCsrOptions* opts, int firstRow,
    int localRows, int localNnz, const vexaSparseComplexDouble* a, const int* rowPtr, const int* colInd,
    vexaSparseComplexDouble* x, const vexaSparseComplexDouble* b);

#ifdef __cplusplus
}
#endif

#endif /* VEXASPARSE_H */
