// cuSPARSE behind the device layer, through its generic interface: CSR
// descriptors, SpMV with a workspace kept by each product plan, SpSV with the
// analysis made once per matrix and operation, and Csr2cscEx2.
#include "cudalib/DeviceApi.h"
#include "cudalib/cuda/LibraryTypes.h"
#include "cudalib/cuda/Workspace.h"

#include <cusparse.h>

#include "data/ScalarTypes.h"
#include <cstdint>
#include <memory>
#include <new>

namespace cudalib::device {

// The layer's names are cuSPARSE's numbers.
constexpr bool sameCode(int ours, int library) {
    // cuSPARSE enums convert to int, so one overload serves all of them. The asserts below pin
    // each device-layer constant to cuSPARSE's value; both the raw status returns and
    // operationFor's cast depend on this.
    return ours == library;
}
static_assert(sameCode(SparseSuccess, CUSPARSE_STATUS_SUCCESS) &&
              sameCode(SparseNotInitialized, CUSPARSE_STATUS_NOT_INITIALIZED) &&
              sameCode(SparseAllocFailed, CUSPARSE_STATUS_ALLOC_FAILED) &&
              sameCode(SparseInvalidValue, CUSPARSE_STATUS_INVALID_VALUE) &&
              sameCode(SparseNotSupported, CUSPARSE_STATUS_NOT_SUPPORTED));
// These must match because operationFor casts a SparseOperation straight to cusparseOperation_t.
static_assert(sameCode(OpNoTrans, CUSPARSE_OPERATION_NON_TRANSPOSE) &&
              sameCode(OpTrans, CUSPARSE_OPERATION_TRANSPOSE) &&
              sameCode(OpConjTrans, CUSPARSE_OPERATION_CONJUGATE_TRANSPOSE));
static_assert(sameCode(FillLower, CUSPARSE_FILL_MODE_LOWER) && sameCode(FillUpper, CUSPARSE_FILL_MODE_UPPER));
static_assert(sameCode(DiagNonUnit, CUSPARSE_DIAG_TYPE_NON_UNIT) &&
              sameCode(DiagUnit, CUSPARSE_DIAG_TYPE_UNIT));

namespace {

// CSR_ALG1 is used for every plan. bufferSize, preprocess and SpMV must be given the same
// algorithm, so a single constant serves all three.
constexpr cusparseSpMVAlg_t productAlgorithm = CUSPARSE_SPMV_CSR_ALG1;
constexpr cusparseSpSVAlg_t solveAlgorithm = CUSPARSE_SPSV_ALG_DEFAULT;

cusparseHandle_t cusparse(SparseHandle h) {
    return static_cast<cusparseHandle_t>(h);
}

// Rejects any value outside the three operations before operationFor casts it.
bool validOperation(SparseOperation op) {
    return op == OpNoTrans || op == OpTrans || op == OpConjTrans;
}

// A real matrix's conjugate transpose is its transpose; cuSPARSE is only asked for
// conjugation where there is something to conjugate.
template <typename T> cusparseOperation_t operationFor(SparseOperation op) {
    // For double, OpConjTrans becomes TRANSPOSE. For Complex<float> it stays CONJUGATE_TRANSPOSE
    // and is cast unchanged.
    if (op == OpConjTrans && !vexa::isComplex<T>) return CUSPARSE_OPERATION_TRANSPOSE;
    return static_cast<cusparseOperation_t>(op);
}

// The creators below store what they made only on success: a failed cuSPARSE
// creation may leave an address already released in its output.
int createVector(cusparseDnVecDescr_t* vector, std::int64_t size, void* values, cudaDataType type) {
    cusparseDnVecDescr_t created = nullptr;
    const int status = cusparseCreateDnVec(&created, size, values, type);
    if (status == CUSPARSE_STATUS_SUCCESS) *vector = created;
    return status;
}

// Keeps the first failure of a sequence of releases.
void keepFirst(int& first, int status) {
    // Once first holds a failure, later statuses are ignored, but every release is still
    // attempted. For example, SUCCESS, then 7, then 3 leaves 7.
    if (first == CUSPARSE_STATUS_SUCCESS) first = status;
}
// Workspace releases report CUDA runtime codes. Any runtime failure becomes INTERNAL_ERROR, so
// callers see only cuSPARSE statuses.
int sparseStatusOf(cudaError_t status) {
    return status == cudaSuccess ? CUSPARSE_STATUS_SUCCESS : CUSPARSE_STATUS_INTERNAL_ERROR;
}

// A CSR matrix: its descriptor and what it was made from, so that product plans
// can make descriptors of their own over the same arrays.
struct CsrMatrix {
    // Null until createDescriptor succeeds. release sets it back to null, so a second release, or
    // the destructor after one, does nothing.
    cusparseSpMatDescr_t descriptor = nullptr;
    // Sizes are 64-bit because the generic interface takes int64_t, while the index arrays stay
    // 32-bit.
    std::int64_t m = 0;
    std::int64_t n = 0;
    std::int64_t nnz = 0;
    // The three arrays are borrowed: nothing here frees them. They must outlive this matrix and
    // every plan or analysis made from it.
    int* rowPtr = nullptr;
    int* colInd = nullptr;
    void* values = nullptr;
    cusparseIndexBase_t base = CUSPARSE_INDEX_BASE_ZERO;
    // productRun, solveRun and the creators compare this tag with dataType<T>() to reject a call
    // made for a different scalar type.
    cudaDataType type = CUDA_R_64F;

