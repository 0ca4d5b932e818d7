#include "preconditioners/Ilu0.h"

#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"
#include "data/Copy.h"
#include "data/HostIlu0Factor.h"
#include "pc/cuda/ilu0.h"
#include "pc/ilu0.h"
#include "preconditioners/KernelDispatch.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <vector>

namespace Iterative {

namespace {

// The factor keeps the level schedule of its triangular solves, which its views
// (the L and U of the preconditioner) use.
template <typename T> std::shared_ptr<HostIlu0Factor<T>> hostFactor(const HostCsrMatrix<T>& A) {
    const IndexType index = A.index();
    auto F = std::make_shared<HostIlu0Factor<T>>(A.m(), A.n(), A.nnz(), index);
    copy<T>(A, *F);
    pc::host::ilu0(F->m(), F->n(), F->nnz(), index.toInt(), F->val(), F->rowPtr(), F->colInd());
    F->analyse();
    return F;
}

// The device library's incomplete LU and triangular solves need the column
// indices of each row increasing, without repeats; the library's CSR data need not be.
template <typename T> bool strictlySortedRows(const HostCsrMatrix<T>& A) {
    const int base = A.index().toInt();
    for (int i = 0; i < A.m(); ++i)
        for (int k = A.rowPtr()[i] - base + 1; k < A.rowPtr()[i + 1] - base; ++k)
            if (A.colInd()[k] <= A.colInd()[k - 1]) return false;
    return true;
}

// A copy with each row's entries ordered by column (repeats kept in their order).
template <typename T> std::shared_ptr<HostCsrMatrix<T>> withSortedRows(const HostCsrMatrix<T>& A) {
    auto S = std::make_shared<HostCsrMatrixAlloc<T>>(A.m(), A.n(), A.nnz(), A.index());
    const int base = A.index().toInt();
    std::vector<int> order;
    for (int i = 0; i <= A.m(); ++i)
        S->rowPtr()[i] = A.rowPtr()[i];
    for (int i = 0; i < A.m(); ++i) {
        const int first = A.rowPtr()[i] - base, last = A.rowPtr()[i + 1] - base;
        order.resize(static_cast<std::size_t>(last - first));
        for (int k = first; k < last; ++k)
            order[static_cast<std::size_t>(k - first)] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&A](int a, int b) { return A.colInd()[a] < A.colInd()[b]; });
        for (int k = first; k < last; ++k) {
            S->colInd()[k] = A.colInd()[order[static_cast<std::size_t>(k - first)]];
            S->val()[k] = A.val()[order[static_cast<std::size_t>(k - first)]];
        }
    }
    return S;
}

} // namespace

// On the device the factor is computed by the device library on a device copy of
// A. A matrix whose rows are not strictly ordered by column (which the library's
// incomplete LU requires), and a device library without the incomplete LU, get
// the host factor, rows ordered, uploaded.
template <typename T>
std::shared_ptr<Matrix<T>> Ilu0::setUp(const Platform& platform, const Matrix<T>& matrix,
                                       const vexaSparseIlu0Options&) {
    requireEntries(matrix, "ilu0 preconditioner");
    const std::shared_ptr<const HostCsrMatrix<T>> H = platform.hostCsr(matrix);
    if (!onDevice(matrix.platform()))
        return platform.adopt(std::shared_ptr<HostCsrMatrix<T>>(hostFactor(*H)));
    const CsrMatrix<T>& A = csrOf(matrix, "ilu0 preconditioner");
    if (strictlySortedRows(*H)) {
        auto F = makeCsr<T>(platform, A.m(), A.nnz(), A.index());
        const int status =
            pc::cuda::ilu0(deviceSparseHandle(A), A.m(), A.n(), A.nnz(), A.index().toInt(), A.val(),
                           A.rowPtr(), A.colInd(), F->val(), F->rowPtr(), F->colInd());
        if (status != cudalib::device::SparseNotSupported) {
            cudalib::CusparseErrorChecker::check(status);
            return F;
        }
    }
    return platform.adopt(withSortedRows(*hostFactor(*H)));
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<Matrix<T>> Ilu0::setUp(const Platform&, const Matrix<T>&,                       \
                                                    const vexaSparseIlu0Options&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
