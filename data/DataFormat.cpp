/*
 * Builds the data formats that record a caller's linear system for a plan, checking each argument
 * before a plan can use it. Each constructor copies the options (or defaults when the pointer is
 * null, via copyOrDefault), checks the indexing, then requires non-negative sizes and present
 * arrays. The first failed check raises ArgumentException with the failed condition as its
 * message. dataType maps the scalar type to its precision code at compile time, and the templates
 * are instantiated here for every scalar the library lists.
 */
#include "data/DataFormat.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"
#include "data/ScalarTypes.h"

namespace Iterative {

namespace {

// Declared without a body, so only the four specialisations below exist; they give the codes
// listed at DataFormatBase::dataType.
template <typename T> constexpr int precisionCode();
template <> constexpr int precisionCode<float>() {
    return 1;
}
template <> constexpr int precisionCode<double>() {
    return 2;
}
template <> constexpr int precisionCode<vexa::Complex<float>>() {
    return 3;
}
template <> constexpr int precisionCode<vexa::Complex<double>>() {
    return 4;
}

// The message is the condition text itself, so a failed check reads, for example, "n >= 0".
void require(bool condition, const char* message) {
    if (!condition) ArgumentException::raise(message);
}

} // namespace

// Depends on T alone: DataFormat<double> gives 2 and DataFormat<vexa::Complex<float>> gives 3.
template <typename T> int DataFormat<T>::dataType() const {
    return precisionCode<T>();
}

template <typename T>
CsrDataFormat<T>::CsrDataFormat(const vexaSparseCsrOptions* opts, const CsrData<T>& d)
    : options(copyOrDefault(opts)), n(d.n), nnz(d.nnz), a(d.a), rowPtr(d.rowPtr), colInd(d.colInd), x(d.x),
      b(d.b) {
    // Checks run top to bottom and stop at the first failure: a call with n = -1 and a null a
    // reports "n >= 0", not "a != 0".
    checkIndexing(options.indexing);
    require(n >= 0, "n >= 0");
    require(nnz >= 0, "nnz >= 0");
    // Pointers are required even when n and nnz are zero, unlike the distributed format below,
    // which lets an empty rank pass null arrays.
    require(a != nullptr, "a != 0");
    require(rowPtr != nullptr, "rowPtr != 0");
    require(colInd != nullptr, "colInd != 0");
    require(x != nullptr, "x != 0");
    require(b != nullptr, "b != 0");
}

template <typename T>
CscDataFormat<T>::CscDataFormat(const vexaSparseCscOptions* opts, const CscData<T>& d)
    : options(copyOrDefault(opts)), n(d.n), nnz(d.nnz), a(d.a), rowInd(d.rowInd), colPtr(d.colPtr), x(d.x),
      b(d.b) {
    // Same order of checks as the CSR constructor, with the column pointer and row indices in
    // place of the row pointer and column indices.
    checkIndexing(options.indexing);
    require(n >= 0, "n >= 0");
    require(nnz >= 0, "nnz >= 0");
    require(a != nullptr, "a != 0");
    require(rowInd != nullptr, "rowInd != 0");
    require(colPtr != nullptr, "colPtr != 0");
    require(x != nullptr, "x != 0");
    require(b != nullptr, "b != 0");
}

template <typename T>
CooDataFormat<T>::CooDataFormat(const vexaSparseCooOptions* opts, const CooData<T>& d)
    : options(copyOrDefault(opts)), n(d.n), nnz(d.nnz), a(d.a), rowInd(d.rowInd), colInd(d.colInd), x(d.x),
      b(d.b) {
    // Same checks again, both index arrays being per-entry arrays of nnz elements.
    checkIndexing(options.indexing);
    require(n >= 0, "n >= 0");
    require(nnz >= 0, "nnz >= 0");
    require(a != nullptr, "a != 0");
    require(rowInd != nullptr, "rowInd != 0");
    require(colInd != nullptr, "colInd != 0");
    require(x != nullptr, "x != 0");
    require(b != nullptr, "b != 0");
}

template <typename T>
MatrixFreeDataFormat<T>::MatrixFreeDataFormat(const vexaSparseMatrixFreeOptions* opts, int n_, function_t ax_,
                                              void* userData_, T* x_, const T* b_)
    : options(copyOrDefault(opts)), n(n_), ax(ax_), userData(userData_), x(x_), b(b_) {
    // There are no index arrays here, so there is no indexing check; userData is not checked and
    // may be null, while ax is the only way to apply A, so it must be present.
    require(n >= 0, "n >= 0");
    require(ax != nullptr, "ax != 0");
    require(x != nullptr, "x != 0");
    require(b != nullptr, "b != 0");
}

template <typename T>
DistributedCsrDataFormat<T>::DistributedCsrDataFormat(const vexaSparseCsrOptions* opts,
                                                      const DistributedCsrData<T>& d)
    : options(copyOrDefault(opts)), data(d) {
    checkIndexing(options.indexing);
    require(d.firstRow >= 0, "firstRow >= 0");
    require(d.localRows >= 0, "localRows >= 0");
    require(d.localNnz >= 0, "localNnz >= 0");
    // A rank without rows cannot hold entries: localRows = 0 with localNnz = 3 fails here.
    require(d.localRows > 0 || d.localNnz == 0, "localNnz == 0 when localRows == 0");
    // A rank without rows has nothing to point at: its arrays may be null.
    require(d.rowPtr != nullptr || d.localRows == 0, "rowPtr != 0");
    // A rank with rows but no entries may pass null a and colInd, but it still needs rowPtr, x and
    // b.
    require(d.a != nullptr || d.localNnz == 0, "a != 0");
    require(d.colInd != nullptr || d.localNnz == 0, "colInd != 0");
    require(d.x != nullptr || d.localRows == 0, "x != 0");
    require(d.b != nullptr || d.localRows == 0, "b != 0");
}

// The member definitions exist only in this file, so other files link against these explicit
// instantiations.
#define VEXA_INSTANTIATE(T)                                                                                  \
    template class DataFormat<T>;                                                                            \
    template class CsrDataFormat<T>;                                                                         \
    template class CscDataFormat<T>;                                                                         \
    template class CooDataFormat<T>;                                                                         \
    template class MatrixFreeDataFormat<T>;                                                                  \
    template class DistributedCsrDataFormat<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