    // Builds the descriptor from the fields above, so they must be set first. Both rowPtr and
    // colInd are declared as 32-bit indices.
    int createDescriptor() {
        cusparseSpMatDescr_t created = nullptr;
        const int status = cusparseCreateCsr(&created, m, n, nnz, rowPtr, colInd, values, CUSPARSE_INDEX_32I,
                                             CUSPARSE_INDEX_32I, base, type);
        if (status == CUSPARSE_STATUS_SUCCESS) descriptor = created;
        return status;
    }

    CsrMatrix() = default;
    CsrMatrix(const CsrMatrix&) = delete;
    CsrMatrix& operator=(const CsrMatrix&) = delete;
    ~CsrMatrix() { release(); }
    int release() {
        int status = CUSPARSE_STATUS_SUCCESS;
        if (descriptor) keepFirst(status, cusparseDestroySpMat(descriptor));
        descriptor = nullptr;
        return status;
    }
};

// Dense-vector descriptors for x and y of a product or a solve. They point at the
// caller's vectors only during a call; in between their addresses are stale.
struct VectorPair {
    cusparseDnVecDescr_t x = nullptr;
    cusparseDnVecDescr_t y = nullptr;

    // Made over scratch memory: the library insists on addresses even where it only
    // analyses the matrix.
    int create(std::int64_t xSize, std::int64_t ySize, cudaDataType type, std::size_t elementSize,
               Workspace& scratch) {
        // One allocation holds both vectors, with x at offset 0 and y after xSize elements. For
        // example, xSize 3, ySize 5 and element size 8 give 64 bytes, with y at byte 24.
        int status = scratch.allocate(static_cast<std::size_t>(xSize + ySize) * elementSize);
        if (status != CUSPARSE_STATUS_SUCCESS) return status;
        auto* base = static_cast<unsigned char*>(scratch.get());
        status = createVector(&x, xSize, base, type);
        if (status != CUSPARSE_STATUS_SUCCESS) return status;
        // If the scratch pointer is null, y is given null rather than an offset from a null
        // pointer.
        return createVector(&y, ySize, base ? base + static_cast<std::size_t>(xSize) * elementSize : nullptr,
                            type);
    }
    // cuSPARSE only reads x; its descriptor type has no setter for a read-only address.
    int point(const void* xValues, void* yValues) {
        // If setting x fails, the status is returned at once and y keeps its previous address.
        const int status = cusparseDnVecSetValues(x, const_cast<void*>(xValues));
        return status != CUSPARSE_STATUS_SUCCESS ? status : cusparseDnVecSetValues(y, yValues);
    }

