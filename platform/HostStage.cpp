#include "platform/HostStage.h"

#include "convert/HostCooConvert.h"
#include "convert/HostCscConvert.h"
#include "data/ScalarTypes.h"
#include "platform/PlatformChecks.h"

namespace Iterative {

namespace {

// A matrix without entries has no index or value arrays, but the conversions
// refuse null arrays: they get these, which they do not write when nnz is 0.
template <typename T> struct NonNull {
    int index = 0;
    T value{};
    int* operator()(int* p) { return p ? p : &index; }
    T* operator()(T* p) { return p ? p : &value; }
};

} // namespace

template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CsrDataFormat<T>& f) {
    const IndexType index = IndexType::fromInt(f.options.indexing);
    checkCsrArrays(f.n, f.nnz, f.rowPtr, f.colInd, f.a, index.toInt());
    // Wrapped in place: the caller's arrays are only read.
    return std::make_shared<HostCsrMatrixRef<T>>(
        f.n, f.n, f.nnz, const_cast<T*>(f.a), const_cast<int*>(f.rowPtr), const_cast<int*>(f.colInd), index);
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CooDataFormat<T>& f) {
    auto A = std::make_shared<HostCsrMatrixAlloc<T>>(f.n, f.n, f.nnz, IndexType::ZeroBased);
    NonNull<T> out;
    checkConversion(hostCoo2csr<T>(f.n, f.nnz, f.colInd, f.rowInd, f.a, out(A->colInd()), A->rowPtr(),
                                   out(A->val()), f.options.indexing, 0),
                    "conversion from coo to csr failed");
    checkCooValues(f.nnz, f.rowInd, f.colInd, f.a, IndexType::fromInt(f.options.indexing).toInt());
    return A;
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CscDataFormat<T>& f) {
    // The conversion takes its entry count from the column pointers: they must
    // span exactly the nnz entries the arrays hold.
    const int base = IndexType::fromInt(f.options.indexing).toInt();
    checkCscSpan(f.n, f.nnz, f.colPtr, base);
    auto A = std::make_shared<HostCsrMatrixAlloc<T>>(f.n, f.n, f.nnz, IndexType::ZeroBased);
    NonNull<T> out;
    checkConversion(hostCsc2csr<T>(f.n, f.nnz, f.colPtr, f.rowInd, f.a, out(A->colInd()), A->rowPtr(),
                                   out(A->val()), f.options.indexing, 0),
                    "conversion from csc to csr failed");
    checkCscValues(f.n, f.colPtr, f.rowInd, f.a, base);
    return A;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CsrDataFormat<T>&);                       \
    template std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CooDataFormat<T>&);                       \
    template std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CscDataFormat<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
