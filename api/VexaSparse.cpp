// The exported interface: every function is a thin shell that hands its
// implementation to SafeInterface, which runs it on the handle's worker thread
// and turns the outcome into a status and the handle's last status text.
#include "vexasparse.h"

#include "api/Context.h"
#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/HandleTable.h"
#include "api/PlanManager.h"
#include "api/SafeInterface.h"
#include "api/SolverInterface.h"
#include "api/Texts.h"
#include "convert/CudaConvert.h"
#include "convert/HostCooConvert.h"
#include "convert/HostCscConvert.h"
#include "platform/CudaSelect.h"
#include "platform/HostPlatform.h"
#include "platform/MpiSelect.h"
#include "preconditioners/Ainv.h"
#include "preconditioners/Amg.h"
#include "preconditioners/BlockJacobi.h"
#include "preconditioners/FactorizedAinv.h"
#include "preconditioners/Ilu0.h"
#include "preconditioners/Jacobi.h"
#include "preconditioners/NoPreconditioner.h"
#include "solvers/Bicg.h"
#include "solvers/Bicgstab.h"
#include "solvers/Bicgstabl.h"
#include "solvers/Cg.h"
#include "solvers/Gmres.h"
#include "solvers/Minres.h"
#include "solvers/NoSolver.h"

#include <memory>

using namespace Iterative;

namespace {

using CF = vexa::Complex<float>;
using CD = vexa::Complex<double>;

// The exported complex types have the layout of vexa::Complex.
static_assert(sizeof(vexaSparseComplexFloat) == sizeof(CF) && alignof(vexaSparseComplexFloat) == alignof(CF));
// Equal size means equal stride, so element i of a caller's complex array sits at the same byte
// offset when viewed as vexa::Complex. Equal alignment keeps that view aligned. The in and out
// casts below rely on both assertions.
static_assert(sizeof(vexaSparseComplexDouble) == sizeof(CD) &&
              alignof(vexaSparseComplexDouble) == alignof(CD));

// Views a caller's read-only array as the library's element type through void*. For float and
// double the type is unchanged; for complex the layout assertions above carry the view. A null
// pointer is passed on as null.
template <typename T> const T* in(const void* p) {
    return static_cast<const T*>(p);
}
// The writable counterpart of in, used for the solution x and for conversion outputs.
template <typename T> T* out(void* p) {
    return static_cast<T*>(p);
}

// The only value vexaSparseGetVersion reports, whatever the handle's state.
const int libraryVersion = 5000;

// Shared body of the options-init functions. The record type selects the SetDefault overload, so a
// new options record needs its own overload. It runs as a handle job, so even filling defaults
// needs a live handle and waits for the handle's API mutex.
template <typename Record> vexaSparseStatus initRecord(vexaSparseHandle handle, Record* record) {
    return SafeInterface(handle, [record](Context&) {
        // Every record type reports a null pointer with the same text, "opts != 0".
        // vexaSparseConfigInit has its own check and text.
        if (record == nullptr) ArgumentException::raise("opts != 0");
        SetDefault(*record);
    });
}

// Called inside a job, so a null pointer comes back as a status and the handle's last status text
// rather than a crash.
void storeVersion(int* version) {
    if (version == nullptr) ArgumentException::raise("version != 0");
    *version = libraryVersion;
}

// The lambda copies d, which holds the caller's sizes and pointers, and opts. The format is built
// inside the job before setData is called. Anything its constructor throws, allocation failure
// included, becomes a status, and it is reported ahead of a bad plan handle.
template <typename T>
vexaSparseStatus csrData(vexaSparseHandle handle, vexaSparsePlan plan, const vexaSparseCsrOptions* opts,
                         const CsrData<T>& d) {
    return SafeInterface(handle,
                         [=](Context& c) { setData(c, plan, std::make_shared<CsrDataFormat<T>>(opts, d)); });
}
// Same pattern as csrData for column-compressed input.
template <typename T>
vexaSparseStatus cscData(vexaSparseHandle handle, vexaSparsePlan plan, const vexaSparseCscOptions* opts,
                         const CscData<T>& d) {
    return SafeInterface(handle,
                         [=](Context& c) { setData(c, plan, std::make_shared<CscDataFormat<T>>(opts, d)); });
}
// Same pattern for coordinate input.
template <typename T>
vexaSparseStatus cooData(vexaSparseHandle handle, vexaSparsePlan plan, const vexaSparseCooOptions* opts,
                         const CooData<T>& d) {
    return SafeInterface(handle,
                         [=](Context& c) { setData(c, plan, std::make_shared<CooDataFormat<T>>(opts, d)); });
}
template <typename T>
vexaSparseStatus distributedCsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                    const vexaSparseCsrOptions* opts, const DistributedCsrData<T>& d) {
    // Unlike the other data setters, the order here is: resolve the plan, build the format, call
    // requireMpi, and only then attach the data. The first of these to raise decides the status
    // the caller sees.
    return SafeInterface(handle, [=](Context& c) {
        getPlan(c, plan);
        auto format = std::make_shared<DistributedCsrDataFormat<T>>(opts, d);
        // Reached only after the format was built, so a problem in the distributed arrays is
        // reported ahead of whatever requireMpi rejects.
        requireMpi();
        setData(c, plan, format);
    });
}
// F is the callback pointer type of each precision, deduced from the exported function. It goes to
// the format's constructor unchanged together with userData.
template <typename T, typename F>
vexaSparseStatus matrixFreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                const vexaSparseMatrixFreeOptions* opts, int n, F ax, void* userData, T* x,
                                const T* b) {
    return SafeInterface(handle, [=](Context& c) {
        // x and b arrive as typed pointers; for complex T they are the in and out views of the
        // caller's arrays.
        setData(c, plan, std::make_shared<MatrixFreeDataFormat<T>>(opts, n, ax, userData, x, b));
    });
}

