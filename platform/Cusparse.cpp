/*
 * Each holder wraps one cuSPARSE object through the device layer. The context records the current
 * device alongside its handle, and the sparse matrix wraps caller-owned CSR arrays. Products and
 * analyses keep shared pointers to the context and matrix they were built from. The unnamed T*
 * first parameter only picks the scalar type of the templated constructors, and creation errors
 * are raised through the checkers.
 */
#include "platform/Cusparse.h"

#include "cudalib/Device.h"
#include "cudalib/ErrorCheckers.h"
#include "data/Complex.h"
#include "data/ScalarTypes.h"

namespace Iterative {

using cudalib::CudaErrorChecker;
using cudalib::CusparseErrorChecker;

namespace Cusparse {

Context::Context() {
    // The device is read before the handle is made, so the destructor can release the handle on
    // the device it belongs to even if another device is current by then.
    CudaErrorChecker::check(device::getDevice(&device_));
    CusparseErrorChecker::check(device::sparseCreate(&handle_));
}

Context::~Context() {
    cudalib::releaseOn(device_, [this] { device::sparseDestroy(handle_); });
}

template <typename T>
SparseMatrix::SparseMatrix(T*, int m, int n, int nnz, const int* rowPtr, const int* colInd, const T* values,
                           const Descriptor& d) {
    CusparseErrorChecker::check(device::sparseMatrixCreate<T>(&matrix_, m, n, nnz, const_cast<int*>(rowPtr),
                                                              const_cast<int*>(colInd),
                                                              const_cast<T*>(values), d.index.toInt()));
    if (!d.triangular) return;
    const int status = device::sparseMatrixSetTriangle(
        matrix_, d.fill == SideType::Upper ? device::FillUpper : device::FillLower,
        d.diag == DiagType::Unit ? device::DiagUnit : device::DiagNonUnit);
    // A constructor that throws runs no destructor, so the descriptor created above is destroyed
    // here before the error is raised.
    if (status != 0) {
        device::sparseMatrixDestroy(matrix_);
        CusparseErrorChecker::check(status);
    }
}

SparseMatrix::~SparseMatrix() {
    device::sparseMatrixDestroy(matrix_);
}

// Real matrices have no conjugate: their conjugate transpose is the transpose.
device::SparseOperation operation(TransOp op, bool complex) {
    switch (op) {
    case TransOp::NoTrans:
        return device::OpNoTrans;
    case TransOp::Trans:
        return device::OpTrans;
    // ConjTrans and any other value: conjugate transpose on complex types, plain transpose on real
    // ones, so real and complex code can pass the same TransOp.
    default:
        return complex ? device::OpConjTrans : device::OpTrans;
    }
}

template <typename T>
Product::Product(T*, std::shared_ptr<Context> ctx, std::shared_ptr<SparseMatrix> A, TransOp op,
                 bool preprocess)
    : ctx_(std::move(ctx)), A_(std::move(A)), preprocessed_(preprocess) {
    // The operation is fixed when the plan is created, so a product with another TransOp needs
    // another Product.
    CusparseErrorChecker::check(device::productCreate<T>(
        ctx_->get(), A_->get(), operation(op, vexa::isComplex<T>), preprocess, &plan_));
}

Product::~Product() {
    // The destructor body runs before A_ and ctx_ are released, so the plan is destroyed while the
    // matrix and handle it refers to still exist.
    device::productDestroy(plan_);
}

template <typename T> void Product::run(T alpha, const T* x, T beta, T* y) const {
    // alpha and beta are passed by the address of these local copies, which live for the whole
    // call.
    CusparseErrorChecker::check(device::productRun<T>(ctx_->get(), plan_, &alpha, x, &beta, y));
}

template <typename T>
Analysis::Analysis(T*, std::shared_ptr<Context> ctx, std::shared_ptr<SparseMatrix> A, TransOp op)
    : ctx_(std::move(ctx)), A_(std::move(A)) {
    CusparseErrorChecker::check(device::solveAnalysisCreate<T>(
        ctx_->get(), A_->get(), operation(op, vexa::isComplex<T>), &analysis_));
}

Analysis::~Analysis() {
    // As with Product, the analysis is destroyed before the matrix and handle it was built on are
    // released.
    device::solveAnalysisDestroy(analysis_);
}

template <typename T> void Analysis::solve(const T* x, T* y) const {
    CusparseErrorChecker::check(device::solveRun<T>(ctx_->get(), analysis_, x, y));
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template SparseMatrix::SparseMatrix(T*, int, int, int, const int*, const int*, const T*,                 \
                                        const Descriptor&);                                                  \
    template Product::Product(T*, std::shared_ptr<Context>, std::shared_ptr<SparseMatrix>, TransOp, bool);   \
    template void Product::run(T, const T*, T, T*) const;                                                    \
    template Analysis::Analysis(T*, std::shared_ptr<Context>, std::shared_ptr<SparseMatrix>, TransOp);       \
    template void Analysis::solve(const T*, T*) const;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Cusparse

} // namespace Iterative
