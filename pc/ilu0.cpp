#include "pc/ilu0.h"

#include "api/Exceptions.h"
#include "data/Complex.h"
#include "pc/scalar.h"

#include "data/ScalarTypes.h"
#include <cstddef>
#include <vector>

namespace pc::host {

template <typename T>
void ilu0(int m, int n, int, int base, T* values, const int* rowPtr, const int* colInd) {
    using Iterative::PreconditionerException;
    // Zero-based views of the index arrays are formed on the fly: col(k) = colInd[k] - base.
    std::vector<int> diag(static_cast<std::size_t>(m > 0 ? m : 0));
    for (int i = 0; i < m; ++i) {
        int d = -1;
        for (int k = rowPtr[i] - base; k < rowPtr[i + 1] - base; ++k)
            if (colInd[k] - base == i) {
                d = k;
                break;
            }
        if (d < 0) PreconditionerException::raise("input matrix is missing a diagonal element");
        diag[i] = d;
    }

    std::vector<int> marker(static_cast<std::size_t>(n > 0 ? n : 0), -1);
    for (int i = 0; i < m; ++i) {
        const int begin = rowPtr[i] - base;
        const int end = rowPtr[i + 1] - base;
        for (int k = begin; k < end; ++k) {
            if (k > begin && colInd[k - 1] >= colInd[k])
                PreconditionerException::raise("input matrix must be sorted");
            marker[colInd[k] - base] = k;
        }
        // The row is sorted, so the entries left of its diagonal are its lower
        // part in increasing column order: each pivot row c < i is final.
        for (int k = begin; k < diag[i]; ++k) {
            const int p = diag[colInd[k] - base];
            if (isZero(values[p]))
                PreconditionerException::raise("input matrix has an explicit zero on the diagonal");
            const T l = reciprocal(values[p]) * values[k];
            values[k] = l;
            const int pivotEnd = rowPtr[colInd[k] - base + 1] - base;
            for (int q = p + 1; q < pivotEnd; ++q) {
                const int j = marker[colInd[q] - base];
                if (j != -1) values[j] = values[j] - values[q] * l;
            }
        }
        for (int k = begin; k < end; ++k)
            marker[colInd[k] - base] = -1;
    }
}

#define VEXA_INSTANTIATE(T) template void ilu0(int, int, int, int, T*, const int*, const int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