// Shared by the plan text getters, which differ only in the PlanText value. buf and bufsize are
// captured by value, and the text is written into the caller's buffer inside the job.
vexaSparseStatus planText(vexaSparseHandle handle, vexaSparsePlan plan, PlanText which, char* buf,
                          int bufsize) {
    return SafeInterface(handle, [=](Context& c) { getPlanString(c, plan, which, buf, bufsize); });
}

} // namespace

extern "C" {

// Runs on the calling thread because no handle exists yet, so no handle text can record a failure
// here.
vexaSparseStatus vexaSparseCreate(vexaSparseHandle* handle) {
    return SafeInterface([handle] {
        // Raised as a HandleException, not an ArgumentException. It is checked before
        // createContext, so a null output pointer allocates nothing.
        if (handle == nullptr) HandleException::raise("null handle");
        // Owned here until it is handed out: a failure to store the text must not leak it.
        std::unique_ptr<Context> context(createContext());
        // Stored before release, so the handle's first status text is this sentence.
        context->setLastStatusString("successfully created library handle");
        *handle = context.release()->handle();
    });
}

// Also runs on the calling thread, not on the handle's worker. destroyed starts true, so when the
// job itself fails the status SafeInterface produced is returned unchanged.
vexaSparseStatus vexaSparseDestroy(vexaSparseHandle handle) {
    bool destroyed = true;
    // Only a job that succeeded but was refused turns into vexaSparseArgumentError.
    const vexaSparseStatus status =
        SafeInterface([handle, &destroyed] { destroyed = destroyContext(handle); });
    // Refused from a callback of the handle's own execution: busy.
    return status == vexaSparseNoError && !destroyed ? vexaSparseArgumentError : status;
}

// Even this constant query is a handle job: it needs a live handle and waits for any call holding
// the handle's mutex.
vexaSparseStatus vexaSparseGetVersion(vexaSparseHandle handle, int* version) {
    return SafeInterface(handle, [version](Context&) { storeVersion(version); });
}

// The CUDA version queries delegate to the CUDA selection code and take a handle like every other
// job.
vexaSparseStatus vexaSparseGetCudaMinimumVersion(vexaSparseHandle handle, int* version) {
    return SafeInterface(handle, [version](Context& c) { getCudaMinimumVersion(c, version); });
}

vexaSparseStatus vexaSparseGetCudaRuntimeVersion(vexaSparseHandle handle, int* version) {
    return SafeInterface(handle, [version](Context& c) { getCudaRuntimeVersion(c, version); });
}

// Runs on the handle's worker thread like every job, so CUDA work started here happens on the same
// thread as that handle's later executions.
vexaSparseStatus vexaSparsePreinitializeCuda(vexaSparseHandle handle) {
    return SafeInterface(handle, [](Context& c) { preinitializeCuda(c); });
}

// The text is copied while the job runs, so the caller gets the text left by the previous call on
// this handle. This call's own outcome can only be recorded after the job returns.
vexaSparseStatus vexaSparseGetLastStatusString(vexaSparseHandle handle, char* buf, int bufsize) {
    return SafeInterface(handle, [buf, bufsize](Context& c) {
        // A bad buffer raises before anything is copied.
        checkBuffer(buf, bufsize);
        copyText(c.getLastStatusString(), buf, bufsize);
    });
}

// A null pointer is reported as "config != 0", unlike the options records handled by initRecord.
vexaSparseStatus vexaSparseConfigInit(vexaSparseHandle handle, vexaSparseConfig* config) {
    return SafeInterface(handle, [config](Context&) {
        if (config == nullptr) ArgumentException::raise("config != 0");
        SetDefault(*config);
    });
}

// Each options-init function deduces Record from its pointer type, so the template is instantiated
// once per record type.
vexaSparseStatus vexaSparseHostOptionsInit(vexaSparseHandle handle, vexaSparseHostOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseCudaOptionsInit(vexaSparseHandle handle, vexaSparseCudaOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseCudaDeviceOptionsInit(vexaSparseHandle handle, vexaSparseCudaDeviceOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseCooOptionsInit(vexaSparseHandle handle, vexaSparseCooOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseCsrOptionsInit(vexaSparseHandle handle, vexaSparseCsrOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseCscOptionsInit(vexaSparseHandle handle, vexaSparseCscOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseMatrixFreeOptionsInit(vexaSparseHandle handle, vexaSparseMatrixFreeOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseCgOptionsInit(vexaSparseHandle handle, vexaSparseCgOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseBicgOptionsInit(vexaSparseHandle handle, vexaSparseBicgOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseBicgstabOptionsInit(vexaSparseHandle handle, vexaSparseBicgstabOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseBicgstablOptionsInit(vexaSparseHandle handle, vexaSparseBicgstablOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseGmresOptionsInit(vexaSparseHandle handle, vexaSparseGmresOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseMinresOptionsInit(vexaSparseHandle handle, vexaSparseMinresOptions* opts) {
    return initRecord(handle, opts);
}

// The empty options record is the one taken by both vexaSparseSetNoSolver and
// vexaSparseSetNoPreconditioner.
vexaSparseStatus vexaSparseEmptyOptionsInit(vexaSparseHandle handle, vexaSparseEmptyOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseJacobiOptionsInit(vexaSparseHandle handle, vexaSparseJacobiOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseBlockjacobiOptionsInit(vexaSparseHandle handle,
                                                  vexaSparseBlockjacobiOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseIlu0OptionsInit(vexaSparseHandle handle, vexaSparseIlu0Options* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseAinvOptionsInit(vexaSparseHandle handle, vexaSparseAinvOptions* opts) {
    return initRecord(handle, opts);
}

vexaSparseStatus vexaSparseFainvOptionsInit(vexaSparseHandle handle, vexaSparseFainvOptions* opts) {
    return initRecord(handle, opts);
}

// Only the options struct is defaulted; the userData pointer is given separately to
// vexaSparseSetUserDefinedPreconditioner.
vexaSparseStatus vexaSparseUserDefinedOptionsInit(vexaSparseHandle handle,
                                                  vexaSparseUserDefinedOptions* opts) {
    return initRecord(handle, opts);
}

// The output pointer is checked before createPlan, so no plan is created that could not be handed
// back.
vexaSparseStatus vexaSparseCreatePlan(vexaSparseHandle handle, vexaSparsePlan* plan) {
    return SafeInterface(handle, [plan](Context& c) {
        if (plan == nullptr) ArgumentException::raise("plan != 0");
        *plan = createPlan(c);
    });
}

// Takes no handle and runs on the calling thread. outcome starts as Destroyed and only matters
// when the job succeeded.
vexaSparseStatus vexaSparseDestroyPlan(vexaSparsePlan plan) {
    PlanDestruction outcome = PlanDestruction::Destroyed;
    // destroyPlan is given only the plan handle; no context is looked up here.
    const vexaSparseStatus status = SafeInterface([plan, &outcome] { outcome = destroyPlan(plan); });
    if (status != vexaSparseNoError) return status;
    // NotLive becomes a plan error. Busy becomes an argument error, the same status a refused
    // handle destruction gets.
    switch (outcome) {
    case PlanDestruction::NotLive:
        return vexaSparsePlanError;
    case PlanDestruction::Busy:
        return vexaSparseArgumentError;
    default:
        return vexaSparseNoError;
    }
}

// The options pointer is used inside the job, and that job refers to this stack lambda, so it
// finishes before the call returns. The caller's struct needs to stay valid only for the call.
vexaSparseStatus vexaSparseSetHostPlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                           const vexaSparseHostOptions* opts) {
    // The host platform is installed by type through setPlatform.
    return SafeInterface(handle, [=](Context& c) { setPlatform<HostPlatform>(c, plan, opts); });
}

// Both CUDA platforms go through their selection functions rather than setPlatform.
vexaSparseStatus vexaSparseSetCudaPlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                           const vexaSparseCudaOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { selectCudaPlatform(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetCudaDevicePlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                                 const vexaSparseCudaDeviceOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { selectCudaDevicePlatform(c, plan, opts); });
}

// Solver setters differ only in the solver class and its options record; the class picks which
// setSolver instantiation runs.
vexaSparseStatus vexaSparseSetNoSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseEmptyOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setSolver<NoSolver>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetCgSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCgOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setSolver<Cg>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetBicgSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                         const vexaSparseBicgOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setSolver<Bicg>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetBicgstabSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                             const vexaSparseBicgstabOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setSolver<Bicgstab>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetBicgstablSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                              const vexaSparseBicgstablOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setSolver<Bicgstabl>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetGmresSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                          const vexaSparseGmresOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setSolver<Gmres>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetMinresSolver(vexaSparseHandle handle, vexaSparsePlan plan,
                                           const vexaSparseMinresOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setSolver<Minres>(c, plan, opts); });
}

// Preconditioner setters follow the same pattern through setPreconditioner.
vexaSparseStatus vexaSparseSetNoPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                               const vexaSparseEmptyOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setPreconditioner<NoPreconditioner>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetJacobiPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                   const vexaSparseJacobiOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setPreconditioner<Jacobi>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetBlockJacobiPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                        const vexaSparseBlockjacobiOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setPreconditioner<BlockJacobi>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetIlu0Preconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                 const vexaSparseIlu0Options* opts) {
    return SafeInterface(handle, [=](Context& c) { setPreconditioner<Ilu0>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetAinvPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                 const vexaSparseAinvOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setPreconditioner<Ainv>(c, plan, opts); });
}

vexaSparseStatus vexaSparseSetFainvPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                  const vexaSparseFainvOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setPreconditioner<FactorizedAinv>(c, plan, opts); });
}

// userData is captured as a pointer value and passed on as given.
vexaSparseStatus vexaSparseSetUserDefinedPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                        const vexaSparseUserDefinedOptions* opts,
                                                        void* userData) {
    return SafeInterface(handle, [=](Context& c) { setUserDefinedPreconditioner(c, plan, opts, userData); });
}

// The braced list builds CsrData in parameter order: n, nnz, values, row pointers, column indices,
// x, b. Only x is writable.
vexaSparseStatus vexaSparseSetScsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCsrOptions* opts, int n, int nnz, const float* a,
                                       const int* rowPtr, const int* colInd, float* x, const float* b) {
    return csrData<float>(handle, plan, opts,
                          {n, nnz, in<float>(a), rowPtr, colInd, out<float>(x), in<float>(b)});
}

vexaSparseStatus vexaSparseSetDcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCsrOptions* opts, int n, int nnz, const double* a,
                                       const int* rowPtr, const int* colInd, double* x, const double* b) {
    return csrData<double>(handle, plan, opts,
                           {n, nnz, in<double>(a), rowPtr, colInd, out<double>(x), in<double>(b)});
}

vexaSparseStatus vexaSparseSetCcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCsrOptions* opts, int n, int nnz,
                                       const vexaSparseComplexFloat* a, const int* rowPtr, const int* colInd,
                                       vexaSparseComplexFloat* x, const vexaSparseComplexFloat* b) {
    // Complex arrays are viewed as vexa::Complex through in and out, relying on the layout
    // assertions at the top.
    return csrData<CF>(handle, plan, opts, {n, nnz, in<CF>(a), rowPtr, colInd, out<CF>(x), in<CF>(b)});
}

vexaSparseStatus vexaSparseSetZcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCsrOptions* opts, int n, int nnz,
                                       const vexaSparseComplexDouble* a, const int* rowPtr, const int* colInd,
                                       vexaSparseComplexDouble* x, const vexaSparseComplexDouble* b) {
    return csrData<CD>(handle, plan, opts, {n, nnz, in<CD>(a), rowPtr, colInd, out<CD>(x), in<CD>(b)});
}

// CscData keeps the parameter order, with row indices before column pointers.
vexaSparseStatus vexaSparseSetScscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCscOptions* opts, int n, int nnz, const float* a,
                                       const int* rowInd, const int* colPtr, float* x, const float* b) {
    return cscData<float>(handle, plan, opts,
                          {n, nnz, in<float>(a), rowInd, colPtr, out<float>(x), in<float>(b)});
}

vexaSparseStatus vexaSparseSetDcscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCscOptions* opts, int n, int nnz, const double* a,
                                       const int* rowInd, const int* colPtr, double* x, const double* b) {
    return cscData<double>(handle, plan, opts,
                           {n, nnz, in<double>(a), rowInd, colPtr, out<double>(x), in<double>(b)});
}

vexaSparseStatus vexaSparseSetCcscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCscOptions* opts, int n, int nnz,
                                       const vexaSparseComplexFloat* a, const int* rowInd, const int* colPtr,
                                       vexaSparseComplexFloat* x, const vexaSparseComplexFloat* b) {
    return cscData<CF>(handle, plan, opts, {n, nnz, in<CF>(a), rowInd, colPtr, out<CF>(x), in<CF>(b)});
}

vexaSparseStatus vexaSparseSetZcscData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCscOptions* opts, int n, int nnz,
                                       const vexaSparseComplexDouble* a, const int* rowInd, const int* colPtr,
                                       vexaSparseComplexDouble* x, const vexaSparseComplexDouble* b) {
    return cscData<CD>(handle, plan, opts, {n, nnz, in<CD>(a), rowInd, colPtr, out<CD>(x), in<CD>(b)});
}

// The data setter takes row indices before column indices, while the conversion functions below
// take cooColInd before cooRowInd.
vexaSparseStatus vexaSparseSetScooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCooOptions* opts, int n, int nnz, const float* a,
                                       const int* rowInd, const int* colInd, float* x, const float* b) {
    return cooData<float>(handle, plan, opts,
                          {n, nnz, in<float>(a), rowInd, colInd, out<float>(x), in<float>(b)});
}

