// Library handles and matrix descriptors of the sparse library on the
// simulated device.
#include "cudalib/sim/SparseObjects.h"
#include "data/ScalarTypes.h"

namespace cudalib {

namespace sim::detail {

namespace {

// Each plan and analysis workspace takes this many bytes of device memory, so a live one adds 256
// to liveBytes.
constexpr std::size_t kWorkspaceBytes = 256;
// cusparseStatus_t CUSPARSE_STATUS_INTERNAL_ERROR
constexpr int kSparseInternalError = 7;

} // namespace

// Bytes per element of a descriptor's untyped values array. A value outside the enum falls past
// the switch and gives 0.
std::size_t scalarSize(Scalar s) {
    switch (s) {
    case Scalar::Float:
        return sizeof(float);
    case Scalar::Double:
        return sizeof(double);
    case Scalar::ComplexFloat:
        return sizeof(vexa::Complex<float>);
    case Scalar::ComplexDouble:
        return sizeof(vexa::Complex<double>);
    }
    return 0;
}

// The injected status is looked up before any check, so a pending failure fires even for an
// unknown handle. An unknown handle fails the check and answers 1.
int sparseRefusal(const char* call, device::SparseHandle h) {
    if (const int s = injectedStatus(Library::Sparse, call)) return s;
    if (!Check(call).that(find<SparseContext>(h) != nullptr, "the handle is not a live cuSPARSE handle"))
        return device::SparseNotInitialized;
    return device::SparseSuccess;
}

// values is untyped, so its element size comes from the stored scalar. rowPtr's m + 1 entries are
// widened to 64 bits so that m at the int limit does not overflow. After that, every row pointer
// and column index must stay inside the matrix.
void checkMatrixArrays(Check& check, const SparseMatrixObject& A) {
    check.device("values", A.values, A.nnz, scalarSize(A.scalar))
        .device("rowPtr", A.rowPtr, std::int64_t{A.m} + 1)
        .device("colInd", A.colInd, A.nnz)
        .rowPointers(A.rowPtr, A.m, A.base, A.nnz)
        .columns(A.colInd, A.rowPtr, A.m, A.base, A.n);
}

// Reads the arrays directly, so callers run it only after checkMatrixArrays has passed. Values
// stay out of the fingerprint: refilling them keeps a plan or analysis valid, while moving an
// entry to another column changes it.
std::uint64_t patternOf(const SparseMatrixObject& A) {
    // FNV-1a over the row pointers and the column indices they span.
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](int v) {
        h ^= static_cast<std::uint32_t>(v);
        h *= 1099511628211ull;
    };
    for (int i = 0; i <= A.m; ++i)
        mix(A.rowPtr[i]);
    // Spans only the entries of rows 0 to m-1. With base 1 and rowPtr {1, 3, 4}, p runs over 0, 1
    // and 2.
    for (int p = A.rowPtr[0] - A.base; p < A.rowPtr[A.m] - A.base; ++p)
        mix(A.colInd[p]);
    return h;
}

bool validOperation(device::SparseOperation op) {
    return op == device::OpNoTrans || op == device::OpTrans || op == device::OpConjTrans;
}

// Out-of-memory from malloc becomes the sparse status 2. Any other malloc status, such as an
// injected 1, becomes 7.
int allocateWorkspace(void** workspace) {
    const int status = device::malloc(workspace, kWorkspaceBytes);
    if (status == device::Success) return device::SparseSuccess;
    return status == device::ErrorMemoryAllocation ? int{device::SparseAllocFailed} : kSparseInternalError;
}

} // namespace sim::detail

