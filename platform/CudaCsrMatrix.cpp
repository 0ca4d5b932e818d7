/*
 * Device CSR matrix on cuSPARSE. The matrix lazily builds and caches a sparse-matrix object, one
 * product plan per operation, an optional hybrid product plan, triangular-solve analyses and a
 * host copy; releaseCaches drops them all. Products use a diagonal kernel, the hybrid plan or a
 * per-operation plan, and solves reuse the analysis of their operation. CudaCsrMatrixAlloc owns
 * device storage, while CudaCsrMatrixRef views another matrix's arrays with a triangular
 * descriptor.
 */
#include "platform/CudaCsrMatrix.h"

#include "api/Context.h"
#include "cudalib/Algorithm.h"
#include "cudalib/ErrorCheckers.h"
#include "platform/CudaVector.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <vector>

namespace Iterative {

namespace device = cudalib::device;

namespace {

// A size as an element count; a negative one cannot be allocated.
std::size_t count(int size) {
    // Casting -1 straight to size_t would give a huge count; it is reported as an allocation
    // failure instead.
    if (size < 0) throw std::bad_alloc();
    return static_cast<std::size_t>(size);
}

} // namespace

CudaHandles CudaHandles::of(const Context& context) {
    return {context.cusparseCtx(), context.cublasCtx()};
}

template <typename T>
CudaCsrMatrix<T>::CudaCsrMatrix(CudaHandles handles, IndexType index) : handles_(std::move(handles)) {
    descriptor_.index = index;
}

template <typename T> void CudaCsrMatrix<T>::releaseCaches() {
    // Drops every object built from the arrays, so the next product, solve or host() call rebuilds
    // it.
    host_.reset();
    hybrid_.reset();
    for (auto& p : products_)
        p.reset();
    analysisNoTrans_.reset();
    analysisTrans_.reset();
    analysisConjTrans_.reset();
    sparseMatrix_.reset();
}

template <typename T> std::shared_ptr<Cusparse::SparseMatrix> CudaCsrMatrix<T>::sparseMatrix() const {
    // The object is built on first use from the current arrays and descriptor; the null T* only
    // selects the element type.
    if (!sparseMatrix_)
        sparseMatrix_ = std::make_shared<Cusparse::SparseMatrix>(static_cast<T*>(nullptr), this->m(),
                                                                 this->n(), this->nnz(), this->rowPtr(),
                                                                 this->colInd(), this->val(), descriptor_);
    return sparseMatrix_;
}

template <typename T>
void CudaCsrMatrix<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    // An empty matrix gives A x = 0. With beta = 0, y is filled rather than scaled, because 0
    // times a NaN already in y would stay NaN.
    if (this->nnz() == 0 || this->m() == 0 || this->n() == 0) {
        // Nothing to multiply: y <- beta*y, where beta = 0 never reads y.
        if (beta == T(0))
            y.fill_(T(0));
        else
            y.scal_(beta);
        return;
    }
    // Only ConjTrans changes the diagonal product; a diagonal is its own transpose, so Trans runs
    // like NoTrans.
    if (diagonal_) {
        cudalib::MaxBlocksMap1D map(this->m());
        map.SetThreads(256);
        device::launchDiagonalProduct(map.Grid(), map.Threads(), this->m(), op == TransOp::ConjTrans, alpha,
                                      this->val(), x.val(), beta, y.val());
        cudalib::CudaErrorChecker()();
        return;
    }
    const Cusparse::Product* product = nullptr;
    // The hybrid plan serves only NoTrans, and only after hybrid() has built it.
    if (op == TransOp::NoTrans && hybrid_) {
        product = hybrid_.get();
    } else {
        // One plan is cached per operation, indexed by the operation's integer value.
        auto& slot = products_[static_cast<int>(op)];
        if (!slot)
            slot = std::make_shared<Cusparse::Product>(static_cast<T*>(nullptr), handles_.sparse,
                                                       sparseMatrix(), op, false);
        product = slot.get();
    }
    product->run(alpha, x.val(), beta, y.val());
}

template <typename T> const Cusparse::Product& CudaCsrMatrix<T>::hybrid() const {
    if (!hybrid_)
        hybrid_ = std::make_shared<Cusparse::Product>(static_cast<T*>(nullptr), handles_.sparse,
                                                      sparseMatrix(), TransOp::NoTrans, true);
    return *hybrid_;
}

template <typename T> const Cusparse::Analysis& CudaCsrMatrix<T>::analysis(TransOp op) const {
    // Real matrices have one transposed operation; complex ones two.
    const bool shareTransposed = !vexa::isComplex<T>;
    auto& slot = op == TransOp::NoTrans                    ? analysisNoTrans_
                 : op == TransOp::Trans || shareTransposed ? analysisTrans_
                                                           : analysisConjTrans_;
    if (!slot)
        slot = std::make_shared<Cusparse::Analysis>(static_cast<T*>(nullptr), handles_.sparse, sparseMatrix(),
                                                    op);
    return *slot;
}