vexaSparseStatus vexaSparseSetDcooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCooOptions* opts, int n, int nnz, const double* a,
                                       const int* rowInd, const int* colInd, double* x, const double* b) {
    return cooData<double>(handle, plan, opts,
                           {n, nnz, in<double>(a), rowInd, colInd, out<double>(x), in<double>(b)});
}

vexaSparseStatus vexaSparseSetCcooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCooOptions* opts, int n, int nnz,
                                       const vexaSparseComplexFloat* a, const int* rowInd, const int* colInd,
                                       vexaSparseComplexFloat* x, const vexaSparseComplexFloat* b) {
    return cooData<CF>(handle, plan, opts, {n, nnz, in<CF>(a), rowInd, colInd, out<CF>(x), in<CF>(b)});
}

vexaSparseStatus vexaSparseSetZcooData(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseCooOptions* opts, int n, int nnz,
                                       const vexaSparseComplexDouble* a, const int* rowInd, const int* colInd,
                                       vexaSparseComplexDouble* x, const vexaSparseComplexDouble* b) {
    return cooData<CD>(handle, plan, opts, {n, nnz, in<CD>(a), rowInd, colInd, out<CD>(x), in<CD>(b)});
}

// The callback keeps its exported pointer type, and matrixFreeData deduces F from it.
vexaSparseStatus vexaSparseSetSmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                              const vexaSparseMatrixFreeOptions* opts, int n,
                                              vexaSparseSFunction ax, void* userData, float* x,
                                              const float* b) {
    return matrixFreeData<float>(handle, plan, opts, n, ax, userData, out<float>(x), in<float>(b));
}

