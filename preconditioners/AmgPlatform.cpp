#include "preconditioners/AmgPlatform.h"

#include "api/Exceptions.h"
#include "data/HostCsrMatrix.h"
#include "platform/CudaCsrMatrix.h"
#include "platform/Platform.h"

#include <utility>

namespace Iterative {

namespace {

template <typename T> pc::amg::Csr<T> copyHost(const HostCsrMatrix<T>& H) {
    pc::amg::Csr<T> M;
    M.m = H.m();
    M.n = H.n();
    const int base = H.index().toInt();
    const int nnz = H.nnz();
    M.rowPtr.resize(static_cast<std::size_t>(M.m) + 1);
    for (int i = 0; i <= M.m; ++i)
        M.rowPtr[i] = H.rowPtr()[i] - base;
    M.colInd.resize(static_cast<std::size_t>(nnz));
    M.val.resize(static_cast<std::size_t>(nnz));
    for (int q = 0; q < nnz; ++q) {
        M.colInd[q] = H.colInd()[q] - base;
        M.val[q] = H.val()[q];
    }
    return M;
}

} // namespace

template <typename T> pc::amg::Csr<T> amgHostCopy(const Matrix<T>& A) {
    if (const auto* H = dynamic_cast<const HostCsrMatrix<T>*>(&A)) return copyHost(*H);
    if (const auto* C = dynamic_cast<const CudaCsrMatrix<T>*>(&A)) return copyHost(*C->host());
    NotImplementedException::raise("amg preconditioning of " + A.name());
}

template <typename T> std::shared_ptr<Matrix<T>> amgAdopt(const Matrix<T>& like, pc::amg::Csr<T>&& M) {
    const int nnz = M.nnz();
    auto host = std::make_shared<HostCsrMatrixSharedRef<T>>(
        M.m, M.n, nnz, std::make_shared<HostArray<T>>(std::move(M.val)),
        std::make_shared<std::vector<int>>(std::move(M.rowPtr)),
        std::make_shared<std::vector<int>>(std::move(M.colInd)), IndexType::ZeroBased);
    if (const auto* C = dynamic_cast<const CudaCsrMatrix<T>*>(&like))
        return std::make_shared<CudaCsrMatrixAlloc<T>>(C->ctx(), std::move(host));
    return host;
}

const std::vector<int>* amgSolvingOrder(const Platform& platform) {
    return platform.solvingOrder();
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template pc::amg::Csr<T> amgHostCopy(const Matrix<T>&);                                                  \
    template std::shared_ptr<Matrix<T>> amgAdopt(const Matrix<T>&, pc::amg::Csr<T>&&);
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
