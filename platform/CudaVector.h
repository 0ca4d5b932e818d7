// Vectors in the memory of one GPU, with cuBLAS doing the arithmetic. They share
// the library handle's cuBLAS handle, which they keep alive.
#pragma once

#include "cudalib/CudaBuffer.h"
#include "data/Vector.h"
#include "platform/CudaBlas.h"

namespace Iterative {

template <typename T> class CudaVector : public Vector<T> {
public:
    explicit CudaVector(std::shared_ptr<Cublas::Context> ctx) : ctx_(std::move(ctx)) {}

    PlatformType platform() const override { return PlatformType::Cuda; }
    std::string name() const override { return "cuda vector"; }

    void fill_(T a) override;
    // A CudaVectorAlloc of the same length, stride 1, contents undefined.
    std::shared_ptr<Vector<T>> clone_() const override;
    void axpy_(T a, const Vector<T>& x) override;
    void copy_(const Vector<T>& x) override;
    // sum conj(y_i) * this_i, as on the host
    T dot_(const Vector<T>& y) const override;
    vexa::Real<T> nrm2_() const override;
    void scal_(T a) override;

    const std::shared_ptr<Cublas::Context>& ctx() const { return ctx_; }

private:
    std::shared_ptr<Cublas::Context> ctx_;
};

// Owns n*stride device elements.
template <typename T> class CudaVectorAlloc : public CudaVector<T> {
public:
    CudaVectorAlloc(std::shared_ptr<Cublas::Context> ctx, int n, int stride = 1);
    // Also copies n elements from host memory.
    CudaVectorAlloc(std::shared_ptr<Cublas::Context> ctx, int n, const T* host, int stride = 1);

    int n() const override { return n_; }
    int inc() const override { return stride_; }
    T* val() override { return buffer_.get(); }
    const T* val() const override { return buffer_.get(); }

private:
    int n_;
    int stride_;
    cudalib::CudaBuffer<T> buffer_;
};

// Device memory owned by someone else.
template <typename T> class CudaVectorRef : public CudaVector<T> {
public:
    CudaVectorRef(std::shared_ptr<Cublas::Context> ctx, int n, T* val, int stride = 1)
        : CudaVector<T>(std::move(ctx)), n_(n), stride_(stride), val_(val) {}
    // Read-only data such as a right-hand side; nothing writes through such a view.
    CudaVectorRef(std::shared_ptr<Cublas::Context> ctx, int n, const T* val, int stride = 1)
        : CudaVectorRef(std::move(ctx), n, const_cast<T*>(val), stride) {}

    int n() const override { return n_; }
    int inc() const override { return stride_; }
    T* val() override { return val_; }
    const T* val() const override { return val_; }

private:
    int n_;
    int stride_;
    T* val_;
};

} // namespace Iterative