vexaSparseStatus vexaSparseSetDmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                              const vexaSparseMatrixFreeOptions* opts, int n,
                                              vexaSparseDFunction ax, void* userData, double* x,
                                              const double* b) {
    return matrixFreeData<double>(handle, plan, opts, n, ax, userData, out<double>(x), in<double>(b));
}

vexaSparseStatus vexaSparseSetCmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                              const vexaSparseMatrixFreeOptions* opts, int n,
                                              vexaSparseCFunction ax, void* userData,
                                              vexaSparseComplexFloat* x, const vexaSparseComplexFloat* b) {
    return matrixFreeData<CF>(handle, plan, opts, n, ax, userData, out<CF>(x), in<CF>(b));
}

vexaSparseStatus vexaSparseSetZmatrixfreeData(vexaSparseHandle handle, vexaSparsePlan plan,
                                              const vexaSparseMatrixFreeOptions* opts, int n,
                                              vexaSparseZFunction ax, void* userData,
                                              vexaSparseComplexDouble* x, const vexaSparseComplexDouble* b) {
    return matrixFreeData<CD>(handle, plan, opts, n, ax, userData, out<CD>(x), in<CD>(b));
}

// The MPI options default through the same initRecord path as every other record.
vexaSparseStatus vexaSparseMpiOptionsInit(vexaSparseHandle handle, vexaSparseMpiOptions* opts) {
    return initRecord(handle, opts);
}

