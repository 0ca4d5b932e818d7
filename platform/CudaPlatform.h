// The GPU platform fed from host memory: it converts and optionally reorders the
// caller's data on the host, copies matrix, x and b to the device when it
// prepares them, solves there and copies x back at clean-up. The device copies
// are snapshots: later changes to the caller's host arrays are seen at the next
// preparation.
#pragma once

#include "platform/CudaCsrMatrix.h"
#include "platform/PlatformBase.h"

#include <vector>

namespace Iterative {

// Validates the options shared by both platforms.
void checkCudaOptions(int deviceId, int debug, int useHybridFormat);

class CudaPlatform : public PlatformBase<CudaPlatform> {
public:
    // Validates the options, then checks that the device exists and makes it
    // current for the handle's worker thread.
    CudaPlatform(const Context& context, const vexaSparseCudaOptions* options);
    std::string name() const override { return "cuda"; }
    const vexaSparseCudaOptions& options() const { return options_; }

private:
    friend class PlatformBase<CudaPlatform>;
    // CSR, COO and CSC data: the host stage, then the device stage.
    template <template <typename> class Format, typename T> void prepare_(const Format<T>& format);
    template <typename T> void prepare_(const MatrixFreeDataFormat<T>& format);
    // The device stage: reorder on the host if asked, upload A, x and b.
    template <typename T> void prepare(std::shared_ptr<HostCsrMatrix<T>> A, T* callerX, const T* callerB, int n);
    template <typename T> std::shared_ptr<Vector<T>> makeVector_(T* tag, int n) const;
    template <typename T> std::shared_ptr<Matrix<T>> makeCsrMatrix_(T* tag, int n, int nnz, IndexType index) const;
    template <typename T> std::shared_ptr<const HostCsrMatrix<T>> hostCsr_(const Matrix<T>& A) const {
        return cudaHostCsr(A);
    }
    template <typename T> std::shared_ptr<Matrix<T>> adopt_(std::shared_ptr<HostCsrMatrix<T>> M) const {
        return cudaAdopt(CudaHandles::of(context_), std::move(M));
    }
    void activate() const;
    void copyFromDevice(void* host, const void* device, std::size_t bytes) const override;

    vexaSparseCudaOptions options_;
};

} // namespace Iterative