    VectorPair() = default;
    VectorPair(const VectorPair&) = delete;
    VectorPair& operator=(const VectorPair&) = delete;
    ~VectorPair() { release(); }
    // Destroys whichever descriptors exist. A failure on x does not skip y, and the first failure
    // is returned.
    int release() {
        int status = CUSPARSE_STATUS_SUCCESS;
        if (x) keepFirst(status, cusparseDestroyDnVec(x));
        if (y) keepFirst(status, cusparseDestroyDnVec(y));
        x = y = nullptr;
        return status;
    }
};

// A product plan has a matrix descriptor of its own: a preprocessed SpMV may keep
// its analysis with the descriptor it was given, so plans for two operations on
// one matrix never share one, and a plan never sees the triangle marked on a view.
struct Product {
    // A private copy of the caller's fields with a descriptor of its own; it shares the arrays
    // only.
    CsrMatrix matrix;
    VectorPair vectors;
    // Sized once by SpMV_bufferSize and reused by every run of this plan.
    Workspace workspace;
    // Already mapped by operationFor, so each run passes it to cuSPARSE unchanged.
    cusparseOperation_t op = CUSPARSE_OPERATION_NON_TRANSPOSE;

    // Releases the vectors, then the private descriptor, then the workspace, and returns the first
    // failure. Member destructors that run afterwards find null handles.
    int release() {
        int status = vectors.release();
        keepFirst(status, matrix.release());
        keepFirst(status, sparseStatusOf(workspace.release()));
        return status;
    }
};

// A triangular-solve analysis over the caller's matrix descriptor, whose fill mode
// and diagonal kind it was made with.
struct Solve {
    // The caller's descriptor, borrowed and never destroyed here. The SparseMatrix, including its
    // triangle attributes, must stay alive and unchanged while this analysis is in use.
    cusparseSpMatDescr_t matrix = nullptr;
    cudaDataType type = CUDA_R_64F;
    cusparseOperation_t op = CUSPARSE_OPERATION_NON_TRANSPOSE;
    cusparseSpSVDescr_t descriptor = nullptr;
    VectorPair vectors;
    // Stays allocated for the life of the analysis. solveRun passes no buffer, so what the
    // analysis stored in it has to remain there.
    Workspace buffer;

