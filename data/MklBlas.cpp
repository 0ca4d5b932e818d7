// Level-1 and level-2 BLAS through OpenBLAS's CBLAS, ?posv, ?gels, ?getrf, ?getrs and ?gesvd through the
// Fortran LAPACK symbols, CSR operations through the library's own kernels.
#include "data/MklBlas.h"

#include "data/CodeTypes.h"
#include "data/CsrKernels.h"
#include "data/VectorKernels.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

using Cf = vexa::Complex<float>;
using Cd = vexa::Complex<double>;

// Fortran LAPACK, with the hidden length of each character argument passed last,
// as gfortran expects it.
extern "C" {
// Each LAPACK routine below takes its matrices column-major and reports its outcome through info.
// The callers pass 1 for every trailing length argument, since each character argument is one char
// and not a terminated string.
void sposv_(const char* uplo, const int* n, const int* nrhs, float* a, const int* lda, float* b,
            const int* ldb, int* info, std::size_t uploLen);
void dposv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, double* b,
            const int* ldb, int* info, std::size_t uploLen);
void cposv_(const char* uplo, const int* n, const int* nrhs, Cf* a, const int* lda, Cf* b, const int* ldb,
            int* info, std::size_t uploLen);
void zposv_(const char* uplo, const int* n, const int* nrhs, Cd* a, const int* lda, Cd* b, const int* ldb,
            int* info, std::size_t uploLen);
void sgels_(const char* trans, const int* m, const int* n, const int* nrhs, float* a, const int* lda,
            float* b, const int* ldb, float* work, const int* lwork, int* info, std::size_t transLen);
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda,
            double* b, const int* ldb, double* work, const int* lwork, int* info, std::size_t transLen);
void cgels_(const char* trans, const int* m, const int* n, const int* nrhs, Cf* a, const int* lda, Cf* b,
            const int* ldb, Cf* work, const int* lwork, int* info, std::size_t transLen);
void zgels_(const char* trans, const int* m, const int* n, const int* nrhs, Cd* a, const int* lda, Cd* b,
            const int* ldb, Cd* work, const int* lwork, int* info, std::size_t transLen);
// ?getrf takes no character argument, so it has no hidden length; the same holds for the other
// three variants.
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void cgetrf_(const int* m, const int* n, Cf* a, const int* lda, int* ipiv, int* info);
void zgetrf_(const int* m, const int* n, Cd* a, const int* lda, int* ipiv, int* info);
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda,
             const int* ipiv, float* b, const int* ldb, int* info, std::size_t transLen);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLen);
void cgetrs_(const char* trans, const int* n, const int* nrhs, const Cf* a, const int* lda, const int* ipiv,
             Cf* b, const int* ldb, int* info, std::size_t transLen);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const Cd* a, const int* lda, const int* ipiv,
             Cd* b, const int* ldb, int* info, std::size_t transLen);
// ?gesvd has two character arguments and so two trailing lengths. Only the complex variants take
// rwork, a workspace of the real type.
void sgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, float* a, const int* lda,
             float* s, float* u, const int* ldu, float* vt, const int* ldvt, float* work, const int* lwork,
             int* info, std::size_t jobuLen, std::size_t jobvtLen);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
             double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
             const int* lwork, int* info, std::size_t jobuLen, std::size_t jobvtLen);
void cgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, Cf* a, const int* lda, float* s,
             Cf* u, const int* ldu, Cf* vt, const int* ldvt, Cf* work, const int* lwork, float* rwork,
             int* info, std::size_t jobuLen, std::size_t jobvtLen);
void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, Cd* a, const int* lda,
             double* s, Cd* u, const int* ldu, Cd* vt, const int* ldvt, Cd* work, const int* lwork,
             double* rwork, int* info, std::size_t jobuLen, std::size_t jobvtLen);
}

