// The GPU platform fed from host memory: it converts and optionally reorders the
// caller's data on the host, copies matrix, x and b to the device when it
// prepares them, solves there and copies x back after every solve. The device
// copies are snapshots: later changes to the caller's host arrays are seen at the
// next preparation.
#pragma once

#include "platform/CudaPlatformBase.h"

namespace Iterative {

class CudaPlatform : public CudaPlatformBase<CudaPlatform, vexaSparseCudaOptions> {
public:
    // Validates the options, then checks that the device exists and makes it
    // current for the handle's worker thread.
    CudaPlatform(const Context& context, const vexaSparseCudaOptions* options);
    std::string name() const override { return "cuda"; }

private:
    friend class PlatformBase<CudaPlatform>;
    friend class CudaPlatformBase<CudaPlatform, vexaSparseCudaOptions>;
    static void checkOwnOptions(const vexaSparseCudaOptions& options);
    // CSR, COO and CSC data: the host stage, then the device stage.
    template <template <typename> class Format, typename T> void prepare_(const Format<T>& format);
    template <typename T> void prepare_(const MatrixFreeDataFormat<T>& format);
    // The device stage: reorder on the host if asked, upload A, x and b.
    template <typename T>
    void prepare(std::shared_ptr<HostCsrMatrix<T>> A, const T* callerX, const T* callerB, int n);
    // x back into the caller's array, in the caller's ordering.
    template <typename T> void afterSolve_(const CallerVectors<T>& caller);
};

} // namespace Iterative
