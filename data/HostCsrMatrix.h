// CSR matrices in host memory, in three storage variants: HostCsrMatrixAlloc owns
// its arrays, HostCsrMatrixRef wraps arrays owned elsewhere, and
// HostCsrMatrixSharedRef holds them through shared pointers so that several
// matrices can share one sparsity pattern. The index base lives only in
// position 3 of the sparse BLAS descriptor.
#pragma once

#include "data/CsrMatrix.h"
#include "data/HostArray.h"

#include <memory>
#include <vector>

namespace Iterative {

template <typename T> class HostCsrMatrix : public CsrMatrix<T> {
public:
    PlatformType platform() const override { return PlatformType::Host; }
    std::string name() const override { return "host csr matrix"; }
    IndexType index() const override { return IndexType::fromChar(descriptor()->code[3]); }

    // x and y are used as contiguous arrays; their strides are not consulted.
    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override;
    T mvmDot_(const Vector<T>& x, Vector<T>& y) const override;
    std::pair<vexa::Real<T>, T> axpyMvmDot_(T a, const Vector<T>& q, Vector<T>& r,
                                            Vector<T>& z) const override;
    // One pass each when Dinv is a host diagonal matrix and every vector is contiguous.
    void residual_(const Matrix<T>* Dinv, const Vector<T>& b, const Vector<T>& x, Vector<T>& r, T s,
                   Vector<T>* d) const override;
    void smoothStart_(const Matrix<T>& Dinv, const Vector<T>& b, T c0, T c1, T c2, bool last, Vector<T>& r,
                      Vector<T>& dn, Vector<T>& x) const override;
    void smoothStep_(const Matrix<T>& Dinv, const Vector<T>& d, T c1, T c2, bool addD, bool last,
                     Vector<T>& r, Vector<T>& dn, Vector<T>& x) const override;
    void gaussSeidel_(const Matrix<T>& Dinv, const Vector<T>& b, bool forward, bool zero, Vector<T>& x,
                      Vector<T>& scratch) const override;
    // On a view the triangle and diagonal kind come from the descriptor and side
    // and diag are ignored; on a plain matrix side and diag choose them.
    void trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x, Vector<T>& y) const override;

    // Descriptor type "D".
    void markDiagonal_() override { descriptor()->code[0] = MatrixType(MatrixType::Diagonal).blasChar(); }
    bool isDiagonal() const { return descriptor()->code[0] == MatrixType(MatrixType::Diagonal).blasChar(); }

    // A HostCsrMatrixRef over this matrix's arrays with descriptor type "T".
    std::shared_ptr<Matrix<T>> makeMatrixView_(SideType side, DiagType diag) const override;
    // A new HostCsrMatrixAlloc of n() x m() in the same index base.
    std::shared_ptr<Matrix<T>> transpose_(bool conjugate) const override;

    virtual MklDescriptor* descriptor() = 0;
    virtual const MklDescriptor* descriptor() const = 0;
};

// Owns its arrays. Row pointer and column indices start zero-filled, values
// zero-filled for real T and uninitialised for complex T. Negative sizes raise
// std::bad_alloc.
template <typename T> class HostCsrMatrixAlloc : public HostCsrMatrix<T> {
public:
    HostCsrMatrixAlloc(int m, int n, int nnz, IndexType index);

    int m() const override { return m_; }
    int n() const override { return n_; }
    int nnz() const override { return nnz_; }
    T* val() override { return values_.data(); }
    int* rowPtr() override { return rowPtr_.data(); }
    int* colInd() override { return colInd_.data(); }
    const T* val() const override { return values_.data(); }
    const int* rowPtr() const override { return rowPtr_.data(); }
    const int* colInd() const override { return colInd_.data(); }
    MklDescriptor* descriptor() override { return &descriptor_; }
    const MklDescriptor* descriptor() const override { return &descriptor_; }

private:
    int m_;
    int n_;
    int nnz_;
    HostBuffer<T> values_;
    std::vector<int> rowPtr_;
    std::vector<int> colInd_;
    MklDescriptor descriptor_;
};

// Wraps arrays that must outlive it; mutable access writes into them.
template <typename T> class HostCsrMatrixRef : public HostCsrMatrix<T> {
public:
    HostCsrMatrixRef(int m, int n, int nnz, T* values, int* rowPtr, int* colInd, IndexType index);
    // indexing 1 is one-based, anything else zero-based.
    HostCsrMatrixRef(int m, int n, int nnz, T* values, int* rowPtr, int* colInd, int indexing)
        : HostCsrMatrixRef(m, n, nnz, values, rowPtr, colInd, IndexType::fromInt(indexing)) {}

    int m() const override { return m_; }
    int n() const override { return n_; }
    int nnz() const override { return nnz_; }
    T* val() override { return values_; }
    int* rowPtr() override { return rowPtr_; }
    int* colInd() override { return colInd_; }
    const T* val() const override { return values_; }
    const int* rowPtr() const override { return rowPtr_; }
    const int* colInd() const override { return colInd_; }
    MklDescriptor* descriptor() override { return &descriptor_; }
    const MklDescriptor* descriptor() const override { return &descriptor_; }

private:
    int m_;
    int n_;
    int nnz_;
    T* values_;
    int* rowPtr_;
    int* colInd_;
    MklDescriptor descriptor_;
};

// Shares its arrays; each is freed when its last holder goes. The constructors
// raise std::out_of_range when an array is missing or shorter than the sizes
// say (values and column indices nnz, row pointer m + 1).
template <typename T> class HostCsrMatrixSharedRef : public HostCsrMatrix<T> {
public:
    using ValueArray = HostArray<T>;
    using IndexArray = std::vector<int>;

    HostCsrMatrixSharedRef(int m, int n, int nnz, std::shared_ptr<ValueArray> values,
                           std::shared_ptr<IndexArray> rowPtr, std::shared_ptr<IndexArray> colInd,
                           IndexType index);
    // Shares a pattern and allocates a new values array of nnz elements
    // (zero-filled for real T, uninitialised for complex T).
    HostCsrMatrixSharedRef(int m, int n, int nnz, std::shared_ptr<IndexArray> rowPtr,
                           std::shared_ptr<IndexArray> colInd, IndexType index);

    int m() const override { return m_; }
    int n() const override { return n_; }
    int nnz() const override { return nnz_; }
    T* val() override { return values_->data(); }
    int* rowPtr() override { return rowPtr_->data(); }
    int* colInd() override { return colInd_->data(); }
    const T* val() const override { return values_->data(); }
    const int* rowPtr() const override { return rowPtr_->data(); }
    const int* colInd() const override { return colInd_->data(); }
    MklDescriptor* descriptor() override { return &descriptor_; }
    const MklDescriptor* descriptor() const override { return &descriptor_; }

private:
    int m_;
    int n_;
    int nnz_;
    std::shared_ptr<ValueArray> values_;
    std::shared_ptr<IndexArray> rowPtr_;
    std::shared_ptr<IndexArray> colInd_;
    MklDescriptor descriptor_;
};

} // namespace Iterative