template <typename T>
void CudaCsrMatrix<T>::trsv_(SideType, TransOp op, DiagType, const Vector<T>& x, Vector<T>& y) const {
    // The side and diagonal arguments are unused: the analysis comes from the descriptor held by
    // sparseMatrix().
    if (this->m() == 0) return;
    analysis(op).solve(x.val(), y.val());
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> CudaCsrMatrix<T>::host() const {
    // The host copy is made once; later changes to the device arrays reach it only after
    // releaseCaches.
    if (!host_) {
        auto h = std::make_shared<HostCsrMatrixAlloc<T>>(this->m(), this->n(), this->nnz(), index());
        copy<T>(*this, *h);
        host_ = h;
    }
    return host_;
}

template <typename T>
std::shared_ptr<Matrix<T>> CudaCsrMatrix<T>::makeMatrixView_(SideType side, DiagType diag) const {
    return std::make_shared<CudaCsrMatrixRef<T>>(*this, side, diag);
}

template <typename T> std::shared_ptr<Matrix<T>> CudaCsrMatrix<T>::transpose_(bool conjugate) const {
    auto Tr = std::make_shared<CudaCsrMatrixAlloc<T>>(handles_, this->n(), this->m(), this->nnz(), index());
    // Without entries the transpose's row pointers all equal the base; base 1 with n = 3 gives {1,
    // 1, 1, 1}.
    if (this->nnz() == 0) {
        // No entries to move: the transpose's row pointers are all the base.
        std::vector<int> rows(static_cast<std::size_t>(this->n()) + 1, index().toInt());
        cudalib::CudaErrorChecker::check(device::memcpy(Tr->rowPtr(), rows.data(), rows.size() * sizeof(int),
                                                        device::CopyKind::HostToDevice));
        return Tr;
    }
    cudalib::CusparseErrorChecker::check(device::csrTranspose<T>(
        handles_.sparse->get(), this->m(), this->n(), this->nnz(), this->val(), this->rowPtr(),
        this->colInd(), Tr->val(), Tr->rowPtr(), Tr->colInd(), index().toInt()));
    if constexpr (vexa::isComplex<T>) {
        if (conjugate) {
            // Negate the imaginary parts: every second real, starting at the first imaginary one.
            using R = vexa::Real<T>;
            // Read as reals with stride 2 from offset 1, the values expose exactly the nnz
            // imaginary parts.
            CudaBlas::SCAL<R>(handles_.blas->get(), this->nnz(), R(-1), reinterpret_cast<R*>(Tr->val()) + 1,
                              2);
        }
    }
    return Tr;
}

template <typename T>
CudaCsrMatrixAlloc<T>::CudaCsrMatrixAlloc(CudaHandles handles, int m, int n, int nnz, IndexType index)
    : CudaCsrMatrix<T>(std::move(handles), index), m_(m), n_(n), nnz_(nnz), values_(count(nnz)),
      colInd_(count(nnz)), rowPtr_(count(m) + 1) {}

template <typename T>
CudaCsrMatrixAlloc<T>::CudaCsrMatrixAlloc(CudaHandles handles, std::shared_ptr<HostCsrMatrix<T>> host)
    : CudaCsrMatrixAlloc(std::move(handles), host->m(), host->n(), host->nnz(), host->index()) {
    // The host matrix's arrays go to the device and the host matrix is kept as the cache, so
    // host() returns it without a copy back.
    copy<T>(*host, *this);
    this->host_ = std::move(host);
}

template <typename T>
CudaCsrMatrixRef<T>::CudaCsrMatrixRef(const CudaCsrMatrix<T>& source, SideType side, DiagType diag)
    : CudaCsrMatrixRef(source.ctx(), source.m(), source.n(), source.nnz(), source.val(), source.rowPtr(),
                       source.colInd(), source.index()) {
    // The view shares the source's arrays and marks them triangular with the given side and
    // diagonal type.
    this->descriptor_.triangular = true;
    this->descriptor_.fill = side;
    this->descriptor_.diag = diag;
}

template <typename T> std::shared_ptr<const HostCsrMatrix<T>> cudaHostCsr(const Matrix<T>& A) {
    const auto* D = dynamic_cast<const CudaCsrMatrix<T>*>(&A);
    // Only matrices of this platform are accepted; any other Matrix raises an internal error.
    if (!D) InternalException::raise("the cuda platform's matrix is no cuda csr matrix");
    return D->host();
}

template <typename T>
std::shared_ptr<Matrix<T>> cudaAdopt(const CudaHandles& handles, std::shared_ptr<HostCsrMatrix<T>> M) {
    // The device copy is made at construction and keeps M as its host copy.
    return std::make_shared<CudaCsrMatrixAlloc<T>>(handles, std::move(M));
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template class CudaCsrMatrix<T>;                                                                         \
    template class CudaCsrMatrixAlloc<T>;                                                                    \
    template class CudaCsrMatrixRef<T>;                                                                      \
    template std::shared_ptr<const HostCsrMatrix<T>> cudaHostCsr(const Matrix<T>&);                          \
    template std::shared_ptr<Matrix<T>> cudaAdopt(const CudaHandles&, std::shared_ptr<HostCsrMatrix<T>>);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