// MPI selection runs as an ordinary job on the handle.
vexaSparseStatus vexaSparseSetMpiPlatform(vexaSparseHandle handle, vexaSparsePlan plan,
                                          const vexaSparseMpiOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { selectMpiPlatform(c, plan, opts); });
}

// The braced list starts with firstRow, localRows and localNnz, then the arrays, then x and b; it
// becomes DistributedCsrData<T>.
vexaSparseStatus vexaSparseSetSdistributedcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                  const vexaSparseCsrOptions* opts, int firstRow,
                                                  int localRows, int localNnz, const float* a,
                                                  const int* rowPtr, const int* colInd, float* x,
                                                  const float* b) {
    return distributedCsrData<float>(
        handle, plan, opts,
        {firstRow, localRows, localNnz, in<float>(a), rowPtr, colInd, out<float>(x), in<float>(b)});
}

vexaSparseStatus vexaSparseSetDdistributedcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                  const vexaSparseCsrOptions* opts, int firstRow,
                                                  int localRows, int localNnz, const double* a,
                                                  const int* rowPtr, const int* colInd, double* x,
                                                  const double* b) {
    return distributedCsrData<double>(
        handle, plan, opts,
        {firstRow, localRows, localNnz, in<double>(a), rowPtr, colInd, out<double>(x), in<double>(b)});
}

