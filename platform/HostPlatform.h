// The host platform: works in host memory, directly on the caller's arrays
// wherever it can.
#pragma once

#include "platform/PlatformBase.h"

namespace Iterative {

template <typename T> class HostCsrMatrix;

class HostPlatform : public PlatformBase<HostPlatform> {
public:
    HostPlatform(const Context& context, const vexaSparseHostOptions* options);
    std::string name() const override { return "host"; }
    const vexaSparseHostOptions& options() const { return options_; }

private:
    friend class PlatformBase<HostPlatform>;
    // CSR, COO and CSC data.
    template <template <typename> class Format, typename T> void prepare_(const Format<T>& format);
    template <typename T> void prepare_(const MatrixFreeDataFormat<T>& format);
    // Stores the prepared matrix, reordered when the options ask for it.
    template <typename T> void prepare(std::shared_ptr<HostCsrMatrix<T>> A, int n);
    // With reordering: the caller's x and b into the platform's copies, and x back.
    template <typename T> void beforeSolve_(const CallerVectors<T>& caller);
    template <typename T> void afterSolve_(const CallerVectors<T>& caller);
    template <typename T> std::shared_ptr<Vector<T>> makeVector_(T* tag, int n) const;
    template <typename T>
    std::shared_ptr<Matrix<T>> makeCsrMatrix_(T* tag, int n, int nnz, IndexType index) const;
    template <typename T> std::shared_ptr<const HostCsrMatrix<T>> hostCsr_(const Matrix<T>& A) const;
    template <typename T> std::shared_ptr<Matrix<T>> adopt_(std::shared_ptr<HostCsrMatrix<T>> M) const;

    vexaSparseHostOptions options_;
};

} // namespace Iterative
