/*
 * Converts between the platform's matrices and the multigrid set-up's zero-based CSR. Each path
 * first fetches the platform's host CSR copy, which needs stored entries. It then either copies it
 * to zero-based arrays or, when it is already zero-based, reads its arrays in place. The other
 * direction moves set-up arrays into a host matrix, which the platform then adopts.
 */
#include "preconditioners/AmgPlatform.h"

#include "data/HostCsrMatrix.h"
#include "data/ScalarTypes.h"
#include "platform/Platform.h"
#include "preconditioners/KernelDispatch.h"

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Iterative {

namespace {

template <typename T>
std::shared_ptr<const HostCsrMatrix<T>> hostArrays(const Platform& platform, const Matrix<T>& A) {
    requireEntries(A, "amg preconditioner");
    return platform.hostCsr(A);
}

// The copy is always zero-based and owned; the source keeps its own arrays unchanged.
template <typename T> pc::amg::Csr<T> copyOf(const std::shared_ptr<const HostCsrMatrix<T>>& H) {
    pc::amg::Csr<T> M;
    M.m = H->m();
    M.n = H->n();
    const int base = H->index().toInt();
    const int nnz = H->nnz();
    const int* rowPtr = H->rowPtr();
    const int* colInd = H->colInd();
    const T* val = H->val();
    // Copies made in one pass each (a resize would first zero-fill them), the indices
    // and the values side by side.
#pragma omp parallel sections num_threads(std::min(2, omp_get_max_threads()))
    {
#pragma omp section
        {
            M.rowPtr.assign(rowPtr, rowPtr + M.m + 1);
            M.colInd.assign(colInd, colInd + nnz);
        }
#pragma omp section
        M.val.assign(val, val + nnz);
    }
    // Shifts by the base after copying, e.g. one-based row pointers {1,3,4} become {0,2,3}; column
    // indices shift the same way.
    if (base != 0) {
#pragma omp parallel for schedule(static)
        for (int i = 0; i <= M.m; ++i)
            M.rowPtr[static_cast<std::size_t>(i)] -= base;
#pragma omp parallel for schedule(static)
        for (int q = 0; q < nnz; ++q)
            M.colInd[static_cast<std::size_t>(q)] -= base;
    }
    return M;
}

template <typename T> bool zeroBased(const std::shared_ptr<const HostCsrMatrix<T>>& H) {
    return H->index().toInt() == 0;
}

} // namespace

template <typename T> pc::amg::Csr<T> amgHostCopy(const Platform& platform, const Matrix<T>& A) {
    return copyOf(hostArrays(platform, A));
}

// copy_ stays empty when host_ is zero-based, and the view then reads host_'s arrays directly.
// Otherwise the view reads copy_, so copy_ must be built first, as its declaration before view_
// ensures.
template <typename T>
AmgFinest<T>::AmgFinest(const Platform& platform, const Matrix<T>& A)
    : host_(hostArrays(platform, A)), copy_(zeroBased(host_) ? pc::amg::Csr<T>{} : copyOf(host_)),
      view_(zeroBased(host_)
                ? pc::amg::CsrView<T>(host_->m(), host_->n(), host_->rowPtr(), host_->colInd(), host_->val())
                : pc::amg::CsrView<T>(copy_)) {}

// When the view reads host_'s arrays, a fresh copy is returned and the view stays as it was;
// otherwise the copy the view reads is moved out.
template <typename T> pc::amg::Csr<T> AmgFinest<T>::take() {
    return zeroBased(host_) ? copyOf(host_) : std::move(copy_);
}

template <typename T>
std::shared_ptr<Matrix<T>> amgAdopt(const Platform& platform, pc::amg::Csr<T>&& M, bool diagonal) {
    // Read before the arrays are moved out of M, which is left emptied.
    const int nnz = M.nnz();
    std::shared_ptr<HostCsrMatrix<T>> host = std::make_shared<HostCsrMatrixSharedRef<T>>(
        M.m, M.n, nnz, std::make_shared<HostArray<T>>(std::move(M.val)),
        std::make_shared<std::vector<int>>(std::move(M.rowPtr)),
        std::make_shared<std::vector<int>>(std::move(M.colInd)), IndexType::ZeroBased);
    // Only valid when M holds exactly entry i in row i; the mark lets products skip the indices.
    if (diagonal) host->markDiagonal_();
    return platform.adopt(std::move(host));
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template pc::amg::Csr<T> amgHostCopy(const Platform&, const Matrix<T>&);                                 \
    template class AmgFinest<T>;                                                                             \
    template std::shared_ptr<Matrix<T>> amgAdopt(const Platform&, pc::amg::Csr<T>&&, bool);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
