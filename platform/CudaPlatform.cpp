#include "platform/CudaPlatform.h"

#include "api/Context.h"
#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"
#include "cudalib/Device.h"
#include "data/HostVector.h"
#include "data/MatrixFree.h"
#include "platform/CudaVector.h"
#include "platform/HostStage.h"
#include "preconditioners/Reorder.h"

namespace Iterative {

namespace device = cudalib::device;

void checkCudaOptions(int deviceId, int debug, int useHybridFormat) {
    if (!(deviceId >= 0)) ArgumentException::raise("platformOpts.deviceId >= 0");
    checkBinaryFlag(debug, "platformOpts.debug");
    checkBinaryFlag(useHybridFormat, "platformOpts.useHybridFormat");
}

CudaPlatform::CudaPlatform(const Context& context, const vexaSparseCudaOptions* options)
    : PlatformBase(context), options_(copyOrDefault(options)) {
    checkCudaOptions(options_.deviceId, options_.debug, options_.useHybridFormat);
    checkReordering(options_.reordering);
    cudalib::selectDevice(options_.deviceId);
    beforeSolve_ = [this] { activate(); };
}

// Another plan of the same handle may have made another device current.
void CudaPlatform::activate() const { cudalib::CudaErrorChecker::check(device::setDevice(options_.deviceId)); }

namespace {

// host[0..n) <- the first n elements of the device vector x
template <typename T> void download(T* host, const Vector<T>& x, int n) {
    if (n > 0)
        cudalib::CudaErrorChecker::check(device::memcpy(host, x.val(), sizeof(T) * n, device::CopyKind::DeviceToHost));
}

} // namespace

template <typename T>
void CudaPlatform::prepare(std::shared_ptr<HostCsrMatrix<T>> A, T* callerX, const T* callerB, int n) {
    activate();
    afterSolve_ = nullptr;
    order_ = nullptr;
    const CudaHandles handles = CudaHandles::of(context_);
    std::shared_ptr<CudaVectorAlloc<T>> x, b;
    if (options_.reordering == vexaSparseNoReordering) {
        A_.get<T>() = std::make_shared<CudaCsrMatrixAlloc<T>>(handles, A);
        x = std::make_shared<CudaVectorAlloc<T>>(handles.blas, n, callerX);
        b = std::make_shared<CudaVectorAlloc<T>>(handles.blas, n, callerB);
        afterSolve_ = [x, callerX, n] { download(callerX, *x, n); };
    } else {
        // The reordered matrix solves B y = c with c[i] = b[q[i]] and x[q[i]] = y[i]:
        // x and b go to the device in the new ordering and the solution comes back
        // into the caller's ordering.
        Reordered<T> r = reorderWithPermutation(options_.reordering, *A);
        auto q = std::make_shared<const std::vector<int>>(std::move(r.q));
        HostVectorAlloc<T> hx(n), hb(n);
        for (int i = 0; i < n; ++i) {
            hx(i) = callerX[(*q)[i]];
            hb(i) = callerB[(*q)[i]];
        }
        A_.get<T>() = std::make_shared<CudaCsrMatrixAlloc<T>>(handles, r.matrix);
        x = std::make_shared<CudaVectorAlloc<T>>(handles.blas, n, hx.val());
        b = std::make_shared<CudaVectorAlloc<T>>(handles.blas, n, hb.val());
        afterSolve_ = [x, q, callerX, n] {
            HostVectorAlloc<T> y(n);
            download(y.val(), *x, n);
            for (int i = 0; i < n; ++i) callerX[(*q)[i]] = y(i);
        };
        order_ = q;
    }
    x_.get<T>() = x;
    b_.get<T>() = b;
    if (options_.useHybridFormat == 1) std::static_pointer_cast<CudaCsrMatrix<T>>(A_.get<T>())->hybrid();
}

template <template <typename> class Format, typename T> void CudaPlatform::prepare_(const Format<T>& f) {
    prepare<T>(hostCsrMatrix(f), f.x, f.b, f.n);
}

template <typename T> void CudaPlatform::prepare_(const MatrixFreeDataFormat<T>& f) {
    activate();
    const CudaHandles handles = CudaHandles::of(context_);
    auto x = std::make_shared<CudaVectorAlloc<T>>(handles.blas, f.n, f.x);
    auto b = std::make_shared<CudaVectorAlloc<T>>(handles.blas, f.n, f.b);
    T* callerX = f.x;
    const int n = f.n;
    afterSolve_ = [x, callerX, n] { download(callerX, *x, n); };
    order_ = nullptr;
    x_.get<T>() = x;
    b_.get<T>() = b;
    A_.get<T>() = std::make_shared<MatrixFree<T>>(PlatformType::Cuda, f.n, f.n, f.ax, f.userData);
}

void CudaPlatform::copyFromDevice(void* host, const void* device, std::size_t bytes) const {
    if (bytes > 0)
        cudalib::CudaErrorChecker::check(device::memcpy(host, device, bytes, device::CopyKind::DeviceToHost));
}

template <typename T> std::shared_ptr<Vector<T>> CudaPlatform::makeVector_(T*, int n) const {
    return std::make_shared<CudaVectorAlloc<T>>(context_.cublasCtx(), n);
}

template <typename T>
std::shared_ptr<Matrix<T>> CudaPlatform::makeCsrMatrix_(T*, int n, int nnz, IndexType index) const {
    return std::make_shared<CudaCsrMatrixAlloc<T>>(CudaHandles::of(context_), n, n, nnz, index);
}

#define VEXA_INSTANTIATE(T)                                                                                          \
    template void CudaPlatform::prepare_(const CooDataFormat<T>&);                                                   \
    template void CudaPlatform::prepare_(const CsrDataFormat<T>&);                                                   \
    template void CudaPlatform::prepare_(const CscDataFormat<T>&);                                                   \
    template void CudaPlatform::prepare_(const MatrixFreeDataFormat<T>&);                                            \
    template std::shared_ptr<Vector<T>> CudaPlatform::makeVector_(T*, int) const;                                    \
    template std::shared_ptr<Matrix<T>> CudaPlatform::makeCsrMatrix_(T*, int, int, IndexType) const;
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
