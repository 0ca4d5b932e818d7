// The GPU platform for data the caller already keeps in device memory: CSR
// arrays and x and b are used in place, COO and CSC input is converted to CSR on
// the device. Every caller array must be 16-byte aligned.
#pragma once

#include "platform/CudaPlatform.h"

namespace Iterative {

class CudaDevicePlatform : public PlatformBase<CudaDevicePlatform> {
public:
    CudaDevicePlatform(const Context& context, const vexaSparseCudaDeviceOptions* options);
    std::string name() const override { return "cuda device"; }
    const vexaSparseCudaDeviceOptions& options() const { return options_; }

private:
    friend class PlatformBase<CudaDevicePlatform>;
    template <typename T> void prepare_(const CooDataFormat<T>& format);
    template <typename T> void prepare_(const CsrDataFormat<T>& format);
    template <typename T> void prepare_(const CscDataFormat<T>& format);
    template <typename T> void prepare_(const MatrixFreeDataFormat<T>& format);
    template <typename T> void store(std::shared_ptr<CudaCsrMatrix<T>> A, T* x, const T* b, int n);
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

    vexaSparseCudaDeviceOptions options_;
};

} // namespace Iterative
