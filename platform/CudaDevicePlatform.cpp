/*
 * Prepares caller data that already sits in GPU memory. Each prepare_ first checks the caller's
 * arrays for 16-byte alignment and then makes the configured device current. CSR arrays are read
 * back, checked on the host and wrapped in place. COO and CSC arrays are converted into a newly
 * allocated zero-based CSR matrix, and their values are checked after the conversion. store() then
 * hands the matrix to setMatrix and wraps the caller's x and b. Matrix-free data has no matrix
 * arrays, so it only wraps x and b and keeps the caller's product callback.
 */
#include "platform/CudaDevicePlatform.h"

#include "api/Context.h"
#include "api/Exceptions.h"
#include "convert/CudaConvert.h"
#include "cudalib/CudaBuffer.h"
#include "data/MatrixFree.h"
#include "platform/CudaIndexChecks.h"
#include "platform/PlatformChecks.h"

#include "data/ScalarTypes.h"
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace Iterative {

namespace {

// Every caller array, in order, before anything is allocated.
void checkAlignment(std::initializer_list<std::pair<const char*, const void*>> arrays) {
    // The first misaligned array raises, and its name is the one in the message, so the order of
    // the list decides which error the caller sees.
    for (const auto& [name, pointer] : arrays)
        if (reinterpret_cast<std::uintptr_t>(pointer) % 16 != 0)
            AlignmentException::raise(std::string(name) + "must be " + std::to_string(16) + "-byte aligned");
}

// A matrix without entries has no index or value arrays, but the conversions
// refuse null arrays: they get one-element device arrays, which they do not
// write when nnz is 0.
template <typename T> struct NonNull {
    // Stays null unless a substitute was needed. The NonNull object owns the substitute, so the
    // caller must keep it alive until the conversion that writes through it has returned.
    std::unique_ptr<cudalib::CudaBuffer<int>> index;
    std::unique_ptr<cudalib::CudaBuffer<T>> value;
    // Either a real index pointer passes through unchanged, or the null one is replaced by a fresh
    // one-element array.
    int* operator()(int* p) {
        if (p) return p;
        index = std::make_unique<cudalib::CudaBuffer<int>>(1);
        return index->get();
    }
    T* operator()(T* p) {
        if (p) return p;
        value = std::make_unique<cudalib::CudaBuffer<T>>(1);
        return value->get();
    }
};

} // namespace

// All option checks and the device selection happen in the base constructor.
CudaDevicePlatform::CudaDevicePlatform(const Context& context, const vexaSparseCudaDeviceOptions* options)
    : CudaPlatformBase(context, options) {}

// The vector handle comes from A's own handles, so the matrix and the vectors share one cuBLAS
// context.
template <typename T>
void CudaDevicePlatform::store(std::shared_ptr<CudaCsrMatrix<T>> A, T* x, const T* b, int n) {
    const CudaHandles handles = A->ctx();
    // setMatrix may build the hybrid form here, so any failure in that analysis happens during
    // preparation rather than during the solve.
    setMatrix(A);
    x_.get<T>() = std::make_shared<CudaVectorRef<T>>(handles.blas, n, x);
    b_.get<T>() = std::make_shared<CudaVectorRef<T>>(handles.blas, n, b);
}

template <typename T> void CudaDevicePlatform::prepare_(const CsrDataFormat<T>& f) {
    checkAlignment({{"data.a", f.a},
                    {"data.rowPtr", f.rowPtr},
                    {"data.colInd", f.colInd},
                    {"data.x", f.x},
                    {"data.b", f.b}});
    activate();
    // The products and solves trust the caller's index arrays to stay inside them;
    // the values are read back with them, once.
    const int base = IndexType::fromInt(f.options.indexing).toInt();
    // This runs before the wrapper is made, so a faulty matrix leaves no new matrix stored.
    const std::string fault = deviceCsrArraysFault(f.n, f.nnz, f.rowPtr, f.colInd, f.a, base);
    if (!fault.empty()) DataFormatException::raise(fault);
    // The caller's square matrix is used as n x n, with its arrays shared and not owned.
    store<T>(std::make_shared<CudaCsrMatrixRef<T>>(handles(), f.n, f.n, f.nnz, f.a, f.rowPtr, f.colInd,
                                                   IndexType::fromInt(f.options.indexing)),
             f.x, f.b, f.n);
}

template <typename T> void CudaDevicePlatform::prepare_(const CooDataFormat<T>& f) {
    checkAlignment({{"data.a", f.a},
                    {"data.rowInd", f.rowInd},
                    {"data.colInd", f.colInd},
                    {"data.x", f.x},
                    {"data.b", f.b}});
    activate();
    // The result is always zero-based, whatever the caller's indexing. The final 0 passed to the
    // conversion asks for that base.
    auto A = std::make_shared<CudaCsrMatrixAlloc<T>>(handles(), f.n, f.n, f.nnz, IndexType::ZeroBased);
    NonNull<T> out;
    // rowPtr is not routed through NonNull. Only the nnz-sized column and value arrays can be null
    // when nnz is 0.
    checkConversion(cudaDeviceCoo2csr<T>(f.n, f.nnz, f.colInd, f.rowInd, f.a, out(A->colInd()), A->rowPtr(),
                                         out(A->val()), f.options.indexing, 0),
                    "conversion from coo to csr failed");
    // The values are checked only after the conversion has accepted the indices, so the row and
    // column named in the error are known to be valid.
    checkDeviceCooValues(f.nnz, f.rowInd, f.colInd, f.a, f.options.indexing);
    store<T>(A, f.x, f.b, f.n);
}

template <typename T> void CudaDevicePlatform::prepare_(const CscDataFormat<T>& f) {
    checkAlignment({{"data.a", f.a},
                    {"data.rowInd", f.rowInd},
                    {"data.colPtr", f.colPtr},
                    {"data.x", f.x},
                    {"data.b", f.b}});
    activate();
    auto A = std::make_shared<CudaCsrMatrixAlloc<T>>(handles(), f.n, f.n, f.nnz, IndexType::ZeroBased);
    NonNull<T> out;
    checkConversion(cudaDeviceCsc2csr<T>(f.n, f.nnz, f.colPtr, f.rowInd, f.a, out(A->colInd()), A->rowPtr(),
                                         out(A->val()), f.options.indexing, 0),
                    "conversion from csc to csr failed");
    // The CSC check maps the position of a bad value back to its column through colPtr.
    checkDeviceCscValues(f.n, f.nnz, f.colPtr, f.rowInd, f.a, f.options.indexing);
    store<T>(A, f.x, f.b, f.n);
}

template <typename T> void CudaDevicePlatform::prepare_(const MatrixFreeDataFormat<T>& f) {
    checkAlignment({{"data.x", f.x}, {"data.b", f.b}});
    activate();
    // There is no matrix to take handles from, so the cuBLAS context comes straight from the
    // platform's context.
    auto blas = context_.cublasCtx();
    x_.get<T>() = std::make_shared<CudaVectorRef<T>>(blas, f.n, f.x);
    b_.get<T>() = std::make_shared<CudaVectorRef<T>>(blas, f.n, f.b);
    // Products call the caller's ax with userData. The matrix is n x n, like x and b.
    A_.get<T>() = std::make_shared<MatrixFree<T>>(PlatformType::Cuda, f.n, f.n, f.ax, f.userData);
}

// Gives all four data formats one prepare_ instance for each scalar type.
#define VEXA_INSTANTIATE(T)                                                                                  \
    template void CudaDevicePlatform::prepare_(const CooDataFormat<T>&);                                     \
    template void CudaDevicePlatform::prepare_(const CsrDataFormat<T>&);                                     \
    template void CudaDevicePlatform::prepare_(const CscDataFormat<T>&);                                     \
    template void CudaDevicePlatform::prepare_(const MatrixFreeDataFormat<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