namespace device {

using sim::Library;
using sim::detail::Check;
using sim::detail::SparseMatrixObject;

// An injected status comes first. A null result pointer then answers 3, and a device count of 0
// answers 1 without a check. The handle is written only on success.
int sparseCreate(SparseHandle* handle) {
    if (const int s = sim::detail::injectedStatus(Library::Sparse, "sparseCreate")) return s;
    if (!Check("sparseCreate").that(handle != nullptr, "the result pointer is null"))
        return SparseInvalidValue;
    if (sim::detail::deviceCount() == 0) return SparseNotInitialized;
    *handle = sim::detail::registerObject(std::make_shared<sim::detail::SparseContext>());
    return SparseSuccess;
}

int sparseDestroy(SparseHandle handle) {
    if (const int s = sim::detail::injectedStatus(Library::Sparse, "sparseDestroy")) return s;
    // The injected status is consulted before this, so an injected failure fires even for a null
    // handle. take removes the handle from the live objects, so a second destroy answers 1.
    if (handle == nullptr) return SparseSuccess;
    if (!Check("sparseDestroy")
             .that(sim::detail::take<sim::detail::SparseContext>(handle) != nullptr,
                   "the handle is not a live cuSPARSE handle"))
        return SparseNotInitialized;
    return SparseSuccess;
}

// Only the arrays' liveness and sizes are checked here. The CSR pattern is first validated by a
// preprocessing productCreate, by solveAnalysisCreate or by a run. On failure the built descriptor
// is dropped without being registered.
template <typename T>
int sparseMatrixCreate(SparseMatrix* matrix, int m, int n, int nnz, int* rowPtr, int* colInd, T* values,
                       int base) {
    if (const int s = sim::detail::injectedStatus(Library::Sparse, "sparseMatrixCreate")) return s;
    auto A = std::make_shared<SparseMatrixObject>();
    A->m = m;
    A->n = n;
    A->nnz = nnz;
    A->base = base;
    A->scalar = sim::detail::scalarOf<T>();
    A->rowPtr = rowPtr;
    A->colInd = colInd;
    A->values = values;
    Check check("sparseMatrixCreate");
    check.that(matrix != nullptr, "the result pointer is null")
        .that(m >= 0 && n >= 0 && nnz >= 0, "a size is negative")
        .that(base == 0 || base == 1, "the index base is neither 0 nor 1")
        .device("values", values, nnz)
        .device("rowPtr", rowPtr, std::int64_t{m} + 1)
        .device("colInd", colInd, nnz);
    if (!check) return SparseInvalidValue;
    *matrix = sim::detail::registerObject(std::move(A));
    return SparseSuccess;
}

int sparseMatrixSetTriangle(SparseMatrix matrix, FillMode fill, DiagKind diag) {
    if (const int s = sim::detail::injectedStatus(Library::Sparse, "sparseMatrixSetTriangle")) return s;
    const auto A = sim::detail::find<SparseMatrixObject>(matrix);
    if (!Check("sparseMatrixSetTriangle")
             .that(A != nullptr, "the matrix is not a live sparse matrix")
             .that(fill == FillLower || fill == FillUpper, "the fill mode is neither lower nor upper")
             .that(diag == DiagNonUnit || diag == DiagUnit, "the diagonal kind is neither non-unit nor unit"))
        return SparseInvalidValue;
    // The triangle may be set again later. solveRun compares these fields against the copies its
    // analysis took.
    A->triangle = true;
    A->fill = fill;
    A->diag = diag;
    return SparseSuccess;
}

// A solve analysis reads its matrix's descriptor until it is destroyed, so the
// descriptor must outlive it. The descriptor goes all the same; the analysis
// then refuses to run.
int sparseMatrixDestroy(SparseMatrix matrix) {
    if (const int s = sim::detail::injectedStatus(Library::Sparse, "sparseMatrixDestroy")) return s;
    if (matrix == nullptr) return SparseSuccess;
    // take runs before the live-analysis check, so the descriptor is gone even when the call
    // answers 3. The analysis keeps the object alive through its shared pointer and then fails its
    // own liveness check. Only solve analyses are searched.
    const auto A = sim::detail::take<SparseMatrixObject>(matrix);
    Check check("sparseMatrixDestroy");
    check.that(A != nullptr, "the matrix is not a live sparse matrix");
    check.that(!check || !sim::detail::anyObject(
                             [](const sim::detail::Object& o, const void* m) {
                                 const auto* a = dynamic_cast<const sim::detail::SolveAnalysisObject*>(&o);
                                 return a != nullptr && a->matrix.get() == m;
                             },
                             A.get()),
               "a solve analysis made on the matrix is still live");
    return check ? SparseSuccess : SparseInvalidValue;
}

#define VEXA_SIM_SPARSE_MATRIX(T)                                                                            \
    template int sparseMatrixCreate<T>(SparseMatrix*, int, int, int, int*, int*, T*, int);
VEXA_FOR_EACH_SCALAR(VEXA_SIM_SPARSE_MATRIX)
#undef VEXA_SIM_SPARSE_MATRIX

} // namespace device
} // namespace cudalib