vexaSparseStatus vexaSparseSetCdistributedcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                  const vexaSparseCsrOptions* opts, int firstRow,
                                                  int localRows, int localNnz,
                                                  const vexaSparseComplexFloat* a, const int* rowPtr,
                                                  const int* colInd, vexaSparseComplexFloat* x,
                                                  const vexaSparseComplexFloat* b) {
    return distributedCsrData<CF>(
        handle, plan, opts,
        {firstRow, localRows, localNnz, in<CF>(a), rowPtr, colInd, out<CF>(x), in<CF>(b)});
}

vexaSparseStatus vexaSparseSetZdistributedcsrData(vexaSparseHandle handle, vexaSparsePlan plan,
                                                  const vexaSparseCsrOptions* opts, int firstRow,
                                                  int localRows, int localNnz,
                                                  const vexaSparseComplexDouble* a, const int* rowPtr,
                                                  const int* colInd, vexaSparseComplexDouble* x,
                                                  const vexaSparseComplexDouble* b) {
    return distributedCsrData<CD>(
        handle, plan, opts,
        {firstRow, localRows, localNnz, in<CD>(a), rowPtr, colInd, out<CD>(x), in<CD>(b)});
}

vexaSparseStatus vexaSparseInterrupt(vexaSparseHandle handle) {
    // Atomic operations only: no lock, no allocation, no wait for the worker, so that
    // a signal handler or any thread can call it while an execution runs.
    // A handle being destroyed still runs the calls it waits for: they can be stopped.
    HandleSlot* slot = findRunningHandleSlot(handle);
    // A handle with no running slot returns the handle status and sets nothing.
    if (slot == nullptr) return vexaSparseHandleNotInitialized;
    // Not routed through SafeInterface, so no last status text is written for this call.
    slot->interrupt.store(true);
    return vexaSparseNoError;
}

// The callback and userData are passed on to setMonitor as given.
vexaSparseStatus vexaSparseSetMonitor(vexaSparseHandle handle, vexaSparsePlan plan,
                                      vexaSparseMonitorFunction callback, void* userData) {
    return SafeInterface(handle, [=](Context& c) { setMonitor(c, plan, callback, userData); });
}

// The iterate callback follows the same path through setIterateMonitor.
vexaSparseStatus vexaSparseSetIterateMonitor(vexaSparseHandle handle, vexaSparsePlan plan,
                                             vexaSparseIterateMonitorFunction callback, void* userData) {
    return SafeInterface(handle, [=](Context& c) { setIterateMonitor(c, plan, callback, userData); });
}

// executePlan ends by raising, so the status returned here is SafeInterface's reading of that
// exception. result is filled even when the status reports non-convergence.
vexaSparseStatus vexaSparseExecutePlan(vexaSparseHandle handle, vexaSparsePlan plan,
                                       const vexaSparseConfig* config, vexaSparseResult* result) {
    return SafeInterface(handle, [=](Context& c) { executePlan(c, plan, config, result); });
}

// config is only read; the handle's context is passed along but not needed.
vexaSparseStatus vexaSparseGetConfigString(vexaSparseHandle handle, const vexaSparseConfig* config, char* buf,
                                           int bufsize) {
    return SafeInterface(handle, [=](Context& c) { getConfigString(c, config, buf, bufsize); });
}

// The result's extendedInfoId is looked up in this handle's context.
vexaSparseStatus vexaSparseGetResultString(vexaSparseHandle handle, const vexaSparseResult* result, char* buf,
                                           int bufsize) {
    return SafeInterface(handle, [=](Context& c) { getResultString(c, result, buf, bufsize); });
}

