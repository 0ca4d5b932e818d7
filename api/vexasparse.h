/*
 * VexaSparse: preconditioned Krylov solvers for sparse linear systems A x = b.
 *
 * The public C interface. Every function returns a vexaSparseStatus. Handle-based
 * calls run on the handle's worker thread and leave a text describing their
 * outcome, read back with vexaSparseGetLastStatusString. Letters S, D, C, Z in a
 * name select float, double, vexaSparseComplexFloat, vexaSparseComplexDouble.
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

/* Opaque handles: a library handle and a plan. */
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

typedef enum vexaSparseStatus {
    vexaSparseNoError = 0,
    vexaSparseNonConvergence = 1,
    vexaSparsePreconditionerError = 2,
    vexaSparseArgumentError = 3,
    vexaSparseDataFormatError = 4,
    vexaSparseInsufficientMemory = 5,
    vexaSparseFeatureNotImplemented = 6,
    vexaSparseRuntimeError = 7,
    vexaSparseAlignmentError = 8,
    vexaSparseInternalError = 9,
    vexaSparseHandleNotInitialized = 10,
    vexaSparsePlanError = 11,
    vexaSparseUnspecifiedError = 12
} vexaSparseStatus;

/* Why an iteration stopped. */
typedef enum vexaSparseFlag {
    vexaSparseRelativeConvergence = 0,
    vexaSparseAbsoluteConvergence = 1,
    vexaSparseDivergence = 2,
    vexaSparseMaxIterationsReached = 3,
    vexaSparseMaxRuntimeExceeded = 4,
    vexaSparseStagnation = 5,
    vexaSparseBreakdown = 6,
    vexaSparseUserInterrupted = 7,
    vexaSparseNoSolverSelected = 8,
    vexaSparseUnknownIterationError = 9
} vexaSparseFlag;

typedef enum vexaSparseReordering {
    vexaSparseNoReordering = 0,
    vexaSparseAmdReordering = 1,
    vexaSparseSymamdReordering = 2
} vexaSparseReordering;

/* How one execution runs. */
typedef struct vexaSparseConfig {
    double relativeTolerance;   /* default 1e-6 */
    double absoluteTolerance;   /* default 1e-50 */
    double divergenceTolerance; /* default 1e5 */
    int maxIterations;          /* default 10000 */
    double maxRuntime;          /* seconds, 0 = no limit */
    double* residualVector;     /* maxIterations + 1 relative residuals, or null */
    int useInitialGuess;        /* non-zero: x holds the start vector */
    int useBestAnswer;          /* non-zero: return the best iterate seen */
    int useStagnationCheck;     /* default 1 */
} vexaSparseConfig;

/* What one execution reports. */
typedef struct vexaSparseResult {
    vexaSparseConfig config;
    vexaSparseFlag flag;
    int iterations;
    double initialResidual;
    double relativeResidual;
    double absoluteResidual;
    double* residualVector;
    double solverTime;
    double preconditionerTime;
    double overheadTime;
    double totalTime;
    unsigned int extendedInfoId;
} vexaSparseResult;

/* Platform options. */
typedef struct vexaSparseHostOptions {
    int reordering; /* vexaSparseReordering */
    int debug;
} vexaSparseHostOptions;

typedef struct vexaSparseCudaOptions {
    int reordering; /* vexaSparseReordering */
    int deviceId;
    int useHybridFormat;
    int debug;
} vexaSparseCudaOptions;

typedef struct vexaSparseCudaDeviceOptions {
    int deviceId;
    int useHybridFormat;
    int debug;
} vexaSparseCudaDeviceOptions;

/* Data format options: indexing 0 = zero-based, 1 = one-based. */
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
    int reserved;
} vexaSparseMatrixFreeOptions;

/* Solver options. */
typedef struct vexaSparseCgOptions {
    int reserved;
} vexaSparseCgOptions;

typedef struct vexaSparseBicgOptions {
    int explicitTranspose;
} vexaSparseBicgOptions;

typedef struct vexaSparseBicgstabOptions {
    int reserved;
} vexaSparseBicgstabOptions;

typedef struct vexaSparseBicgstablOptions {
    int l; /* default 2 */
} vexaSparseBicgstablOptions;

