/*
 * Prepares host-side caller data for the GPU. The matrix is converted to CSR on the host and, if
 * the reordering option asks for it, reordered there. x and b are gathered into that order, and
 * the matrix, x and b are uploaded. After each solve, x is copied back to the caller's array.
 * Matrix-free data is uploaded without any reordering.
 */
#include "platform/CudaPlatform.h"

#include "api/Options.h"
#include "data/MatrixFree.h"
#include "platform/HostStage.h"
#include "platform/Permutation.h"

#include "data/ScalarTypes.h"
#include <vector>

namespace Iterative {

CudaPlatform::CudaPlatform(const Context& context, const vexaSparseCudaOptions* options)
    : CudaPlatformBase(context, options) {}

void CudaPlatform::checkOwnOptions(const vexaSparseCudaOptions& options) {
    // Only the reordering option is checked here. The base constructor checks the shared options
    // before this.
    checkReordering(options.reordering);
}

template <typename T>
void CudaPlatform::prepare(std::shared_ptr<HostCsrMatrix<T>> A, const T* callerX, const T* callerB, int n) {
    activate();
    const CudaHandles handles = this->handles();
    order_ = nullptr; // no ordering of earlier data survives a failed reordering
    order_ = reorderForSolve(options().reordering, A);
    // x and b go to the device in the solving order.
    std::vector<T> x, b;
    // The local x and b only need to live until the uploads below have read them.
    if (order_) {
        x.resize(static_cast<std::size_t>(n));
        b.resize(static_cast<std::size_t>(n));
        order_->gather(callerX, x.data());
        order_->gather(callerB, b.data());
        callerX = x.data();
        callerB = b.data();
    }
    // The host matrix becomes the device matrix's host copy, so a later host() call returns it
    // without copying.
    auto device = std::make_shared<CudaCsrMatrixAlloc<T>>(handles, A);
    x_.get<T>() = std::make_shared<CudaVectorAlloc<T>>(handles.blas, n, callerX);
    b_.get<T>() = std::make_shared<CudaVectorAlloc<T>>(handles.blas, n, callerB);
    // Stored last, after every upload has succeeded.
    setMatrix<T>(device);
}

template <template <typename> class Format, typename T> void CudaPlatform::prepare_(const Format<T>& f) {
    prepare<T>(hostCsrMatrix(f), f.x, f.b, f.n);
}

template <typename T> void CudaPlatform::prepare_(const MatrixFreeDataFormat<T>& f) {
    activate();
    // Matrix-free data is never reordered, so no ordering from earlier data may be applied to it.
    order_ = nullptr;
    const CudaHandles handles = this->handles();
    x_.get<T>() = std::make_shared<CudaVectorAlloc<T>>(handles.blas, f.n, f.x);
    b_.get<T>() = std::make_shared<CudaVectorAlloc<T>>(handles.blas, f.n, f.b);
    A_.get<T>() = std::make_shared<MatrixFree<T>>(PlatformType::Cuda, f.n, f.n, f.ax, f.userData);
}

template <typename T> void CudaPlatform::afterSolve_(const CallerVectors<T>& caller) {
    // Only x returns to the caller. b is never changed on the host side.
    copyToCaller(*x_.get<T>(), caller.x);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void CudaPlatform::prepare_(const CooDataFormat<T>&);                                           \
    template void CudaPlatform::prepare_(const CsrDataFormat<T>&);                                           \
    template void CudaPlatform::prepare_(const CscDataFormat<T>&);                                           \
    template void CudaPlatform::prepare_(const MatrixFreeDataFormat<T>&);                                    \
    template void CudaPlatform::afterSolve_(const CallerVectors<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