// The plan text getters and the preconditioner report differ only in the PlanText value given to
// planText.
vexaSparseStatus vexaSparseGetPlanString(vexaSparseHandle handle, vexaSparsePlan plan, char* buf,
                                         int bufsize) {
    return planText(handle, plan, PlanText::Plan, buf, bufsize);
}

vexaSparseStatus vexaSparseGetPlatformString(vexaSparseHandle handle, vexaSparsePlan plan, char* buf,
                                             int bufsize) {
    return planText(handle, plan, PlanText::Platform, buf, bufsize);
}

vexaSparseStatus vexaSparseGetPlanSolverString(vexaSparseHandle handle, vexaSparsePlan plan, char* buf,
                                               int bufsize) {
    return planText(handle, plan, PlanText::Solver, buf, bufsize);
}

vexaSparseStatus vexaSparseGetPlanPreconditionerString(vexaSparseHandle handle, vexaSparsePlan plan,
                                                       char* buf, int bufsize) {
    return planText(handle, plan, PlanText::Preconditioner, buf, bufsize);
}

vexaSparseStatus vexaSparseGetDataFormatString(vexaSparseHandle handle, vexaSparsePlan plan, char* buf,
                                               int bufsize) {
    return planText(handle, plan, PlanText::DataFormat, buf, bufsize);
}

// The conversion functions take no handle and bypass SafeInterface. Their status comes straight
// from hostCoo2csr, and no last status text is stored.
vexaSparseStatus vexaSparseHostScoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                        const float* cooValues, int* csrColInd, int* csrRowPtr,
                                        float* csrValues, int cooBase, int csrBase) {
    return hostCoo2csr<float>(n, nnz, cooColInd, cooRowInd, in<float>(cooValues), csrColInd, csrRowPtr,
                              out<float>(csrValues), cooBase, csrBase);
}

vexaSparseStatus vexaSparseHostDcoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                        const double* cooValues, int* csrColInd, int* csrRowPtr,
                                        double* csrValues, int cooBase, int csrBase) {
    return hostCoo2csr<double>(n, nnz, cooColInd, cooRowInd, in<double>(cooValues), csrColInd, csrRowPtr,
                               out<double>(csrValues), cooBase, csrBase);
}

vexaSparseStatus vexaSparseHostCcoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                        const vexaSparseComplexFloat* cooValues, int* csrColInd,
                                        int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cooBase,
                                        int csrBase) {
    return hostCoo2csr<CF>(n, nnz, cooColInd, cooRowInd, in<CF>(cooValues), csrColInd, csrRowPtr,
                           out<CF>(csrValues), cooBase, csrBase);
}

vexaSparseStatus vexaSparseHostZcoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                        const vexaSparseComplexDouble* cooValues, int* csrColInd,
                                        int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cooBase,
                                        int csrBase) {
    return hostCoo2csr<CD>(n, nnz, cooColInd, cooRowInd, in<CD>(cooValues), csrColInd, csrRowPtr,
                           out<CD>(csrValues), cooBase, csrBase);
}

// Host CSC to CSR takes the same direct path, with column pointers before row indices.
vexaSparseStatus vexaSparseHostScsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                        const float* cscValues, int* csrColInd, int* csrRowPtr,
                                        float* csrValues, int cscBase, int csrBase) {
    return hostCsc2csr<float>(n, nnz, cscColPtr, cscRowInd, in<float>(cscValues), csrColInd, csrRowPtr,
                              out<float>(csrValues), cscBase, csrBase);
}

vexaSparseStatus vexaSparseHostDcsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                        const double* cscValues, int* csrColInd, int* csrRowPtr,
                                        double* csrValues, int cscBase, int csrBase) {
    return hostCsc2csr<double>(n, nnz, cscColPtr, cscRowInd, in<double>(cscValues), csrColInd, csrRowPtr,
                               out<double>(csrValues), cscBase, csrBase);
}

vexaSparseStatus vexaSparseHostCcsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                        const vexaSparseComplexFloat* cscValues, int* csrColInd,
                                        int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cscBase,
                                        int csrBase) {
    return hostCsc2csr<CF>(n, nnz, cscColPtr, cscRowInd, in<CF>(cscValues), csrColInd, csrRowPtr,
                           out<CF>(csrValues), cscBase, csrBase);
}

vexaSparseStatus vexaSparseHostZcsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                        const vexaSparseComplexDouble* cscValues, int* csrColInd,
                                        int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cscBase,
                                        int csrBase) {
    return hostCsc2csr<CD>(n, nnz, cscColPtr, cscRowInd, in<CD>(cscValues), csrColInd, csrRowPtr,
                           out<CD>(csrValues), cscBase, csrBase);
}

