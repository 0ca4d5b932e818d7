// What the two CUDA platforms share: the checks of their common options and the
// choice of device, making that device current before every solve (another plan
// of the handle may have made another one current), copies from the device, the
// work vectors and matrices they make there and the hybrid format of the matrix.
#pragma once

#include "api/Context.h"
#include "api/DefaultValues.h"
#include "cudalib/Device.h"
#include "platform/CudaCsrMatrix.h"
#include "platform/CudaVector.h"
#include "platform/PlatformBase.h"

#include <cstddef>

namespace Iterative {

// Raises the argument error for the first of deviceId, debug and useHybridFormat
// that is out of range.
void checkCudaOptions(int deviceId, int debug, int useHybridFormat);
// Makes device deviceId current for the calling thread.
void activateCudaDevice(int deviceId);
// host <- bytes of device memory.
void copyFromCudaDevice(void* host, const void* device, std::size_t bytes);

template <typename Derived, typename Options> class CudaPlatformBase : public PlatformBase<Derived> {
public:
    const Options& options() const { return options_; }

protected:
    // Validates the common options, then the platform's own (Derived::checkOwnOptions),
    // then checks that the device exists and makes it current for the handle's
    // worker thread.
    CudaPlatformBase(const Context& context, const Options* options)
        : PlatformBase<Derived>(context), options_(copyOrDefault(options)) {
        checkCudaOptions(options_.deviceId, options_.debug, options_.useHybridFormat);
        Derived::checkOwnOptions(options_);
        cudalib::selectDevice(options_.deviceId);
    }
    static void checkOwnOptions(const Options&) {}

    void activate() const { activateCudaDevice(options_.deviceId); }
    CudaHandles handles() const { return CudaHandles::of(this->context_); }
    // Stores the prepared matrix, pre-analysed when the options ask for the hybrid format.
    template <typename T> void setMatrix(std::shared_ptr<CudaCsrMatrix<T>> A) {
        if (options_.useHybridFormat == 1) A->hybrid();
        this->A_.template get<T>() = std::move(A);
    }

    template <typename T> void beforeSolve_(const CallerVectors<T>&) { activate(); }
    template <typename T> std::shared_ptr<Vector<T>> makeVector_(T*, int n) const {
        return std::make_shared<CudaVectorAlloc<T>>(this->context_.cublasCtx(), n);
    }
    template <typename T>
    std::shared_ptr<Matrix<T>> makeCsrMatrix_(T*, int n, int nnz, IndexType index) const {
        return std::make_shared<CudaCsrMatrixAlloc<T>>(handles(), n, n, nnz, index);
    }
    template <typename T> std::shared_ptr<const HostCsrMatrix<T>> hostCsr_(const Matrix<T>& A) const {
        return cudaHostCsr(A);
    }
    template <typename T> std::shared_ptr<Matrix<T>> adopt_(std::shared_ptr<HostCsrMatrix<T>> M) const {
        return cudaAdopt(handles(), std::move(M));
    }

private:
    friend class PlatformBase<Derived>;
    void copyFromDevice(void* host, const void* device, std::size_t bytes) const override {
        copyFromCudaDevice(host, device, bytes);
    }

    Options options_;
};

} // namespace Iterative
