// Sparse matrix-vector products and triangular solves on the simulated device,
// computed by the host CSR kernels. Plans and analyses hold a small device
// workspace, as the real ones do, so a plan never destroyed shows as a live
// allocation too. Every run re-checks the matrix: its descriptor and arrays
// must still be live, its pattern well formed, and, where an analysis was made
// of it, unchanged since.
#include "cudalib/sim/SparseObjects.h"

#include "data/CodeTypes.h"
#include "data/CsrKernels.h"
#include "data/ScalarTypes.h"

namespace cudalib::device {

namespace {

using sim::Library;
using sim::detail::Check;
using sim::detail::ProductPlanObject;
using sim::detail::SolveAnalysisObject;
using sim::detail::SparseMatrixObject;

// Any value other than Trans or ConjTrans maps to NoTrans. The create calls reject other
// operations through validOperation, so a live plan or analysis holds only the three.
Iterative::TransOp transOp(SparseOperation op) {
    switch (op) {
    case OpTrans:
        return Iterative::TransOp::Trans;
    case OpConjTrans:
        return Iterative::TransOp::ConjTrans;
    default:
        return Iterative::TransOp::NoTrans;
    }
}

// The matrix a plan or analysis was made from is still a live descriptor over
// live, well-formed arrays.
void checkLiveMatrix(Check& check, const std::shared_ptr<SparseMatrixObject>& A) {
    // The plan or analysis holds a shared pointer, so a destroyed descriptor's address cannot be
    // reused by a new one. find returning anything other than A therefore means the descriptor was
    // destroyed. The arrays are checked only for a live descriptor.
    check.that(sim::detail::find<SparseMatrixObject>(A.get()) == A, "the matrix descriptor was destroyed");
    if (check) sim::detail::checkMatrixArrays(check, *A);
}

} // namespace

// Without preprocess, only the scalar type and the operation are checked; the arrays and the
// pattern wait for productRun. The workspace is allocated last. If that fails, its status is
// returned and the filled plan is dropped with no handle written.
template <typename T>
int productCreate(SparseHandle h, SparseMatrix A, SparseOperation op, bool preprocess, ProductPlan* plan) {
    if (const int s = sim::detail::sparseRefusal("productCreate", h)) return s;
    const auto matrix = sim::detail::find<SparseMatrixObject>(A);
    Check check("productCreate");
    check.that(plan != nullptr, "the result pointer is null")
        .that(matrix != nullptr, "the matrix is not a live sparse matrix")
        .that(!check || matrix->scalar == sim::detail::scalarOf<T>(), "the matrix holds another scalar type")
        .that(sim::detail::validOperation(op), "the operation is none of N, T, C");
    if (check && preprocess) sim::detail::checkMatrixArrays(check, *matrix);
    if (!check) return SparseInvalidValue;
    auto p = std::make_shared<ProductPlanObject>();
    p->matrix = matrix;
    p->op = op;
    p->preprocessed = preprocess;
    if (preprocess) p->pattern = sim::detail::patternOf(*matrix);
    if (const int s = sim::detail::allocateWorkspace(&p->workspace)) return s;
    *plan = sim::detail::registerObject(std::move(p));
    return SparseSuccess;
}

template <typename T>
int productRun(SparseHandle h, ProductPlan plan, const T* alpha, const T* x, const T* beta, T* y) {
    if (const int s = sim::detail::sparseRefusal("productRun", h)) return s;
    const auto p = sim::detail::find<ProductPlanObject>(plan);
    Check check("productRun");
    check.that(p != nullptr, "the plan is not a live product plan")
        .that(!check || p->matrix->scalar == sim::detail::scalarOf<T>(),
              "the plan's matrix holds another scalar type");
    // Returning here keeps p->matrix from being dereferenced for an unknown plan.
    if (!check) return SparseInvalidValue;
    const SparseMatrixObject& A = *p->matrix;
    checkLiveMatrix(check, p->matrix);
    // Only a preprocessed plan compares fingerprints. An unpreprocessed plan follows pattern
    // changes freely.
    check.that(!check || !p->preprocessed || sim::detail::patternOf(A) == p->pattern,
               "the matrix pattern changed since the plan was preprocessed");
    // x takes the length of op(A)'s columns and y that of its rows. For m = 3, n = 5 with OpTrans,
    // x holds 3 elements and y holds 5.
    const int xLength = p->op == OpNoTrans ? A.n : A.m;
    const int yLength = p->op == OpNoTrans ? A.m : A.n;
    // y is written, so it must not overlap x or any matrix array. x may overlap the matrix arrays,
    // since all of them are only read. alpha and beta must be host values.
    check.hostValue("alpha", alpha)
        .hostValue("beta", beta)
        .device("x", x, xLength)
        .device("y", y, yLength)
        .disjoint("x", x, xLength, "y", y, yLength)
        .disjoint("y", y, yLength, "values", static_cast<const T*>(A.values), A.nnz)
        .disjoint("y", y, yLength, "rowPtr", A.rowPtr, std::int64_t{A.m} + 1)
        .disjoint("y", y, yLength, "colInd", A.colInd, A.nnz);
    if (!check) return SparseInvalidValue;
    Iterative::kernels::csrmv(transOp(p->op), A.m, A.n, *alpha, static_cast<const T*>(A.values), A.rowPtr,
                              A.colInd, A.base, x, *beta, y);
    return SparseSuccess;
}

// An injected status is consulted before the null check. Releasing the workspace removes the plan
// from both liveObjects and liveAllocations.
int productDestroy(ProductPlan plan) {
    if (const int s = sim::detail::injectedStatus(Library::Sparse, "productDestroy")) return s;
    if (plan == nullptr) return SparseSuccess;
    const auto p = sim::detail::take<ProductPlanObject>(plan);
    if (!Check("productDestroy").that(p != nullptr, "the plan is not a live product plan"))
        return SparseInvalidValue;
    sim::detail::releaseAllocation(p->workspace);
    return SparseSuccess;
}

// Needs a triangle set on a square matrix, and always validates the arrays because the fingerprint
// reads them. The analysis copies fill and diagonal now, so solveRun can notice a later
// sparseMatrixSetTriangle. The buffer is allocated last, as in productCreate.
template <typename T>
int solveAnalysisCreate(SparseHandle h, SparseMatrix A, SparseOperation op, SolveAnalysis* a) {
    if (const int s = sim::detail::sparseRefusal("solveAnalysisCreate", h)) return s;
    const auto matrix = sim::detail::find<SparseMatrixObject>(A);
    Check check("solveAnalysisCreate");
    check.that(a != nullptr, "the result pointer is null")
        .that(matrix != nullptr, "the matrix is not a live sparse matrix")
        .that(!check || matrix->scalar == sim::detail::scalarOf<T>(), "the matrix holds another scalar type")
        .that(sim::detail::validOperation(op), "the operation is none of N, T, C")
        .that(!check || matrix->triangle, "no triangle was set on the matrix")
        .that(!check || matrix->m == matrix->n, "the matrix is not square");
    if (check) sim::detail::checkMatrixArrays(check, *matrix);
    if (!check) return SparseInvalidValue;
    auto analysis = std::make_shared<SolveAnalysisObject>();
    analysis->matrix = matrix;
    analysis->op = op;
    analysis->fill = matrix->fill;
    analysis->diag = matrix->diag;
    analysis->pattern = sim::detail::patternOf(*matrix);
    if (const int s = sim::detail::allocateWorkspace(&analysis->buffer)) return s;
    *a = sim::detail::registerObject(std::move(analysis));
    return SparseSuccess;
}

template <typename T> int solveRun(SparseHandle h, SolveAnalysis a, const T* x, T* y) {
    if (const int s = sim::detail::sparseRefusal("solveRun", h)) return s;
    const auto analysis = sim::detail::find<SolveAnalysisObject>(a);
    Check check("solveRun");
    check.that(analysis != nullptr, "the analysis is not a live solve analysis")
        .that(!check || analysis->matrix->scalar == sim::detail::scalarOf<T>(),
              "the analysis's matrix holds another scalar type");
    if (!check) return SparseInvalidValue;
    const SparseMatrixObject& A = *analysis->matrix;
    checkLiveMatrix(check, analysis->matrix);
    // Unlike a product plan, an analysis always compares fingerprints. The triangle comparison
    // needs no guard, because the analysis is live here and A is a valid reference.
    check
        .that(!check || sim::detail::patternOf(A) == analysis->pattern,
              "the matrix pattern changed since the analysis")
        .that(A.fill == analysis->fill && A.diag == analysis->diag,
              "the matrix triangle changed since the analysis")
        .device("x", x, A.m)
        .device("y", y, A.m)
        .disjoint("x", x, A.m, "y", y, A.m)
        .disjoint("y", y, A.m, "values", static_cast<const T*>(A.values), A.nnz)
        .disjoint("y", y, A.m, "rowPtr", A.rowPtr, std::int64_t{A.m} + 1)
        .disjoint("y", y, A.m, "colInd", A.colInd, A.nnz);
    if (!check) return SparseInvalidValue;
    // The triangle is read from the matrix, which the check above proved equal to the analysis's
    // copy.
    const auto side = A.fill == FillUpper ? Iterative::SideType::Upper : Iterative::SideType::Lower;
    const auto diag = A.diag == DiagUnit ? Iterative::DiagType::Unit : Iterative::DiagType::NonUnit;
    // The kernel gets 1, in the element type, as its scaling factor.
    Iterative::kernels::csrsv(transOp(analysis->op), side, diag, A.m, T(1), static_cast<const T*>(A.values),
                              A.rowPtr, A.colInd, A.base, x, y);
    return SparseSuccess;
}

int solveAnalysisDestroy(SolveAnalysis a) {
    if (const int s = sim::detail::injectedStatus(Library::Sparse, "solveAnalysisDestroy")) return s;
    if (a == nullptr) return SparseSuccess;
    const auto analysis = sim::detail::take<SolveAnalysisObject>(a);
    if (!Check("solveAnalysisDestroy").that(analysis != nullptr, "the analysis is not a live solve analysis"))
        return SparseInvalidValue;
    // With the analysis gone, sparseMatrixDestroy of its matrix no longer finds a live analysis
    // and succeeds.
    sim::detail::releaseAllocation(analysis->buffer);
    return SparseSuccess;
}

// Instantiates the four templates for each scalar type that VEXA_FOR_EACH_SCALAR lists.
// productDestroy and solveAnalysisDestroy are not templates.
#define VEXA_SIM_SPARSE_PRODUCTS(T)                                                                          \
    template int productCreate<T>(SparseHandle, SparseMatrix, SparseOperation, bool, ProductPlan*);          \
    template int productRun<T>(SparseHandle, ProductPlan, const T*, const T*, const T*, T*);                 \
    template int solveAnalysisCreate<T>(SparseHandle, SparseMatrix, SparseOperation, SolveAnalysis*);        \
    template int solveRun<T>(SparseHandle, SolveAnalysis, const T*, T*);
VEXA_FOR_EACH_SCALAR(VEXA_SIM_SPARSE_PRODUCTS)
#undef VEXA_SIM_SPARSE_PRODUCTS

} // namespace cudalib::device
