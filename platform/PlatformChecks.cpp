/*
 * Validates the caller's sparse arrays and values before a platform converts or copies them, and
 * builds the error texts. CSR arrays are checked in one pass by csrArraysFault: the row pointers
 * first through indexFault, then the columns and values row by row. COO and CSC data are checked
 * for values only, after their conversion has accepted the indices; checkCscSpan guards the entry
 * count that the CSC conversion reads from colPtr. Positions are reported in the caller's
 * numbering from base. Failures become DataFormatException, except an out-of-memory conversion
 * status, which becomes std::bad_alloc.
 */
#include "platform/PlatformChecks.h"

#include "api/Exceptions.h"
#include "data/Complex.h"
#include "data/ScalarTypes.h"

#include <algorithm>
#include <new>

namespace Iterative {

namespace {

// The ends are checked before the scan of rowPtr. For n = 2, nnz = 3 and base = 1, rowPtr must be
// {1, x, 4} with 1 <= x <= 4.
const char* indexFault(int n, int nnz, const int* rowPtr, int base) {
    if (rowPtr[0] != base) return "csr row pointer must start at the index base";
    // Widened to long long so that nnz + base cannot overflow int when nnz is near INT_MAX.
    if (static_cast<long long>(rowPtr[n]) != static_cast<long long>(nnz) + base)
        return "csr row pointer must end at nnz + index base";
    for (int i = 0; i < n; ++i)
        if (rowPtr[i + 1] < rowPtr[i]) return "csr row pointers must not decrease";
    return nullptr;
}

} // namespace

template <typename T>
std::string csrArraysFault(int n, int nnz, const int* rowPtr, const int* colInd, const T* values, int base) {
    if (const char* fault = indexFault(n, nnz, rowPtr, base)) return fault;
    // One past the last valid column. For n = 3 and base = 1, hi = 4, so columns 1 to 3 pass.
    const long long hi = static_cast<long long>(n) + base;
    // The first non-finite value is reported only once every index has passed.
    long long badRow = -1, badColumn = -1;
    for (int i = 0; i < n; ++i)
        for (int k = rowPtr[i] - base; k < rowPtr[i + 1] - base; ++k) {
            // An index fault found later still takes precedence over a non-finite value recorded
            // earlier.
            if (colInd[k] < base || colInd[k] >= hi) return "csr column index out of range";
            // Only the first non-finite value is kept. badRow is converted to caller numbering,
            // and colInd[k] already counts from base.
            if (values && badRow < 0 && !vexa::IsFinite(values[k])) {
                badRow = i + base;
                badColumn = colInd[k];
            }
        }
    return badRow < 0 ? std::string() : nonFiniteValueFault(badRow, badColumn, base);
}

std::string csrIndexFault(int n, int nnz, const int* rowPtr, const int* colInd, int base) {
    // With values null, the value test never runs, so this float instantiation checks the indices
    // alone.
    return csrArraysFault<float>(n, nnz, rowPtr, colInd, nullptr, base);
}

template <typename T>
void checkCsrArrays(int n, int nnz, const int* rowPtr, const int* colInd, const T* values, int base) {
    const std::string fault = csrArraysFault(n, nnz, rowPtr, colInd, values, base);
    if (!fault.empty()) DataFormatException::raise(fault);
}

void checkCscSpan(int n, int nnz, const int* colPtr, int base) {
    if (colPtr[0] != base || static_cast<long long>(colPtr[n]) != static_cast<long long>(nnz) + base)
        DataFormatException::raise("conversion from csc to csr failed");
}

template <typename T>
void checkCooValues(int nnz, const int* rowInd, const int* colInd, const T* a, int base) {
    const long long k = firstNonFinite(a, nnz);
    // rowInd and colInd already count from base, so they go into the text unchanged.
    if (k >= 0) DataFormatException::raise(nonFiniteValueFault(rowInd[k], colInd[k], base));
}

template <typename T> void checkCscValues(int n, const int* colPtr, const int* rowInd, const T* a, int base) {
    // The number of stored entries is colPtr[n] - base, the span that checkCscSpan guards.
    const long long k = firstNonFinite(a, static_cast<long long>(colPtr[n]) - base);
    if (k < 0) return;
    // The column whose entries hold position k: the last that starts at or before it.
    const long long column = std::upper_bound(colPtr, colPtr + n + 1, k + base) - colPtr - 1;
    DataFormatException::raise(nonFiniteValueFault(rowInd[k], column + base, base));
}

template <typename T> long long firstNonFinite(const T* values, long long count) {
    for (long long k = 0; k < count; ++k)
        if (!vexa::IsFinite(values[k])) return k;
    return -1;
}

std::string nonFiniteValueFault(long long row, long long column, int base) {
    return "matrix value at row " + std::to_string(row) + ", column " + std::to_string(column) +
           " is not finite (rows and columns counted from " + std::to_string(base) + ")";
}

std::string nonFiniteVectorFault(bool initialGuess, long long index, int base) {
    return std::string(initialGuess ? "x, the initial guess," : "b") + " is not finite at index " +
           std::to_string(index) + " (indices counted from " + std::to_string(base) + ")";
}

void checkConversion(vexaSparseStatus status, const char* failure) {
    // Out of memory is rethrown as std::bad_alloc so that it is handled like any other allocation
    // failure. Any other status except success becomes DataFormatException with failure.
    if (status == vexaSparseInsufficientMemory) throw std::bad_alloc();
    if (status != vexaSparseNoError) DataFormatException::raise(failure);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template std::string csrArraysFault(int, int, const int*, const int*, const T*, int);                    \
    template void checkCsrArrays(int, int, const int*, const int*, const T*, int);                           \
    template void checkCooValues(int, const int*, const int*, const T*, int);                                \
    template void checkCscValues(int, const int*, const int*, const T*, int);                                \
    template long long firstNonFinite(const T*, long long);
// Explicit instantiations for every scalar type, because the templates are defined only in this
// file.
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
