/*
 * Gives device kernels the sparse-library handle held in the context of a CUDA CSR matrix, for
 * each of the four scalar types.
 */
#include "preconditioners/KernelDispatch.h"

#include "platform/CudaCsrMatrix.h"

namespace Iterative {

template <typename T> void* deviceSparseHandle(const Matrix<T>& A) {
    const auto* D = dynamic_cast<const CudaCsrMatrix<T>*>(&A);
    // Any other matrix kind is an internal error, not one reported to the caller.
    if (!D) InternalException::raise("a device kernel was given no cuda csr matrix");
    return D->ctx().sparse->get();
}

template void* deviceSparseHandle(const Matrix<float>&);
template void* deviceSparseHandle(const Matrix<double>&);
template void* deviceSparseHandle(const Matrix<vexa::Complex<float>>&);
template void* deviceSparseHandle(const Matrix<vexa::Complex<double>>&);

} // namespace Iterative
