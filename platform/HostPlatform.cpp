/*
 * The host platform turns each data format into a matrix over host vectors. CSR, COO and CSC
 * become a host CSR matrix, possibly reordered, while matrix-free data keeps the caller's
 * operator. x_ and b_ first refer to the caller's arrays and become owned copies only when a
 * reordering is in force; beforeSolve_ then gathers the caller's data into them and afterSolve_
 * scatters x back. The factories and hostCsr_ give the solver vectors and matrices of the same
 * host kind.
 */
#include "platform/HostPlatform.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "data/MatrixFree.h"
#include "data/ScalarTypes.h"
#include "platform/HostStage.h"
#include "platform/Permutation.h"

namespace Iterative {

HostPlatform::HostPlatform(const Context& context, const vexaSparseHostOptions* options)
    : PlatformBase(context), options_(copyOrDefault(options)) {
    // Options are checked after copying, so a null pointer is checked as the defaults; debug must
    // be a binary flag, then the reordering choice is checked.
    checkBinaryFlag(options_.debug, "platformOpts.debug");
    checkReordering(options_.reordering);
}

template <typename T> void HostPlatform::prepare(std::shared_ptr<HostCsrMatrix<T>> A, int n) {
    order_ = nullptr; // no ordering of earlier data survives a failed reordering
    order_ = reorderForSolve(options_.reordering, A);
    if (order_) {
        // x and b in the new ordering: copies that follow the caller's arrays at every
        // solve (beforeSolve_, afterSolve_).
        x_.get<T>() = std::make_shared<HostVectorAlloc<T>>(n);
        b_.get<T>() = std::make_shared<HostVectorAlloc<T>>(n);
    }
    // By now A is the reordered copy when order_ is set, or the matrix over the caller's data
    // otherwise.
    A_.get<T>() = A;
}

// x and b are in place before the matrix is built.
template <template <typename> class Format, typename T> void HostPlatform::prepare_(const Format<T>& f) {
    // Set before prepare: without a reordering these references are the very vectors the solve
    // uses.
    x_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.x);
    b_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.b);
    prepare<T>(hostCsrMatrix(f), f.n);
}

template <typename T> void HostPlatform::prepare_(const MatrixFreeDataFormat<T>& f) {
    // Matrix-free data is never reordered, so any ordering left from an earlier preparation is
    // dropped.
    order_ = nullptr;
    x_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.x);
    b_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.b);
    A_.get<T>() = std::make_shared<MatrixFree<T>>(PlatformType::Host, f.n, f.n, f.ax, f.userData);
}

template <typename T> void HostPlatform::beforeSolve_(const CallerVectors<T>& caller) {
    if (!order_) return;
    // x is gathered as well as b, so the solve starts from the caller's x in the solving order.
    order_->gather(caller.x, x_.get<T>()->val());
    order_->gather(caller.b, b_.get<T>()->val());
}

template <typename T> void HostPlatform::afterSolve_(const CallerVectors<T>& caller) {
    // Without an ordering x_ is the caller's array itself and already holds the result.
    if (order_) copyToCaller(*x_.get<T>(), caller.x);
}

template <typename T> std::shared_ptr<Vector<T>> HostPlatform::makeVector_(T*, int n) const {
    return std::make_shared<HostVectorAlloc<T>>(n);
}

template <typename T>
std::shared_ptr<Matrix<T>> HostPlatform::makeCsrMatrix_(T*, int n, int nnz, IndexType index) const {
    return std::make_shared<HostCsrMatrixAlloc<T>>(n, n, nnz, index);
}

template <typename T>
std::shared_ptr<const HostCsrMatrix<T>> HostPlatform::hostCsr_(const Matrix<T>& A) const {
    // Any other matrix kind reaching here is an internal error, not a caller error.
    const auto* H = dynamic_cast<const HostCsrMatrix<T>*>(&A);
    if (!H) InternalException::raise("the host platform's matrix is no host csr matrix");
    // A itself, owned by its holder: the pointer shares no ownership.
    return std::shared_ptr<const HostCsrMatrix<T>>(std::shared_ptr<const HostCsrMatrix<T>>(), H);
}

template <typename T>
std::shared_ptr<Matrix<T>> HostPlatform::adopt_(std::shared_ptr<HostCsrMatrix<T>> M) const {
    // Host matrices are used as they stand; the returned pointer shares ownership with M.
    return M;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void HostPlatform::prepare_(const CooDataFormat<T>&);                                           \
    template void HostPlatform::prepare_(const CsrDataFormat<T>&);                                           \
    template void HostPlatform::prepare_(const CscDataFormat<T>&);                                           \
    template void HostPlatform::prepare_(const MatrixFreeDataFormat<T>&);                                    \
    template void HostPlatform::beforeSolve_(const CallerVectors<T>&);                                       \
    template void HostPlatform::afterSolve_(const CallerVectors<T>&);                                        \
    template std::shared_ptr<Vector<T>> HostPlatform::makeVector_(T*, int) const;                            \
    template std::shared_ptr<Matrix<T>> HostPlatform::makeCsrMatrix_(T*, int, int, IndexType) const;         \
    template std::shared_ptr<const HostCsrMatrix<T>> HostPlatform::hostCsr_(const Matrix<T>&) const;         \
    template std::shared_ptr<Matrix<T>> HostPlatform::adopt_(std::shared_ptr<HostCsrMatrix<T>>) const;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