namespace Iterative::HostBlas {

namespace {

// BLAS characters to CBLAS enumerations; anything else is a corrupted code.
CBLAS_TRANSPOSE cblasTrans(char c) {
    // Upper and lower case are both accepted, so 'n' and 'N' give the same CBLAS value.
    switch (c) {
    case 'N':
    case 'n':
        return CblasNoTrans;
    case 'T':
    case 't':
        return CblasTrans;
    case 'C':
    case 'c':
        return CblasConjTrans;
    default:
        InternalException::raise("");
    }
}

// Only the first letter matters, U or L in either case; any other character raises.
CBLAS_UPLO cblasUplo(char c) {
    switch (c) {
    case 'U':
    case 'u':
        return CblasUpper;
    case 'L':
    case 'l':
        return CblasLower;
    default:
        InternalException::raise("");
    }
}

// Here 'N' means a non-unit diagonal and 'U' a unit one: the letters are the same as elsewhere but
// carry another meaning than in cblasTrans and cblasUplo.
CBLAS_DIAG cblasDiag(char c) {
    switch (c) {
    case 'N':
    case 'n':
        return CblasNonUnit;
    case 'U':
    case 'u':
        return CblasUnit;
    default:
        InternalException::raise("");
    }
}

// The character goes through cblasTrans first, so an invalid one raises there. The default branch
// can only be reached by CblasConjTrans.
TransOp transOp(char c) {
    switch (cblasTrans(c)) {
    case CblasNoTrans:
        return TransOp::NoTrans;
    case CblasTrans:
        return TransOp::Trans;
    default:
        return TransOp::ConjTrans;
    }
}

} // namespace

// Unit strides go to the library's own level-1 kernels, which stay on the calling
// thread for small vectors (data/ParallelWork.h); other strides to OpenBLAS.
template <typename T> void AXPY(int n, T alpha, const T* x, int incx, T* y, int incy) {
    // The library's kernels take no strides, so both strides must be 1 for that path. Otherwise
    // the typed CBLAS call runs, and the complex variants take alpha by address.
    if (incx == 1 && incy == 1) return kernels::axpy(n, alpha, x, y);
    // The last branch of each such chain serves Cd: the chains assume T is one of the four types
    // instantiated at the end of this namespace.
    if constexpr (std::is_same_v<T, float>)
        cblas_saxpy(n, alpha, x, incx, y, incy);
    else if constexpr (std::is_same_v<T, double>)
        cblas_daxpy(n, alpha, x, incx, y, incy);
    else if constexpr (std::is_same_v<T, Cf>)
        cblas_caxpy(n, &alpha, x, incx, y, incy);
    else
        cblas_zaxpy(n, &alpha, x, incx, y, incy);
}

// Unit strides on both sides go to the library's copy kernel, and any other stride goes to the
// typed CBLAS copy.
template <typename T> void COPY(int n, const T* x, int incx, T* y, int incy) {
    if (incx == 1 && incy == 1) return kernels::copy(n, x, y);
    if constexpr (std::is_same_v<T, float>)
        cblas_scopy(n, x, incx, y, incy);
    else if constexpr (std::is_same_v<T, double>)
        cblas_dcopy(n, x, incx, y, incy);
    else if constexpr (std::is_same_v<T, Cf>)
        cblas_ccopy(n, x, incx, y, incy);
    else
        cblas_zcopy(n, x, incx, y, incy);
}

// The complex branches use the dotc forms, so x is conjugated, as the header states. The kernel
// path for unit strides is expected to give the same sum.
template <typename T> T DOT(int n, const T* x, int incx, const T* y, int incy) {
    if (incx == 1 && incy == 1) return kernels::dot(n, x, y);
    if constexpr (std::is_same_v<T, float>)
        return cblas_sdot(n, x, incx, y, incy);
    else if constexpr (std::is_same_v<T, double>)
        return cblas_ddot(n, x, incx, y, incy);
    else {
        // The _sub forms write the sum through a pointer rather than returning it, so result needs
        // a defined starting value.
        T result(0, 0);
        if constexpr (std::is_same_v<T, Cf>)
            cblas_cdotc_sub(n, x, incx, y, incy, &result);
        else
            cblas_zdotc_sub(n, x, incx, y, incy, &result);
        return result;
    }
}

namespace {

// This is the scaled CBLAS norm, used for non-unit strides and whenever the fast sum declines. The
// complex forms (scnrm2, dznrm2) return a real value.
template <typename T> vexa::Real<T> providerNrm2(int n, const T* x, int incx) {
    if constexpr (std::is_same_v<T, float>)
        return cblas_snrm2(n, x, incx);
    else if constexpr (std::is_same_v<T, double>)
        return cblas_dnrm2(n, x, incx);
    else if constexpr (std::is_same_v<T, Cf>)
        return cblas_scnrm2(n, x, incx);
    else
        return cblas_dznrm2(n, x, incx);
}

} // namespace

// The plain sum of squares (in double for single precision) where it can be
// trusted, which is also about twice as fast as the provider's scaled loop;
// outside that range, and for NaN or infinite elements, the scaled routine answers.
template <typename T> vexa::Real<T> NRM2(int n, const T* x, int incx) {
    vexa::Real<T> norm = 0;
    // norm is written only when kernels::nrm2 accepts. If it returns false, or the stride is not
    // 1, the provider recomputes the norm from scratch.
    if (incx == 1 && kernels::nrm2(n, x, norm)) return norm;
    return providerNrm2(n, x, incx);
}

// For unit strides a single pass does the whole update. For other strides the update takes two
// passes over y.
template <typename T> void XPAY(int n, T alpha, const T* x, int incx, T* y, int incy) {
    if (incx == 1 && incy == 1) return kernels::xpay(n, alpha, x, y);
    // y must be scaled before x is added, or x would be scaled too. Example: alpha = 2, x = 1, y =
    // 3; SCAL makes y 6, then AXPY makes it 7 = 2*3 + 1.
    SCAL(n, alpha, y, incy);
    AXPY(n, T(1), x, incx, y, incy);
}

// Only x's stride matters here. A unit stride uses the library kernel, and any other stride uses
// CBLAS.
template <typename T> void SCAL(int n, T alpha, T* x, int incx) {
    if (incx == 1) return kernels::scal(n, alpha, x);
    if constexpr (std::is_same_v<T, float>)
        cblas_sscal(n, alpha, x, incx);
    else if constexpr (std::is_same_v<T, double>)
        cblas_dscal(n, alpha, x, incx);
    else if constexpr (std::is_same_v<T, Cf>)
        cblas_cscal(n, &alpha, x, incx);
    else
        cblas_zscal(n, &alpha, x, incx);
}

// The layout is always column-major, so lda is the distance between columns. An invalid trans
// character raises before any CBLAS call.
template <typename T>
void GEMV(char trans, int m, int n, T alpha, const T* A, int lda, const T* x, int incx, T beta, T* y,
          int incy) {
    const CBLAS_TRANSPOSE t = cblasTrans(trans);
    if constexpr (std::is_same_v<T, float>)
        cblas_sgemv(CblasColMajor, t, m, n, alpha, A, lda, x, incx, beta, y, incy);
    else if constexpr (std::is_same_v<T, double>)
        cblas_dgemv(CblasColMajor, t, m, n, alpha, A, lda, x, incx, beta, y, incy);
    else if constexpr (std::is_same_v<T, Cf>)
        cblas_cgemv(CblasColMajor, t, m, n, &alpha, A, lda, x, incx, &beta, y, incy);
    else
        cblas_zgemv(CblasColMajor, t, m, n, &alpha, A, lda, x, incx, &beta, y, incy);
}

// All three characters are checked before the solve. The solution overwrites x, and A is read only
// in the triangle uplo names.
template <typename T>
void TRSV(char uplo, char trans, char diag, int n, const T* A, int lda, T* x, int incx) {
    const CBLAS_UPLO u = cblasUplo(uplo);
    const CBLAS_TRANSPOSE t = cblasTrans(trans);
    const CBLAS_DIAG d = cblasDiag(diag);
    if constexpr (std::is_same_v<T, float>)
        cblas_strsv(CblasColMajor, u, t, d, n, A, lda, x, incx);
    else if constexpr (std::is_same_v<T, double>)
        cblas_dtrsv(CblasColMajor, u, t, d, n, A, lda, x, incx);
    else if constexpr (std::is_same_v<T, Cf>)
        cblas_ctrsv(CblasColMajor, u, t, d, n, A, lda, x, incx);
    else
        cblas_ztrsv(CblasColMajor, u, t, d, n, A, lda, x, incx);
}

// The descriptor is read by position: 0 is the type, 3 is the index base. Positions 1 and 2 are
// not read here.
template <typename T>
void CSRMV(char trans, int m, int k, T alpha, const char* descriptor, const T* values, const int* rowPtr,
           const int* colInd, const T* x, T beta, T* y) {
    // Type "D" marks a matrix stored as exactly its diagonal, entry i in row i (the
    // Jacobi operator): one pointwise pass instead of a walk over its indices.
    if (descriptor[0] == MatrixType(MatrixType::Diagonal).blasChar())
        return kernels::diagmv(transOp(trans), m, alpha, values, x, beta, y);
    // The index base character is turned into the integer offset that the kernel subtracts from
    // rowPtr and colInd entries.
    kernels::csrmv(transOp(trans), m, k, alpha, values, rowPtr, colInd,
                   IndexType::fromChar(descriptor[3]).toInt(), x, beta, y);
}

// The triangle and the diagonal kind come from descriptor positions 1 and 2
// whatever the type in position 0: a general matrix is solved with its lower
// triangle and stored diagonal, the descriptor's defaults.
template <typename T>
void CSRSV(char trans, int m, T alpha, const char* descriptor, const T* values, const int* rowPtr,
           const int* colInd, const T* x, T* y) {
    // Passing descriptor positions 1 and 2 through cblasUplo and cblasDiag reuses their checks, so
    // a character other than U/L or N/U raises here.
    const SideType uplo = cblasUplo(descriptor[1]) == CblasLower ? SideType::Lower : SideType::Upper;
    const DiagType diag = cblasDiag(descriptor[2]) == CblasUnit ? DiagType::Unit : DiagType::NonUnit;
    kernels::csrsv(transOp(trans), uplo, diag, m, alpha, values, rowPtr, colInd,
                   IndexType::fromChar(descriptor[3]).toInt(), x, y);
}

// With uplo 'L' only A's lower triangle is read. On return A holds the Cholesky factor and b the
// solution; a positive info means the leading minor of that order is not positive definite and no
// solution was formed.
template <typename T> int POSV(int n, T* A, int lda, T* b, int ldb) {
    const char uplo = 'L';
    const int nrhs = 1;
    int info = 0;
    if constexpr (std::is_same_v<T, float>)
        sposv_(&uplo, &n, &nrhs, A, &lda, b, &ldb, &info, 1);
    else if constexpr (std::is_same_v<T, double>)
        dposv_(&uplo, &n, &nrhs, A, &lda, b, &ldb, &info, 1);
    else if constexpr (std::is_same_v<T, Cf>)
        cposv_(&uplo, &n, &nrhs, A, &lda, b, &ldb, &info, 1);
    else
        zposv_(&uplo, &n, &nrhs, A, &lda, b, &ldb, &info, 1);
    return info;
}

namespace {

// This helper is shared by the workspace query and the solve, so the two calls pass the same
// arguments apart from work and lwork.
template <typename T> void gels(int m, int n, T* A, int lda, T* b, int ldb, T* work, int lwork, int* info) {
    const char trans = 'N';
    const int nrhs = 1;
    if constexpr (std::is_same_v<T, float>)
        sgels_(&trans, &m, &n, &nrhs, A, &lda, b, &ldb, work, &lwork, info, 1);
    else if constexpr (std::is_same_v<T, double>)
        dgels_(&trans, &m, &n, &nrhs, A, &lda, b, &ldb, work, &lwork, info, 1);
    else if constexpr (std::is_same_v<T, Cf>)
        cgels_(&trans, &m, &n, &nrhs, A, &lda, b, &ldb, work, &lwork, info, 1);
    else
        zgels_(&trans, &m, &n, &nrhs, A, &lda, b, &ldb, work, &lwork, info, 1);
}

} // namespace

template <typename T> int GELS(int m, int n, T* A, int lda, T* b, int ldb) {
    // Workspace query first (lwork = -1), then the solve with the size returned.
    T query(0);
    int info = 0;
    // With lwork = -1, LAPACK only writes the best workspace size into query and leaves A and b
    // untouched, so the second call still sees the caller's data.
    gels(m, n, A, lda, b, ldb, &query, -1, &info);
    if (info != 0) return info;
    // The size comes back as a floating-point number: one beyond int (or not a
    // number at all) cannot be converted, and no such workspace could be had anyway.
    const double size = static_cast<double>(vexa::real(query));
    if (!(size <= static_cast<double>(std::numeric_limits<int>::max()))) throw std::bad_alloc();
    // The cast truncates, so a returned 132.0 gives 132. The max keeps lwork at least 1, because
    // LAPACK rejects a zero workspace length.
    const int lwork = std::max(1, static_cast<int>(size));
    // This is the only allocation in GELS. It may throw std::bad_alloc, and in that case A and b
    // are unchanged.
    std::vector<T> work(static_cast<std::size_t>(lwork));
    gels(m, n, A, lda, b, ldb, work.data(), lwork, &info);
    return info;
}

// The matrix is always square: n is passed as both the row and column count. ipiv must hold n
// entries, and a positive info names an exactly zero pivot, with the factors still written to A.
template <typename T> int GETRF(int n, T* A, int lda, int* ipiv) {
    int info = 0;
    if constexpr (std::is_same_v<T, float>)
        sgetrf_(&n, &n, A, &lda, ipiv, &info);
    else if constexpr (std::is_same_v<T, double>)
        dgetrf_(&n, &n, A, &lda, ipiv, &info);
    else if constexpr (std::is_same_v<T, Cf>)
        cgetrf_(&n, &n, A, &lda, ipiv, &info);
    else
        zgetrf_(&n, &n, A, &lda, ipiv, &info);
    return info;
}

// A and ipiv must be GETRF's output left unchanged. B is n x nrhs with column stride ldb and is
// overwritten by the solutions.
template <typename T> int GETRS(int n, int nrhs, const T* A, int lda, const int* ipiv, T* B, int ldb) {
    const char trans = 'N';
    int info = 0;
    if constexpr (std::is_same_v<T, float>)
        sgetrs_(&trans, &n, &nrhs, A, &lda, ipiv, B, &ldb, &info, 1);
    else if constexpr (std::is_same_v<T, double>)
        dgetrs_(&trans, &n, &nrhs, A, &lda, ipiv, B, &ldb, &info, 1);
    else if constexpr (std::is_same_v<T, Cf>)
        cgetrs_(&trans, &n, &nrhs, A, &lda, ipiv, B, &ldb, &info, 1);
    else
        zgetrs_(&trans, &n, &nrhs, A, &lda, ipiv, B, &ldb, &info, 1);
    return info;
}

namespace {

// With job 'A' for both, all n columns of U and all n rows of VT are formed, for a square n x n
// matrix only.
template <typename T>
void gesvd(int n, T* A, int lda, vexa::Real<T>* s, T* U, int ldu, T* VT, int ldvt, T* work, int lwork,
           vexa::Real<T>* rwork, int* info) {
    const char job = 'A';
    if constexpr (std::is_same_v<T, float>)
        sgesvd_(&job, &job, &n, &n, A, &lda, s, U, &ldu, VT, &ldvt, work, &lwork, info, 1, 1);
    else if constexpr (std::is_same_v<T, double>)
        dgesvd_(&job, &job, &n, &n, A, &lda, s, U, &ldu, VT, &ldvt, work, &lwork, info, 1, 1);
    else if constexpr (std::is_same_v<T, Cf>)
        cgesvd_(&job, &job, &n, &n, A, &lda, s, U, &ldu, VT, &ldvt, work, &lwork, rwork, info, 1, 1);
    else
        zgesvd_(&job, &job, &n, &n, A, &lda, s, U, &ldu, VT, &ldvt, work, &lwork, rwork, info, 1, 1);
}

} // namespace

namespace {

// OpenBLAS 0.3.21's complex gemv kernels (called by ?gesvd's Householder steps) read
// hundreds of bytes past the ends and before the starts of the arrays they are given;
// at a page boundary that is a crash. ?gesvd works on copies with a guard on each
// side as large as the array itself.
template <typename T> class GuardedArray {
public:
    // Each guard is as long as the array plus 64 elements, so even a zero size gets padding.
    // Example: size 100 gives guard 164 and storage 428, and data() starts at element 164.
    explicit GuardedArray(std::size_t size) : guard_(size + 64), storage_(size + 2 * guard_) {}
    // The pointer handed to LAPACK lies inside storage_, with a full guard before it and after its
    // size elements.
    T* data() { return storage_.data() + guard_; }

private:
    std::size_t guard_;
    std::vector<T> storage_;
};

} // namespace

template <typename T> int GESVD(int n, T* A, int lda, vexa::Real<T>* s, T* U, int ldu, T* VT, int ldvt) {
    // cols is at least 1, so n = 0 still gives non-empty arrays and valid pointers.
    const std::size_t cols = static_cast<std::size_t>(std::max(1, n));
    // The sizes are computed in size_t so that the product of leading dimension and columns cannot
    // overflow int. They cover the padding rows between lda and n too.
    const std::size_t sizeA = static_cast<std::size_t>(lda) * cols;
    const std::size_t sizeU = static_cast<std::size_t>(ldu) * cols;
    const std::size_t sizeVT = static_cast<std::size_t>(ldvt) * cols;
    GuardedArray<T> a(sizeA), u(sizeU), vt(sizeVT);
    // rwork gets 5*cols reals, the size the complex routines require; the real variants never
    // receive it.
    GuardedArray<vexa::Real<T>> sv(cols), rwork(5 * cols);
    // ?gesvd destroys its input matrix, so it works on the guarded copy, and the caller's A is
    // written only at the end.
    std::copy(A, A + sizeA, a.data());
    T query(0);
    int info = 0;
    // The workspace query goes through the guarded arrays as well, with the same arguments as the
    // real call apart from work and lwork.
    gesvd(n, a.data(), lda, sv.data(), u.data(), ldu, vt.data(), ldvt, &query, -1, rwork.data(), &info);
    if (info != 0) return info;
    const double size = static_cast<double>(vexa::real(query));
    // The size is handled as in GELS: a size beyond int, or not a number, raises std::bad_alloc
    // before any allocation.
    if (!(size <= static_cast<double>(std::numeric_limits<int>::max()))) throw std::bad_alloc();
    const int lwork = std::max(1, static_cast<int>(size));
    GuardedArray<T> work(static_cast<std::size_t>(lwork));
    gesvd(n, a.data(), lda, sv.data(), u.data(), ldu, vt.data(), ldvt, work.data(), lwork, rwork.data(),
          &info);
    // The copies back run whatever info holds. The caller must check the return value before
    // trusting U, VT or s, and A receives what ?gesvd left in its copy.
    std::copy(a.data(), a.data() + sizeA, A);
    std::copy(u.data(), u.data() + sizeU, U);
    std::copy(vt.data(), vt.data() + sizeVT, VT);
    std::copy(sv.data(), sv.data() + cols, s);
    return info;
}

// These explicit instantiations are what other files link against. A template without a line here
// would fail at link time for every scalar type.
#define VEXA_HOST_BLAS(T)                                                                                    \
    template void AXPY<T>(int, T, const T*, int, T*, int);                                                   \
    template void COPY<T>(int, const T*, int, T*, int);                                                      \
    template T DOT<T>(int, const T*, int, const T*, int);                                                    \
    template vexa::Real<T> NRM2<T>(int, const T*, int);                                                      \
    template void SCAL<T>(int, T, T*, int);                                                                  \
    template void GEMV<T>(char, int, int, T, const T*, int, const T*, int, T, T*, int);                      \
    template void TRSV<T>(char, char, char, int, const T*, int, T*, int);                                    \
    template void XPAY<T>(int, T, const T*, int, T*, int);                                                   \
    template void CSRMV<T>(char, int, int, T, const char*, const T*, const int*, const int*, const T*, T,    \
                           T*);                                                                              \
    template void CSRSV<T>(char, int, T, const char*, const T*, const int*, const int*, const T*, T*);       \
    template int POSV<T>(int, T*, int, T*, int);                                                             \
    template int GELS<T>(int, int, T*, int, T*, int);                                                        \
    template int GETRF<T>(int, T*, int, int*);                                                               \
    template int GETRS<T>(int, int, const T*, int, const int*, T*, int);                                     \
    template int GESVD<T>(int, T*, int, vexa::Real<T>*, T*, int, T*, int);
// These four types are the only ones the if constexpr chains above handle; their final else
// branches take Cd.
VEXA_HOST_BLAS(float)
VEXA_HOST_BLAS(double)
VEXA_HOST_BLAS(Cf)
VEXA_HOST_BLAS(Cd)
#undef VEXA_HOST_BLAS

} // namespace Iterative::HostBlas
