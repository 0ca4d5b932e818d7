#include "pc/ilu0.h"

#include "api/Exceptions.h"
#include "data/Complex.h"
#include "pc/scalar.h"

#include "data/ScalarTypes.h"
#include <cstddef>
#include <string>
#include <vector>

namespace pc::host {

void raiseUnusablePivot(int row, int base, bool zeroDiagonal) {
    using Iterative::PreconditionerException;
    if (zeroDiagonal) PreconditionerException::raise("input matrix has an explicit zero on the diagonal");
    PreconditionerException::raise("zero pivot in row " + std::to_string(row + base) +
                                   (base == 1 ? " (rows counted from 1)" : " (rows counted from 0)"));
}

template <typename T>
int firstUnusablePivot(int m, int base, const T* values, const int* rowPtr, const int* colInd,
                       int* diagonal) {
    for (int i = 0; i < m; ++i) {
        *diagonal = -1;
        for (int k = rowPtr[i] - base; k < rowPtr[i + 1] - base; ++k)
            if (colInd[k] - base == i) {
                *diagonal = k;
                break;
            }
        if (*diagonal < 0 || !isUsablePivot(values[*diagonal])) return i;
    }
    *diagonal = -1;
    return -1;
}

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
        // Row i is still A's own until its elimination below.
        const bool zeroDiagonal = isZero(values[diag[i]]);
        // The row is sorted, so the entries left of its diagonal are its lower
        // part in increasing column order: each pivot row c < i is final, its
        // pivot checked when it was finished.
        for (int k = begin; k < diag[i]; ++k) {
            const int p = diag[colInd[k] - base];
            const T l = reciprocal(values[p]) * values[k];
            values[k] = l;
            const int pivotEnd = rowPtr[colInd[k] - base + 1] - base;
            for (int q = p + 1; q < pivotEnd; ++q) {
                const int j = marker[colInd[q] - base];
                if (j != -1) values[j] = values[j] - values[q] * l;
            }
        }
        // Every pivot is checked, the last row's too: the triangular solve divides
        // by all of them.
        if (!isUsablePivot(values[diag[i]])) raiseUnusablePivot(i, base, zeroDiagonal);
        for (int k = begin; k < end; ++k)
            marker[colInd[k] - base] = -1;
    }
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void ilu0(int, int, int, int, T*, const int*, const int*);                                      \
    template int firstUnusablePivot(int, int, const T*, const int*, const int*, int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
