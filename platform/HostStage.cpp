#include "platform/HostStage.h"

#include "convert/HostCooConvert.h"
#include "convert/HostCscConvert.h"
#include "data/ScalarTypes.h"
#include "platform/PlatformChecks.h"

namespace Iterative {

template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CsrDataFormat<T>& f) {
    const IndexType index = IndexType::fromInt(f.options.indexing);
    checkCsrArrays(f.n, f.nnz, f.rowPtr, f.colInd, index.toInt());
    // Wrapped in place: the caller's arrays are only read.
    return std::make_shared<HostCsrMatrixRef<T>>(
        f.n, f.n, f.nnz, const_cast<T*>(f.a), const_cast<int*>(f.rowPtr), const_cast<int*>(f.colInd), index);
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CooDataFormat<T>& f) {
    auto A = std::make_shared<HostCsrMatrixAlloc<T>>(f.n, f.n, f.nnz, IndexType::ZeroBased);
    checkConversion(hostCoo2csr<T>(f.n, f.nnz, f.colInd, f.rowInd, f.a, A->colInd(), A->rowPtr(), A->val(),
                                   f.options.indexing, 0),
                    "conversion from coo to csr failed");
    return A;
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CscDataFormat<T>& f) {
    // The conversion takes its entry count from the column pointers: they must
    // span exactly the nnz entries the arrays hold.
    checkCscSpan(f.n, f.nnz, f.colPtr, IndexType::fromInt(f.options.indexing).toInt());
    auto A = std::make_shared<HostCsrMatrixAlloc<T>>(f.n, f.n, f.nnz, IndexType::ZeroBased);
    checkConversion(hostCsc2csr<T>(f.n, f.nnz, f.colPtr, f.rowInd, f.a, A->colInd(), A->rowPtr(), A->val(),
                                   f.options.indexing, 0),
                    "conversion from csc to csr failed");
    return A;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CsrDataFormat<T>&);                       \
    template std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CooDataFormat<T>&);                       \
    template std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CscDataFormat<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
