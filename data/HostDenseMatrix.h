// Small column-major dense matrices in host memory, as the BiCGSTAB(L) and GMRES
// solvers keep their projected systems.
#pragma once

#include "data/HostArray.h"
#include "data/Matrix.h"

#include <cstddef>
#include <memory>

namespace Iterative {

template <typename T> class HostDenseMatrix : public Matrix<T> {
public:
    PlatformType platform() const override { return PlatformType::Host; }
    std::string name() const override { return "host dense matrix"; }

    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override;
    // y <- x, then solves in place in y; the order of the solve is y's length.
    void trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x, Vector<T>& y) const override;

    virtual IndexType index() const = 0;
    virtual int lda() const = 0;
    virtual T* data() = 0;
    virtual const T* data() const = 0;

    // Element (i, j), both given in the index base of the matrix.
    T& operator()(int i, int j) { return data()[offset(i, j)]; }
    const T& operator()(int i, int j) const { return data()[offset(i, j)]; }

private:
    std::ptrdiff_t offset(int i, int j) const {
        const int base = index() == IndexType::OneBased ? 1 : 0;
        return static_cast<std::ptrdiff_t>(j - base) * lda() + (i - base);
    }
};

// m x n elements, zero-filled for real T and uninitialised for complex T. Copies
// of the object share the elements.
template <typename T> class HostDenseMatrixAlloc : public HostDenseMatrix<T> {
public:
    // Negative sizes, or a count that overflows, raise std::bad_alloc.
    HostDenseMatrixAlloc(int m, int n, IndexType index);

    int m() const override { return impl_->m; }
    int n() const override { return impl_->n; }
    IndexType index() const override { return impl_->index; }
    // m, but at least 1 as BLAS demands even of a matrix without rows.
    int lda() const override { return impl_->m > 0 ? impl_->m : 1; }
    T* data() override { return impl_->elements.data(); }
    const T* data() const override { return impl_->elements.data(); }

private:
    struct Impl {
        int m;
        int n;
        IndexType index;
        HostBuffer<T> elements;
    };
    std::shared_ptr<Impl> impl_;
};

// Wraps column-major elements owned elsewhere.
template <typename T> class HostDenseMatrixRef : public HostDenseMatrix<T> {
public:
    HostDenseMatrixRef(int m, int n, T* data, int lda, IndexType index)
        : m_(m), n_(n), data_(data), lda_(lda), index_(index) {}

    int m() const override { return m_; }
    int n() const override { return n_; }
    IndexType index() const override { return index_; }
    int lda() const override { return lda_; }
    T* data() override { return data_; }
    const T* data() const override { return data_; }

private:
    int m_;
    int n_;
    T* data_;
    int lda_;
    IndexType index_;
};

} // namespace Iterative
