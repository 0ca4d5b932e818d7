/*
 * Runs the operations of host CSR matrices and builds their three storage variants. Plain products
 * and triangular solves go to HostBlas with the descriptor code: position 0 is the matrix type, 1
 * the triangle, 2 the diagonal kind and 3 the index base. The dot-fused product and the smoother
 * passes use single-pass kernels. These kernels run only when the matrix is square and every
 * vector is contiguous with n elements, and for the smoothers only when Dinv is a host diagonal
 * matrix. Whenever a condition fails, the method hands the call to the generic Matrix<T> version.
 */
#include "data/HostCsrMatrix.h"

#include "data/CsrKernels.h"

#include "data/HostCsrTranspose.h"
#include "data/MklBlas.h"
#include "data/VectorKernels.h"

#include "data/ScalarTypes.h"
#include <initializer_list>
#include <stdexcept>

namespace Iterative {

template <typename T>
void HostCsrMatrix<T>::mvm_(TransOp op, T alpha, const Vector<T>& x, T beta, Vector<T>& y) const {
    // Neither vector's stride is passed, so both are read as contiguous arrays; the descriptor
    // code carries the type and the index base.
    HostBlas::CSRMV(op.blasChar(), this->m(), this->n(), alpha, descriptor()->code, this->val(),
                    this->rowPtr(), this->colInd(), x.val(), beta, y.val());
}

namespace {

// The entries of Dinv when it is a host diagonal matrix of n rows, else null.
template <typename T> const T* diagonalEntries(const Matrix<T>* Dinv, int n) {
    // dynamic_cast yields null for a null Dinv or any other matrix class, and the size check
    // rejects a diagonal of the wrong length.
    const auto* D = dynamic_cast<const HostCsrMatrix<T>*>(Dinv);
    return D && D->isDiagonal() && D->m() == n && D->n() == n ? D->val() : nullptr;
}

template <typename T> bool contiguous(int n, std::initializer_list<const Vector<T>*> vectors) {
    // Null entries are skipped, so an absent optional vector (d in residual_) does not block the
    // fused path.
    for (const Vector<T>* v : vectors)
        if (v && (v->inc() != 1 || v->n() != n)) return false;
    return true;
}

// Dinv's entries when a smoothing pass over the square, non-diagonal A can be one
// kernel (Dinv a host diagonal matrix, every vector contiguous), else null.
template <typename T>
const T* fusedDiagonal(const HostCsrMatrix<T>& A, const Matrix<T>& Dinv,
                       std::initializer_list<const Vector<T>*> vectors) {
    const int n = A.n();
    // A matrix marked diagonal goes to the generic path, since the fused smoother kernels walk
    // rowPtr and colInd as a general CSR.
    if (A.isDiagonal() || A.m() != n || !contiguous<T>(n, vectors)) return nullptr;
    return diagonalEntries(&Dinv, n);
}

} // namespace

template <typename T> T HostCsrMatrix<T>::mvmDot_(const Vector<T>& x, Vector<T>& y) const {
    const char* code = descriptor()->code;
    // A non-square matrix or a strided vector goes to the generic path; a diagonal matrix reads
    // its values only.
    if (this->m() != this->n() || !contiguous<T>(this->n(), {&x, &y})) return Matrix<T>::mvmDot_(x, y);
    if (isDiagonal()) return kernels::diagmvDot(this->m(), this->val(), x.val(), y.val());
    return kernels::csrmvDot(this->m(), this->val(), this->rowPtr(), this->colInd(),
                             IndexType::fromChar(code[3]).toInt(), x.val(), y.val());
}

template <typename T>
std::pair<vexa::Real<T>, T> HostCsrMatrix<T>::axpyMvmDot_(T a, const Vector<T>& q, Vector<T>& r,
                                                          Vector<T>& z) const {
    const int n = this->n();
    // Only a matrix marked diagonal is fused here; any other matrix takes the generic path.
    if (!isDiagonal() || this->m() != n || !contiguous<T>(n, {&q, &r, &z}))
        return Matrix<T>::axpyMvmDot_(a, q, r, z);
    vexa::Real<T> norm = 0;
    T dot = T(0);
    // The kernel's dot is kept in both outcomes; only the norm is recomputed when the kernel
    // reports false.
    if (kernels::axpyScaleDot(n, a, q.val(), r.val(), this->val(), z.val(), norm, dot)) return {norm, dot};
    return {r.nrm2_(), dot}; // out of the plain sum's range: the scaled norm
}

template <typename T>
void HostCsrMatrix<T>::residual_(const Matrix<T>* Dinv, const Vector<T>& b, const Vector<T>& x, Vector<T>& r,
                                 T s, Vector<T>* d) const {
    const int n = this->n();
    const T* w = diagonalEntries(Dinv, n);
    // Dinv is optional: when it is null, w is null and the kernel forms b - A x unscaled. A Dinv
    // that is not a host diagonal, or a Dinv given without d, goes to the generic path.
    if (isDiagonal() || this->m() != n || (Dinv && !w) || (Dinv && !d) || !contiguous<T>(n, {&b, &x, &r, d}))
        return Matrix<T>::residual_(Dinv, b, x, r, s, d);
    kernels::csrResidual(n, this->val(), this->rowPtr(), this->colInd(), this->index().toInt(), w, b.val(),
                         x.val(), s, r.val(), d ? d->val() : nullptr);
}

template <typename T>
void HostCsrMatrix<T>::smoothStart_(const Matrix<T>& Dinv, const Vector<T>& b, T c0, T c1, T c2, bool last,
                                    Vector<T>& r, Vector<T>& dn, Vector<T>& x) const {
    const T* w = fusedDiagonal(*this, Dinv, {&b, &r, &dn, &x});
    if (!w) return Matrix<T>::smoothStart_(Dinv, b, c0, c1, c2, last, r, dn, x);
    // n serves as the kernel's m because fusedDiagonal has already confirmed that m equals n.
    kernels::csrSmoothStart(this->n(), this->val(), this->rowPtr(), this->colInd(), this->index().toInt(), w,
                            b.val(), c0, c1, c2, last, r.val(), dn.val(), x.val());
}

template <typename T>
void HostCsrMatrix<T>::smoothStep_(const Matrix<T>& Dinv, const Vector<T>& d, T c1, T c2, bool addD,
                                   bool last, Vector<T>& r, Vector<T>& dn, Vector<T>& x) const {
    const T* w = fusedDiagonal(*this, Dinv, {&d, &r, &dn, &x});
    if (!w) return Matrix<T>::smoothStep_(Dinv, d, c1, c2, addD, last, r, dn, x);
    kernels::csrSmoothStep(this->n(), this->val(), this->rowPtr(), this->colInd(), this->index().toInt(), w,
                           d.val(), c1, c2, addD, last, r.val(), dn.val(), x.val());
}

template <typename T>
void HostCsrMatrix<T>::gaussSeidel_(const Matrix<T>& Dinv, const Vector<T>& b, bool forward, bool zero,
                                    Vector<T>& x, Vector<T>& scratch) const {
    // scratch must be contiguous with n elements even when zero is set and the kernel does not use
    // it.
    const T* w = fusedDiagonal(*this, Dinv, {&b, &x, &scratch});
    if (!w) return Matrix<T>::gaussSeidel_(Dinv, b, forward, zero, x, scratch);
    kernels::csrGaussSeidel(this->n(), this->val(), this->rowPtr(), this->colInd(), this->index().toInt(), w,
                            b.val(), forward, zero, x.val(), scratch.val());
}

template <typename T>
void HostCsrMatrix<T>::trsv_(SideType side, TransOp op, DiagType diag, const Vector<T>& x,
                             Vector<T>& y) const {
    // A view already has type "T", so its stored triangle and diagonal kind stand; otherwise only
    // the local copy is rewritten, and this matrix's own descriptor keeps its type.
    const char triangularType = MatrixType(MatrixType::Triangular).blasChar();
    MklDescriptor triangular = *descriptor();
    if (triangular.code[0] != triangularType) {
        triangular.code[0] = triangularType;
        triangular.code[1] = side.blasChar();
        triangular.code[2] = diag.blasChar();
    }
    HostBlas::CSRSV(op.blasChar(), this->m(), T(1), triangular.code, this->val(), this->rowPtr(),
                    this->colInd(), x.val(), y.val());
}

// The five preconditioner factories are in HostCsrMatrixFactories.cpp.

template <typename T>
std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::makeMatrixView_(SideType side, DiagType diag) const {
    // A view may write into the arrays it presents, as the ILU0 factor's views do.
    auto& self = const_cast<HostCsrMatrix<T>&>(*this);
    // The view does not own the arrays, so this matrix must outlive it; the constructor writes the
    // index base into code[3], which the lines below leave untouched.
    auto view = std::make_shared<HostCsrMatrixRef<T>>(this->m(), this->n(), this->nnz(), self.val(),
                                                      self.rowPtr(), self.colInd(), this->index());
    char* code = view->descriptor()->code;
    code[0] = MatrixType(MatrixType::Triangular).blasChar();
    code[1] = side.blasChar();
    code[2] = diag.blasChar();
    return view;
}

template <typename T> std::shared_ptr<Matrix<T>> HostCsrMatrix<T>::transpose_(bool conjugate) const {
    const IndexType base = this->index();
    // The dimensions are swapped while nnz and the base stay; HostCsrTranspose then fills all
    // three arrays of t.
    auto t = std::make_shared<HostCsrMatrixAlloc<T>>(this->n(), this->m(), this->nnz(), base);
    HostCsrTranspose(this->m(), this->n(), this->nnz(), base.toInt(), this->val(), this->rowPtr(),
                     this->colInd(), t->val(), t->rowPtr(), t->colInd(), conjugate);
    return t;
}

namespace {

// A negative size is reported as out of memory, matching hostArrayCount.
int checkedDimension(int d) {
    if (d < 0) throw std::bad_alloc();
    return d;
}

template <typename Array> std::shared_ptr<Array> checkedArray(std::shared_ptr<Array> a, std::size_t size) {
    // size counts elements: with m = 3 the row pointer must hold at least 4.
    if (!a || a->size() < size) throw std::out_of_range("shared csr array shorter than the matrix");
    return a;
}

} // namespace

// Members are built in declaration order. A negative nnz is refused by hostArrayCount, and m + 1
// is formed in 64 bits, so m = INT_MAX gives INT_MAX + 1 elements, which raises std::bad_alloc
// rather than wrapping around.
template <typename T>
HostCsrMatrixAlloc<T>::HostCsrMatrixAlloc(int m, int n, int nnz, IndexType index)
    : m_(checkedDimension(m)), n_(checkedDimension(n)), nnz_(nnz), values_(hostArrayCount(nnz)),
      rowPtr_(hostArrayCount(static_cast<std::int64_t>(m) + 1)), colInd_(hostArrayCount(nnz)),
      descriptor_(index) {}

// Nothing is checked or allocated here; the caller's sizes and pointers are stored as given.
template <typename T>
HostCsrMatrixRef<T>::HostCsrMatrixRef(int m, int n, int nnz, T* values, int* rowPtr, int* colInd,
                                      IndexType index)
    : m_(m), n_(n), nnz_(nnz), values_(values), rowPtr_(rowPtr), colInd_(colInd), descriptor_(index) {}

// nnz_ and m_ are initialised before the arrays, as declared, so the array checks see the values
// already validated.
template <typename T>
HostCsrMatrixSharedRef<T>::HostCsrMatrixSharedRef(int m, int n, int nnz, std::shared_ptr<ValueArray> values,
                                                  std::shared_ptr<IndexArray> rowPtr,
                                                  std::shared_ptr<IndexArray> colInd, IndexType index)
    : m_(checkedDimension(m)), n_(checkedDimension(n)), nnz_(checkedDimension(nnz)),
      values_(checkedArray(std::move(values), nnz_)),
      rowPtr_(checkedArray(std::move(rowPtr), static_cast<std::size_t>(m_) + 1)),
      colInd_(checkedArray(std::move(colInd), nnz_)), descriptor_(index) {}

// The values array is allocated before the delegated checks run, so a negative nnz raises
// std::bad_alloc from hostArrayCount rather than from checkedDimension.
template <typename T>
HostCsrMatrixSharedRef<T>::HostCsrMatrixSharedRef(int m, int n, int nnz, std::shared_ptr<IndexArray> rowPtr,
                                                  std::shared_ptr<IndexArray> colInd, IndexType index)
    : HostCsrMatrixSharedRef(m, n, nnz, std::make_shared<ValueArray>(hostArrayCount(nnz)), std::move(rowPtr),
                             std::move(colInd), index) {}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template class HostCsrMatrix<T>;                                                                         \
    template class HostCsrMatrixAlloc<T>;                                                                    \
    template class HostCsrMatrixRef<T>;                                                                      \
    template class HostCsrMatrixSharedRef<T>;
// The member definitions live only in this file, so each scalar type is instantiated here for the
// other files to link against.
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
