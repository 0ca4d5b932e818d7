// CSR matrices in the memory of one GPU, with cuSPARSE doing the products and
// triangular solves. What cuSPARSE derives from the arrays is cached with the
// matrix and never invalidated, so a matrix's arrays must not change once a
// product, solve or host copy has been made from them:
//   - one product plan (workspace) per operation, made on first use;
//   - the pre-analysed non-transposed product form, built by hybrid() and used by
//     every later non-transposed product (transposed products keep the CSR plan);
//   - one triangular-solve analysis for NoTrans and one for the transposed
//     operations (real matrices share it between Trans and ConjTrans, complex
//     ones keep one each);
//   - the host copy made by host().
#pragma once

#include "data/CsrMatrix.h"
#include "data/HostCsrMatrix.h"
#include "platform/CudaBlas.h"
#include "platform/Cusparse.h"

#include "cudalib/CudaBuffer.h"

namespace Iterative {

class Context;

// The library handles a device object works with, kept alive by it.
struct CudaHandles {
    std::shared_ptr<Cusparse::Context> sparse;
    std::shared_ptr<Cublas::Context> blas;
    static CudaHandles of(const Context& context);
};

template <typename T> class CudaCsrMatrix : public CsrMatrix<T> {
public:
    CudaCsrMatrix(CudaHandles handles, IndexType index);

    PlatformType platform() const override { return PlatformType::Cuda; }
    std::string name() const override { return "cuda csr matrix"; }
    IndexType index() const override { return descriptor_.index; }

    // x and y are used as contiguous device arrays. A matrix marked diagonal
    // multiplies by the library's pointwise kernel, any other through cuSPARSE.
    void mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const override;
    void markDiagonal_() override { diagonal_ = true; }
    bool isDiagonal() const { return diagonal_; }
    // Solves with the triangle and diagonal kind of this view's descriptor.
    void trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x, Vector<T>& y) const override;

    // A CudaCsrMatrixRef over this matrix's arrays whose descriptor marks the
    // triangle; its caches are its own. It does not keep this matrix alive.
    std::shared_ptr<Matrix<T>> makeMatrixView_(SideType side, DiagType diag) const override;
    // A new CudaCsrMatrixAlloc holding the (conjugate) transpose.
    std::shared_ptr<Matrix<T>> transpose_(bool conjugate) const override;

    // Builds, once, the pre-analysed form every later non-transposed product uses.
    const Cusparse::Product& hybrid() const;
    bool hasHybrid() const { return hybrid_ != nullptr; }
    const Cusparse::Analysis& analysis(TransOp op) const;
    // The host copy, made on first call (or given at upload).
    std::shared_ptr<HostCsrMatrix<T>> host() const;

    const Cusparse::Descriptor& descriptor() const { return descriptor_; }
    const CudaHandles& ctx() const { return handles_; }

protected:
    Cusparse::Descriptor descriptor_;
    mutable std::shared_ptr<HostCsrMatrix<T>> host_;
    // Drops every cache before the arrays they were made from go.
    void releaseCaches();

private:
    std::shared_ptr<Cusparse::SparseMatrix> sparseMatrix() const;

    CudaHandles handles_;
    bool diagonal_ = false;
    mutable std::shared_ptr<Cusparse::Analysis> analysisNoTrans_;
    mutable std::shared_ptr<Cusparse::Analysis> analysisTrans_;
    mutable std::shared_ptr<Cusparse::Analysis> analysisConjTrans_;
    mutable std::shared_ptr<Cusparse::Product> hybrid_;
    mutable std::shared_ptr<Cusparse::Product> products_[3];
    mutable std::shared_ptr<Cusparse::SparseMatrix> sparseMatrix_;
};

// Owns its three device arrays, contents undefined until filled.
template <typename T> class CudaCsrMatrixAlloc : public CudaCsrMatrix<T> {
public:
    CudaCsrMatrixAlloc(CudaHandles handles, int m, int n, int nnz, IndexType index);
    // Uploads a host matrix, which becomes this matrix's host copy.
    CudaCsrMatrixAlloc(CudaHandles handles, std::shared_ptr<HostCsrMatrix<T>> host);
    ~CudaCsrMatrixAlloc() override { this->releaseCaches(); }

    int m() const override { return m_; }
    int n() const override { return n_; }
    int nnz() const override { return nnz_; }
    T* val() override { return values_.get(); }
    int* rowPtr() override { return rowPtr_.get(); }
    int* colInd() override { return colInd_.get(); }
    const T* val() const override { return values_.get(); }
    const int* rowPtr() const override { return rowPtr_.get(); }
    const int* colInd() const override { return colInd_.get(); }

private:
    int m_;
    int n_;
    int nnz_;
    cudalib::CudaBuffer<T> values_;
    cudalib::CudaBuffer<int> colInd_;
    cudalib::CudaBuffer<int> rowPtr_;
};

// Device arrays owned by someone else.
template <typename T> class CudaCsrMatrixRef : public CudaCsrMatrix<T> {
public:
    CudaCsrMatrixRef(CudaHandles handles, int m, int n, int nnz, T* values, int* rowPtr, int* colInd,
                     IndexType index)
        : CudaCsrMatrix<T>(std::move(handles), index), m_(m), n_(n), nnz_(nnz), values_(values),
          rowPtr_(rowPtr), colInd_(colInd) {}
    // Read-only arrays, such as the caller's matrix.
    CudaCsrMatrixRef(CudaHandles handles, int m, int n, int nnz, const T* values, const int* rowPtr,
                     const int* colInd, IndexType index)
        : CudaCsrMatrixRef(std::move(handles), m, n, nnz, const_cast<T*>(values), const_cast<int*>(rowPtr),
                           const_cast<int*>(colInd), index) {}
    // A triangular view.
    CudaCsrMatrixRef(const CudaCsrMatrix<T>& source, SideType side, DiagType diag);

    int m() const override { return m_; }
    int n() const override { return n_; }
    int nnz() const override { return nnz_; }
    T* val() override { return values_; }
    int* rowPtr() override { return rowPtr_; }
    int* colInd() override { return colInd_; }
    const T* val() const override { return values_; }
    const int* rowPtr() const override { return rowPtr_; }
    const int* colInd() const override { return colInd_; }

private:
    int m_;
    int n_;
    int nnz_;
    T* values_;
    int* rowPtr_;
    int* colInd_;
};

// The set-up operations both CUDA platforms give the preconditioners: A's host
// copy (A must be a CudaCsrMatrix, otherwise InternalException), and a host
// matrix of any m x n uploaded, kept as the upload's host copy.
template <typename T> std::shared_ptr<const HostCsrMatrix<T>> cudaHostCsr(const Matrix<T>& A);
template <typename T>
std::shared_ptr<Matrix<T>> cudaAdopt(const CudaHandles& handles, std::shared_ptr<HostCsrMatrix<T>> M);

// Whole-matrix copies between host and device memory and within the device:
// values (nnz), column indices (nnz), row pointers (m + 1), one copy each, counts
// taken from the destination, which must already have the source's sizes.
template <typename T> void copy(const HostCsrMatrix<T>& source, CudaCsrMatrix<T>& destination);
template <typename T> void copy(const CudaCsrMatrix<T>& source, HostCsrMatrix<T>& destination);
template <typename T> void copy(const CudaCsrMatrix<T>& source, CudaCsrMatrix<T>& destination);

} // namespace Iterative
