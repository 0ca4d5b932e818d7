#include "platform/HostPlatform.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"
#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "data/MatrixFree.h"
#include "platform/HostStage.h"
#include "preconditioners/Reorder.h"

#include <new>

namespace Iterative {

HostPlatform::HostPlatform(const Context& context, const vexaSparseHostOptions* options)
    : PlatformBase(context), options_(copyOrDefault(options)) {
    checkBinaryFlag(options_.debug, "platformOpts.debug");
    checkReordering(options_.reordering);
}

template <typename T>
void HostPlatform::prepare(std::shared_ptr<HostCsrMatrix<T>> A, T* callerX, const T* callerB, int n) {
    beforeSolve_ = nullptr;
    afterSolve_ = nullptr;
    order_ = nullptr;
    if (options_.reordering == vexaSparseNoReordering) {
        A_.get<T>() = A;
        return;
    }
    Reordered<T> r = reorderWithPermutation(options_.reordering, *A);
    // The reordered matrix solves B y = c with c[i] = b[q[i]] and x[q[i]] = y[i]:
    // the caller's b and start vector are gathered into the new ordering before
    // every solve and the solution is scattered back into the caller's x after it.
    auto x = std::make_shared<HostVectorAlloc<T>>(n);
    auto b = std::make_shared<HostVectorAlloc<T>>(n);
    auto q = std::make_shared<const std::vector<int>>(std::move(r.q));
    beforeSolve_ = [x, b, q, callerX, callerB, n] {
        for (int i = 0; i < n; ++i) {
            (*x)(i) = callerX[(*q)[i]];
            (*b)(i) = callerB[(*q)[i]];
        }
    };
    afterSolve_ = [x, q, callerX, n] {
        for (int i = 0; i < n; ++i) callerX[(*q)[i]] = (*x)(i);
    };
    x_.get<T>() = x;
    b_.get<T>() = b;
    A_.get<T>() = r.matrix;
    order_ = q;
}

// x and b are in place before the matrix is built.
template <template <typename> class Format, typename T> void HostPlatform::prepare_(const Format<T>& f) {
    x_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.x);
    b_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.b);
    prepare<T>(hostCsrMatrix(f), f.x, f.b, f.n);
}

template <typename T> void HostPlatform::prepare_(const MatrixFreeDataFormat<T>& f) {
    beforeSolve_ = nullptr;
    afterSolve_ = nullptr;
    order_ = nullptr;
    x_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.x);
    b_.get<T>() = std::make_shared<HostVectorRef<T>>(f.n, f.b);
    A_.get<T>() = std::make_shared<MatrixFree<T>>(PlatformType::Host, f.n, f.n, f.ax, f.userData);
}

template <typename T> std::shared_ptr<Vector<T>> HostPlatform::makeVector_(T*, int n) const {
    return std::make_shared<HostVectorAlloc<T>>(n);
}

template <typename T>
std::shared_ptr<Matrix<T>> HostPlatform::makeCsrMatrix_(T*, int n, int nnz, IndexType index) const {
    return std::make_shared<HostCsrMatrixAlloc<T>>(n, n, nnz, index);
}

template <typename T> std::shared_ptr<const HostCsrMatrix<T>> HostPlatform::hostCsr_(const Matrix<T>& A) const {
    const auto* H = dynamic_cast<const HostCsrMatrix<T>*>(&A);
    if (!H) InternalException::raise("the host platform's matrix is no host csr matrix");
    // A itself, owned by its holder: the pointer shares no ownership.
    return std::shared_ptr<const HostCsrMatrix<T>>(std::shared_ptr<const HostCsrMatrix<T>>(), H);
}

template <typename T> std::shared_ptr<Matrix<T>> HostPlatform::adopt_(std::shared_ptr<HostCsrMatrix<T>> M) const {
    return M;
}

#define VEXA_INSTANTIATE(T)                                                                                          \
    template void HostPlatform::prepare_(const CooDataFormat<T>&);                                                   \
    template void HostPlatform::prepare_(const CsrDataFormat<T>&);                                                   \
    template void HostPlatform::prepare_(const CscDataFormat<T>&);                                                   \
    template void HostPlatform::prepare_(const MatrixFreeDataFormat<T>&);                                            \
    template std::shared_ptr<Vector<T>> HostPlatform::makeVector_(T*, int) const;                                    \
    template std::shared_ptr<Matrix<T>> HostPlatform::makeCsrMatrix_(T*, int, int, IndexType) const;              \
    template std::shared_ptr<const HostCsrMatrix<T>> HostPlatform::hostCsr_(const Matrix<T>&) const;                 \
    template std::shared_ptr<Matrix<T>> HostPlatform::adopt_(std::shared_ptr<HostCsrMatrix<T>>) const;
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