typedef struct vexaSparseGmresOptions {
    int restart; /* default 20 */
} vexaSparseGmresOptions;

typedef struct vexaSparseMinresOptions {
    int reserved;
} vexaSparseMinresOptions;

/* Preconditioner options. */
typedef struct vexaSparseEmptyOptions {
    int reserved;
} vexaSparseEmptyOptions;

typedef struct vexaSparseJacobiOptions {
    int reserved;
} vexaSparseJacobiOptions;

typedef struct vexaSparseBlockjacobiOptions {
    int blockSize; /* default 5 */
} vexaSparseBlockjacobiOptions;

typedef struct vexaSparseIlu0Options {
    int reserved;
} vexaSparseIlu0Options;

typedef struct vexaSparseAinvOptions {
    int pattern;
    double dropTolerance;
} vexaSparseAinvOptions;

typedef struct vexaSparseFainvOptions {
    int pattern;
    double dropTolerance;
} vexaSparseFainvOptions;

/* Caller callbacks: op is 'N' (y = A x), 'T' (y = A^T x) or 'C' (y = A^H x). */
typedef void (*vexaSparseSFunction)(char op, const float* x, float* y, void* userData);
typedef void (*vexaSparseDFunction)(char op, const double* x, double* y, void* userData);
typedef void (*vexaSparseCFunction)(char op, const vexaSparseComplexFloat* x, vexaSparseComplexFloat* y,
                                    void* userData);
typedef void (*vexaSparseZFunction)(char op, const vexaSparseComplexDouble* x, vexaSparseComplexDouble* y,
                                    void* userData);

typedef struct vexaSparseUserDefinedOptions {
    vexaSparseSFunction singleFunction;
    vexaSparseDFunction doubleFunction;
    vexaSparseCFunction singleComplexFunction;
    vexaSparseZFunction doubleComplexFunction;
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
 * vexaSparsePlanError. */
VEXASPARSE_API vexaSparseStatus vexaSparseCreate(vexaSparseHandle* handle);
VEXASPARSE_API vexaSparseStatus vexaSparseDestroy(vexaSparseHandle handle);
VEXASPARSE_API vexaSparseStatus vexaSparseGetVersion(vexaSparseHandle handle, int* version);
VEXASPARSE_API vexaSparseStatus vexaSparseGetCudaMinimumVersion(vexaSparseHandle handle, int* version);
VEXASPARSE_API vexaSparseStatus vexaSparseGetCudaRuntimeVersion(vexaSparseHandle handle, int* version);
VEXASPARSE_API vexaSparseStatus vexaSparsePreinitializeCuda(vexaSparseHandle handle);
VEXASPARSE_API vexaSparseStatus vexaSparseGetLastStatusString(vexaSparseHandle handle, char* buf,
                                                              int bufsize);

/* Configuration and option defaults. */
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

/* Plans and their components. A null options pointer means the defaults.
 * vexaSparseDestroyPlan takes no handle and stores no text: a null plan gives
 * vexaSparseUnspecifiedError, a destroyed or never-issued one vexaSparsePlanError. */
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

/* Data: the caller's arrays are recorded, not copied, and must outlive the plan's executions. */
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

/* Execution. A null config means the defaults. */
VEXASPARSE_API vexaSparseStatus vexaSparseExecutePlan(vexaSparseHandle handle, vexaSparsePlan plan,
                                                      const vexaSparseConfig* config,
                                                      vexaSparseResult* result);

/* Asks the running execution on handle, or the next one if none runs, to stop at its
 * next exit test with vexaSparseUserInterrupted; the request is consumed by the solve
 * that sees it. Callable from any thread while an execution runs and from a signal
 * handler: it only stores an atomic flag, without a lock, an allocation or a wait for
 * the handle's worker. For the same reason it leaves the handle's last status text
 * unchanged. Returns vexaSparseHandleNotInitialized for a null, destroyed or never
 * issued handle. */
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

/* Texts: at most bufsize bytes are written and buf[bufsize - 1] is always NUL. */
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
 * CSC: the transposition of the column-compressed arrays. The Cuda functions take device pointers. */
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

#ifdef __cplusplus
}
#endif

#endif /* VEXASPARSE_H */
