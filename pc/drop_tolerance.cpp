/*
 * Filters a zero-based CSR matrix in two passes: the first counts the kept entries so the output
 * arrays are sized once, and the second copies them and closes each row. For tolerance 0.1, a row
 * with diagonal 0.05 and off-diagonal entries 0.2 and 0.01 keeps two entries: the diagonal and
 * 0.2.
 */
#include "pc/drop_tolerance.h"

#include "data/Complex.h"
#include "pc/scalar.h"

#include "data/ScalarTypes.h"
#include <cstddef>

namespace pc::host {

template <typename T>
CsrMatrix<T> drop_tolerance(double tolerance, int n, int, int, const T* values, const int* rowPtr,
                            const int* colInd) {
    CsrMatrix<T> out{std::make_shared<std::vector<int>>(static_cast<std::size_t>(n) + 1, 0),
                     std::make_shared<std::vector<int>>(), std::make_shared<Iterative::HostArray<T>>()};
    auto& outRowPtr = *out.rowPtr;
    auto& outColInd = *out.colInd;
    auto& outValues = *out.values;
    // The keep test here must match the one in the copy pass, or c would run past kept.
    int kept = 0;
    for (int i = 0; i < n; ++i)
        for (int k = rowPtr[i]; k < rowPtr[i + 1]; ++k)
            if (colInd[k] == i || magnitude(values[k]) >= tolerance) ++kept;
    outColInd.resize(static_cast<std::size_t>(kept));
    outValues.resize(static_cast<std::size_t>(kept));
    int c = 0;
    for (int i = 0; i < n; ++i) {
        for (int k = rowPtr[i]; k < rowPtr[i + 1]; ++k)
            if (colInd[k] == i || magnitude(values[k]) >= tolerance) {
                outColInd[c] = colInd[k];
                outValues[c] = values[k];
                ++c;
            }
        // outRowPtr[0] stays at the 0 it was built with.
        outRowPtr[i + 1] = c;
    }
    return out;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template CsrMatrix<T> drop_tolerance(double, int, int, int, const T*, const int*, const int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