// The device variants pass the caller's pointers through unchanged; in and out change only the
// element type.
vexaSparseStatus vexaSparseCudaDeviceScoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                              const float* cooValues, int* csrColInd, int* csrRowPtr,
                                              float* csrValues, int cooBase, int csrBase) {
    return cudaDeviceCoo2csr<float>(n, nnz, cooColInd, cooRowInd, in<float>(cooValues), csrColInd, csrRowPtr,
                                    out<float>(csrValues), cooBase, csrBase);
}

vexaSparseStatus vexaSparseCudaDeviceDcoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                              const double* cooValues, int* csrColInd, int* csrRowPtr,
                                              double* csrValues, int cooBase, int csrBase) {
    return cudaDeviceCoo2csr<double>(n, nnz, cooColInd, cooRowInd, in<double>(cooValues), csrColInd,
                                     csrRowPtr, out<double>(csrValues), cooBase, csrBase);
}

vexaSparseStatus vexaSparseCudaDeviceCcoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                              const vexaSparseComplexFloat* cooValues, int* csrColInd,
                                              int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cooBase,
                                              int csrBase) {
    return cudaDeviceCoo2csr<CF>(n, nnz, cooColInd, cooRowInd, in<CF>(cooValues), csrColInd, csrRowPtr,
                                 out<CF>(csrValues), cooBase, csrBase);
}

vexaSparseStatus vexaSparseCudaDeviceZcoo2csr(int n, int nnz, const int* cooColInd, const int* cooRowInd,
                                              const vexaSparseComplexDouble* cooValues, int* csrColInd,
                                              int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cooBase,
                                              int csrBase) {
    return cudaDeviceCoo2csr<CD>(n, nnz, cooColInd, cooRowInd, in<CD>(cooValues), csrColInd, csrRowPtr,
                                 out<CD>(csrValues), cooBase, csrBase);
}

// Device CSC to CSR follows the same direct path as device COO.
vexaSparseStatus vexaSparseCudaDeviceScsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                              const float* cscValues, int* csrColInd, int* csrRowPtr,
                                              float* csrValues, int cscBase, int csrBase) {
    return cudaDeviceCsc2csr<float>(n, nnz, cscColPtr, cscRowInd, in<float>(cscValues), csrColInd, csrRowPtr,
                                    out<float>(csrValues), cscBase, csrBase);
}

vexaSparseStatus vexaSparseCudaDeviceDcsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                              const double* cscValues, int* csrColInd, int* csrRowPtr,
                                              double* csrValues, int cscBase, int csrBase) {
    return cudaDeviceCsc2csr<double>(n, nnz, cscColPtr, cscRowInd, in<double>(cscValues), csrColInd,
                                     csrRowPtr, out<double>(csrValues), cscBase, csrBase);
}

vexaSparseStatus vexaSparseCudaDeviceCcsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                              const vexaSparseComplexFloat* cscValues, int* csrColInd,
                                              int* csrRowPtr, vexaSparseComplexFloat* csrValues, int cscBase,
                                              int csrBase) {
    return cudaDeviceCsc2csr<CF>(n, nnz, cscColPtr, cscRowInd, in<CF>(cscValues), csrColInd, csrRowPtr,
                                 out<CF>(csrValues), cscBase, csrBase);
}

vexaSparseStatus vexaSparseCudaDeviceZcsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                              const vexaSparseComplexDouble* cscValues, int* csrColInd,
                                              int* csrRowPtr, vexaSparseComplexDouble* csrValues, int cscBase,
                                              int csrBase) {
    return cudaDeviceCsc2csr<CD>(n, nnz, cscColPtr, cscRowInd, in<CD>(cscValues), csrColInd, csrRowPtr,
                                 out<CD>(csrValues), cscBase, csrBase);
}

// Beyond the original interface: algebraic multigrid.

vexaSparseStatus vexaSparseAmgOptionsInit(vexaSparseHandle handle, vexaSparseAmgOptions* opts) {
    // AMG options default through initRecord like the other records.
    return initRecord(handle, opts);
}

// AMG is installed through the same setPreconditioner template as the other preconditioners.
vexaSparseStatus vexaSparseSetAmgPreconditioner(vexaSparseHandle handle, vexaSparsePlan plan,
                                                const vexaSparseAmgOptions* opts) {
    return SafeInterface(handle, [=](Context& c) { setPreconditioner<Amg>(c, plan, opts); });
}

// Served by planText with PlanText::PreconditionerReport, so buffer handling matches the other
// plan texts.
vexaSparseStatus vexaSparseGetPreconditionerReportString(vexaSparseHandle handle, vexaSparsePlan plan,
                                                         char* buf, int bufsize) {
    return planText(handle, plan, PlanText::PreconditionerReport, buf, bufsize);
}

} // extern "C"
