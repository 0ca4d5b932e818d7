#include "platform/PlatformChecks.h"

#include "api/Exceptions.h"

#include <new>

namespace Iterative {

const char* csrArraysFault(int n, int nnz, const int* rowPtr, const int* colInd, int base) {
    if (rowPtr[0] != base) return "csr row pointer must start at the index base";
    if (static_cast<long long>(rowPtr[n]) != static_cast<long long>(nnz) + base)
        return "csr row pointer must end at nnz + index base";
    for (int i = 0; i < n; ++i)
        if (rowPtr[i + 1] < rowPtr[i]) return "csr row pointers must not decrease";
    const long long hi = static_cast<long long>(n) + base;
    for (int k = 0; k < nnz; ++k)
        if (colInd[k] < base || colInd[k] >= hi) return "csr column index out of range";
    return nullptr;
}

void checkCsrArrays(int n, int nnz, const int* rowPtr, const int* colInd, int base) {
    if (const char* fault = csrArraysFault(n, nnz, rowPtr, colInd, base)) DataFormatException::raise(fault);
}

void checkCscSpan(int n, int nnz, const int* colPtr, int base) {
    if (colPtr[0] != base || static_cast<long long>(colPtr[n]) != static_cast<long long>(nnz) + base)
        DataFormatException::raise("conversion from csc to csr failed");
}

void checkConversion(vexaSparseStatus status, const char* failure) {
    if (status == vexaSparseInsufficientMemory) throw std::bad_alloc();
    if (status != vexaSparseNoError) DataFormatException::raise(failure);
}

} // namespace Iterative
