// The GPU platform for data the caller already keeps in device memory: CSR
// arrays and x and b are used in place, COO and CSC input is converted to CSR on
// the device. Every caller array must be 16-byte aligned.
#pragma once

#include "platform/CudaPlatformBase.h"

namespace Iterative {

class CudaDevicePlatform : public CudaPlatformBase<CudaDevicePlatform, vexaSparseCudaDeviceOptions> {
public:
    // Validates the options, then checks that the device exists and makes it
    // current for the handle's worker thread.
    CudaDevicePlatform(const Context& context, const vexaSparseCudaDeviceOptions* options);
    std::string name() const override { return "cuda device"; }

private:
    friend class PlatformBase<CudaDevicePlatform>;
    template <typename T> void prepare_(const CooDataFormat<T>& format);
    template <typename T> void prepare_(const CsrDataFormat<T>& format);
    template <typename T> void prepare_(const CscDataFormat<T>& format);
    template <typename T> void prepare_(const MatrixFreeDataFormat<T>& format);
    template <typename T> void store(std::shared_ptr<CudaCsrMatrix<T>> A, T* x, const T* b, int n);
    bool callerArraysOnDevice() const override { return true; }
};

} // namespace Iterative