    Solve() = default;
    Solve(const Solve&) = delete;
    Solve& operator=(const Solve&) = delete;
    ~Solve() { release(); }
    // The SpSV descriptor is destroyed before its buffer is freed.
    int release() {
        int status = vectors.release();
        if (descriptor) keepFirst(status, cusparseSpSV_destroyDescr(descriptor));
        descriptor = nullptr;
        keepFirst(status, sparseStatusOf(buffer.release()));
        return status;
    }
};

} // namespace

// Host pointer mode makes cuSPARSE read alpha and beta from host memory. productRun and solveRun
// pass addresses of local copies and rely on this.
int sparseCreate(SparseHandle* handle) {
    if (!handle) return CUSPARSE_STATUS_INVALID_VALUE;
    cusparseHandle_t created = nullptr;
    cusparseStatus_t status = cusparseCreate(&created);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status = cusparseSetPointerMode(created, CUSPARSE_POINTER_MODE_HOST);
    if (status != CUSPARSE_STATUS_SUCCESS) {
        cusparseDestroy(created);
        return status;
    }
    *handle = created;
    return status;
}

int sparseDestroy(SparseHandle handle) {
    return cusparseDestroy(cusparse(handle));
}

template <typename T>
int sparseMatrixCreate(SparseMatrix* matrix, int m, int n, int nnz, int* rowPtr, int* colInd, T* values,
                       int base) {
    // Any base other than 0 or 1 is refused, as is a null output.
    if (!matrix || (base != 0 && base != 1)) return CUSPARSE_STATUS_INVALID_VALUE;
    // nothrow new turns out-of-memory into ALLOC_FAILED rather than an exception. The unique_ptr
    // frees the half-made matrix on every early return.
    std::unique_ptr<CsrMatrix> created(new (std::nothrow) CsrMatrix);
    if (!created) return CUSPARSE_STATUS_ALLOC_FAILED;
    created->m = m;
    created->n = n;
    created->nnz = nnz;
    created->rowPtr = rowPtr;
    created->colInd = colInd;
    created->values = values;
    created->base = base == 0 ? CUSPARSE_INDEX_BASE_ZERO : CUSPARSE_INDEX_BASE_ONE;
    created->type = dataType<T>();
    const int status = created->createDescriptor();
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    *matrix = created.release();
    return status;
}

// The attributes go on the matrix's own descriptor, which later SpSV analyses use. Product plans
// never see them, because each plan has its own descriptor. If the fill mode is set but the
// diagonal call fails, the fill mode stays changed.
int sparseMatrixSetTriangle(SparseMatrix matrix, FillMode fill, DiagKind diag) {
    if (!matrix || (fill != FillLower && fill != FillUpper) || (diag != DiagNonUnit && diag != DiagUnit))
        return CUSPARSE_STATUS_INVALID_VALUE;
    auto* a = static_cast<CsrMatrix*>(matrix);
    cusparseFillMode_t fillMode = fill == FillLower ? CUSPARSE_FILL_MODE_LOWER : CUSPARSE_FILL_MODE_UPPER;
    cusparseDiagType_t diagType = diag == DiagUnit ? CUSPARSE_DIAG_TYPE_UNIT : CUSPARSE_DIAG_TYPE_NON_UNIT;
    const int status =
        cusparseSpMatSetAttribute(a->descriptor, CUSPARSE_SPMAT_FILL_MODE, &fillMode, sizeof fillMode);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    return cusparseSpMatSetAttribute(a->descriptor, CUSPARSE_SPMAT_DIAG_TYPE, &diagType, sizeof diagType);
}

// A null handle is accepted and reports success. The handle is deleted whatever release returns.
int sparseMatrixDestroy(SparseMatrix matrix) {
    auto* a = static_cast<CsrMatrix*>(matrix);
    const int status = a ? a->release() : CUSPARSE_STATUS_SUCCESS;
    delete a;
    return status;
}

template <typename T>
int productCreate(SparseHandle h, SparseMatrix A, SparseOperation op, bool preprocess, ProductPlan* plan) {
    auto* a = static_cast<const CsrMatrix*>(A);
    // The scalar type must match the matrix's tag. For example, productCreate<float> on a double
    // matrix returns INVALID_VALUE.
    if (!a || !plan || !validOperation(op) || a->type != dataType<T>()) return CUSPARSE_STATUS_INVALID_VALUE;
    std::unique_ptr<Product> created(new (std::nothrow) Product);
    if (!created) return CUSPARSE_STATUS_ALLOC_FAILED;
    Product& p = *created;
    p.op = operationFor<T>(op);
    p.matrix.m = a->m;
    p.matrix.n = a->n;
    p.matrix.nnz = a->nnz;
    p.matrix.rowPtr = a->rowPtr;
    p.matrix.colInd = a->colInd;
    p.matrix.values = a->values;
    p.matrix.base = a->base;
    p.matrix.type = a->type;
    int status = p.matrix.createDescriptor();
    if (status != CUSPARSE_STATUS_SUCCESS) return status;

    // A is m by n, so op(A) takes a vector of length n and gives one of length m, and a transposed
    // op swaps them. For example, m=4, n=6 with OpTrans gives x of length 4 and y of length 6.
    const bool transposed = op != OpNoTrans;
    Workspace scratch;
    status =
        p.vectors.create(transposed ? a->m : a->n, transposed ? a->n : a->m, a->type, sizeof(T), scratch);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    // alpha 1 and beta 0 are only used for sizing and preprocessing. Each run uses the caller's
    // scalars.
    const LibraryType<T> one = libraryValue(T(1));
    const LibraryType<T> zero = libraryValue(T(0));
    std::size_t bytes = 0;
    status = cusparseSpMV_bufferSize(cusparse(h), p.op, &one, p.matrix.descriptor, p.vectors.x, &zero,
                                     p.vectors.y, a->type, productAlgorithm, &bytes);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status = p.workspace.allocate(bytes);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    // Preprocessing runs once here over the scratch vectors and leaves its result with the plan's
    // descriptor and workspace for later runs.
    if (preprocess) {
        status = cusparseSpMV_preprocess(cusparse(h), p.op, &one, p.matrix.descriptor, p.vectors.x, &zero,
                                         p.vectors.y, a->type, productAlgorithm, p.workspace.get());
        if (status != CUSPARSE_STATUS_SUCCESS) return status;
    }
    // The scratch vectors are released here (after the preprocessing that may read
    // them has finished: cudaFree waits); each run points the descriptors anew.
    status = sparseStatusOf(scratch.release());
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    *plan = created.release();
    return status;
}

template <typename T>
int productRun(SparseHandle h, ProductPlan plan, const T* alpha, const T* x, const T* beta, T* y) {
    auto* p = static_cast<Product*>(plan);
    // alpha and beta are checked for null. x and y are passed to cuSPARSE as given.
    if (!p || !alpha || !beta || p->matrix.type != dataType<T>()) return CUSPARSE_STATUS_INVALID_VALUE;
    // Rebinding the descriptors on every run lets one plan serve any x and y of the lengths fixed
    // at creation.
    const int status = p->vectors.point(x, y);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    const LibraryType<T> a = libraryValue(*alpha);
    const LibraryType<T> b = libraryValue(*beta);
    return cusparseSpMV(cusparse(h), p->op, &a, p->matrix.descriptor, p->vectors.x, &b, p->vectors.y,
                        p->matrix.type, productAlgorithm, p->workspace.get());
}

int productDestroy(ProductPlan plan) {
    auto* p = static_cast<Product*>(plan);
    // A null plan is accepted. The plan is deleted whatever release returns.
    const int status = p ? p->release() : CUSPARSE_STATUS_SUCCESS;
    delete p;
    return status;
}

template <typename T>
int solveAnalysisCreate(SparseHandle h, SparseMatrix A, SparseOperation op, SolveAnalysis* a) {
    auto* matrix = static_cast<const CsrMatrix*>(A);
    // Only square matrices are accepted: m != n returns INVALID_VALUE before anything is created.
    if (!matrix || !a || !validOperation(op) || matrix->type != dataType<T>() || matrix->m != matrix->n)
        return CUSPARSE_STATUS_INVALID_VALUE;
    std::unique_ptr<Solve> created(new (std::nothrow) Solve);
    if (!created) return CUSPARSE_STATUS_ALLOC_FAILED;
    Solve& s = *created;
    // The caller's descriptor is used directly so that the analysis picks up its fill mode and
    // diagonal kind. sparseMatrixSetTriangle must therefore be called before this function.
    s.matrix = matrix->descriptor;
    s.type = matrix->type;
    s.op = operationFor<T>(op);
    cusparseSpSVDescr_t descriptor = nullptr;
    int status = cusparseSpSV_createDescr(&descriptor);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    s.descriptor = descriptor;
    Workspace scratch;
    status = s.vectors.create(matrix->m, matrix->m, s.type, sizeof(T), scratch);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    // alpha is 1 at both analysis and solve, so solveRun always solves op(A) y = x with no
    // scaling.
    const LibraryType<T> one = libraryValue(T(1));
    std::size_t bytes = 0;
    status = cusparseSpSV_bufferSize(cusparse(h), s.op, &one, s.matrix, s.vectors.x, s.vectors.y, s.type,
                                     solveAlgorithm, s.descriptor, &bytes);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status = s.buffer.allocate(bytes);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status = cusparseSpSV_analysis(cusparse(h), s.op, &one, s.matrix, s.vectors.x, s.vectors.y, s.type,
                                   solveAlgorithm, s.descriptor, s.buffer.get());
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    // Releasing the scratch waits for the analysis, which was handed the scratch vectors'
    // addresses.
    status = sparseStatusOf(scratch.release());
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    *a = created.release();
    return status;
}

template <typename T> int solveRun(SparseHandle h, SolveAnalysis a, const T* x, T* y) {
    auto* s = static_cast<Solve*>(a);
    // x and y are not checked; they must be device vectors of length m of the analysed matrix.
    if (!s || s->type != dataType<T>()) return CUSPARSE_STATUS_INVALID_VALUE;
    const int status = s->vectors.point(x, y);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    const LibraryType<T> one = libraryValue(T(1));
    return cusparseSpSV_solve(cusparse(h), s->op, &one, s->matrix, s->vectors.x, s->vectors.y, s->type,
                              solveAlgorithm, s->descriptor);
}

int solveAnalysisDestroy(SolveAnalysis a) {
    auto* s = static_cast<Solve*>(a);
    const int status = s ? s->release() : CUSPARSE_STATUS_SUCCESS;
    // A null analysis is accepted. The analysis is deleted whatever release returns.
    delete s;
    return status;
}

// The CSC arrays of A are the CSR arrays of its transpose.
template <typename T>
int csrTranspose(SparseHandle h, int m, int n, int nnz, const T* values, const int* rowPtr, const int* colInd,
                 T* outValues, int* outRowPtr, int* outColInd, int base) {
    if (base != 0 && base != 1) return CUSPARSE_STATUS_INVALID_VALUE;
    const cusparseIndexBase_t indexBase = base == 0 ? CUSPARSE_INDEX_BASE_ZERO : CUSPARSE_INDEX_BASE_ONE;
    std::size_t bytes = 0;
    // The conversion has two phases: query the workspace size, allocate it, convert, then free.
    // The buffer lives only during this call.
    int status = cusparseCsr2cscEx2_bufferSize(cusparse(h), m, n, nnz, values, rowPtr, colInd, outValues,
                                               outRowPtr, outColInd, dataType<T>(), CUSPARSE_ACTION_NUMERIC,
                                               indexBase, CUSPARSE_CSR2CSC_ALG1, &bytes);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    Workspace buffer;
    status = buffer.allocate(bytes);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    // CUSPARSE_ACTION_NUMERIC moves the values as well as the pattern. Output row pointers have
    // n+1 entries, because the transpose has n rows.
    status = cusparseCsr2cscEx2(cusparse(h), m, n, nnz, values, rowPtr, colInd, outValues, outRowPtr,
                                outColInd, dataType<T>(), CUSPARSE_ACTION_NUMERIC, indexBase,
                                CUSPARSE_CSR2CSC_ALG1, buffer.get());
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    // Freeing the buffer waits for the conversion, so a success here means the output arrays are
    // complete.
    return sparseStatusOf(buffer.release());
}

// These are explicit instantiations for every scalar type named by VEXA_FOR_EACH_SCALAR. The
// templates are defined only in this file.
#define VEXA_INSTANTIATE_SPARSE(T)                                                                           \
    template int sparseMatrixCreate<T>(SparseMatrix*, int, int, int, int*, int*, T*, int);                   \
    template int productCreate<T>(SparseHandle, SparseMatrix, SparseOperation, bool, ProductPlan*);          \
    template int productRun<T>(SparseHandle, ProductPlan, const T*, const T*, const T*, T*);                 \
    template int solveAnalysisCreate<T>(SparseHandle, SparseMatrix, SparseOperation, SolveAnalysis*);        \
    template int solveRun<T>(SparseHandle, SolveAnalysis, const T*, T*);                                     \
    template int csrTranspose<T>(SparseHandle, int, int, int, const T*, const int*, const int*, T*, int*,    \
                                 int*, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE_SPARSE)

} // namespace cudalib::device
