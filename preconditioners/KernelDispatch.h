// Where a preconditioner's set-up computes. A kernel runs where the matrix it
// reads lives: its device twin (pc/cuda/) for a matrix in device memory, its
// host kernel (pc/) otherwise; the two of a pair take the same arguments, the
// arrays of the matrices in their own memory. Set-ups that compute on the host
// whatever the platform read the platform's host CSR copy and hand their result
// back through Platform::adopt.
#pragma once

#include "api/Exceptions.h"
#include "data/CsrMatrix.h"
#include "platform/Platform.h"

#include <memory>
#include <utility>

namespace Iterative {

// A as a CSR matrix. A matrix of another kind (matrix-free, dense) has no
// entries to build from: NotImplementedException with the preconditioner's text.
template <typename T> const CsrMatrix<T>& csrOf(const Matrix<T>& A, const char* preconditioner) {
    const auto* csr = dynamic_cast<const CsrMatrix<T>*>(&A);
    if (!csr) NotImplementedException::raise(preconditioner);
    return *csr;
}

// A has entries a set-up can read: a CSR matrix, or a distributed matrix (the MPI
// platform), whose rank's diagonal block is the platform's host copy. Other kinds:
// NotImplementedException with the preconditioner's text, as for csrOf.
template <typename T> void requireEntries(const Matrix<T>& A, const char* preconditioner) {
    if (A.platform() != PlatformType::Mpi) csrOf(A, preconditioner);
}

// A new n x n CSR matrix of the platform's kind with room for nnz entries.
template <typename T>
std::shared_ptr<CsrMatrix<T>> makeCsr(const Platform& platform, int n, int nnz, IndexType index) {
    auto M = std::dynamic_pointer_cast<CsrMatrix<T>>(
        platform.makeCsrMatrix(static_cast<T*>(nullptr), n, nnz, index));
    if (!M) InternalException::raise("the platform made no csr matrix");
    return M;
}

inline bool onDevice(PlatformType where) {
    return where == PlatformType::Cuda;
}

// Runs hostKernel or deviceKernel, whichever computes where A lives, with args.
template <typename T, typename HostKernel, typename DeviceKernel, typename... Args>
void runKernel(const Matrix<T>& A, HostKernel hostKernel, DeviceKernel deviceKernel, Args&&... args) {
    if (onDevice(A.platform()))
        deviceKernel(std::forward<Args>(args)...);
    else
        hostKernel(std::forward<Args>(args)...);
}

// The device sparse-library handle of a matrix in device memory, for device
// kernels that call the library; InternalException for any other matrix.
template <typename T> void* deviceSparseHandle(const Matrix<T>& A);

} // namespace Iterative
