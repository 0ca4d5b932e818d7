// The sparse library's CSR transpose and incomplete LU on the simulated device.
#include "cudalib/sim/SparseObjects.h"

#include "data/CsrKernels.h"
#include "pc/cuda/device_kernels.h"

#include "data/ScalarTypes.h"
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace cudalib::device {

namespace {

using sim::detail::Check;

struct Range {
    const char* what;
    const void* p;
    std::size_t bytes;
};

template <typename T> Range range(const char* what, const T* p, std::int64_t count) {
    return Range{what, p, count > 0 ? static_cast<std::size_t>(count) * sizeof(T) : 0};
}

// ILU(0) by rows (the IKJ order): row i is eliminated by the finished rows k < i
// it has entries in, in increasing k, and only its own entries change. Rows
// may be unsorted, so entries are found by column. A zero or missing pivot is
// divided by as it is, giving infinities or NaN, as the library does when no
// pivot check is asked for; the caller (pc/cuda/ilu0.cpp) checks the pivots.
template <typename T> void ilu0(int m, int base, T* values, const int* rowPtr, const int* colInd) {
    const auto rows = static_cast<std::size_t>(m);
    std::vector<int> position(rows, -1);    // entry of each column in the current row
    std::vector<int> diagonal(rows, -1);    // entry of the diagonal of each finished row
    std::vector<std::pair<int, int>> lower; // (column, entry) left of the diagonal
    for (int i = 0; i < m; ++i) {
        const int begin = rowPtr[i] - base;
        const int end = rowPtr[i + 1] - base;
        lower.clear();
        for (int p = begin; p < end; ++p) {
            const int j = colInd[p] - base;
            position[j] = p;
            if (j < i) lower.emplace_back(j, p);
            if (j == i && diagonal[i] < 0) diagonal[i] = p;
        }
        std::stable_sort(lower.begin(), lower.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [k, p] : lower) {
            const T pivot = diagonal[k] >= 0 ? values[diagonal[k]] : T(0);
            const T l = values[p] / pivot;
            values[p] = l;
            // a_ij -= l_ik * u_kj over the entries u_kj right of row k's diagonal
            for (int q = rowPtr[k] - base; q < rowPtr[k + 1] - base; ++q) {
                const int j = colInd[q] - base;
                if (j > k && position[j] >= 0) values[position[j]] = values[position[j]] - l * values[q];
            }
        }
        for (int p = begin; p < end; ++p)
            position[colInd[p] - base] = -1;
    }
}

} // namespace

template <typename T>
int csrTranspose(SparseHandle h, int m, int n, int nnz, const T* values, const int* rowPtr, const int* colInd,
                 T* outValues, int* outRowPtr, int* outColInd, int base) {
    if (const int s = sim::detail::sparseRefusal("csrTranspose", h)) return s;
    Check check("csrTranspose");
    check.that(m >= 0 && n >= 0 && nnz >= 0, "a size is negative")
        .that(base == 0 || base == 1, "the index base is neither 0 nor 1")
        .device("values", values, nnz)
        .device("rowPtr", rowPtr, std::int64_t{m} + 1)
        .device("colInd", colInd, nnz)
        .device("outValues", outValues, nnz)
        .device("outRowPtr", outRowPtr, std::int64_t{n} + 1)
        .device("outColInd", outColInd, nnz)
        .rowPointers(rowPtr, m, base, nnz)
        .columns(colInd, rowPtr, m, base, n);
    if (check) {
        const Range inputs[] = {range("values", values, nnz), range("rowPtr", rowPtr, std::int64_t{m} + 1),
                                range("colInd", colInd, nnz)};
        const Range outputs[] = {range("outValues", outValues, nnz),
                                 range("outRowPtr", outRowPtr, std::int64_t{n} + 1),
                                 range("outColInd", outColInd, nnz)};
        for (std::size_t o = 0; o < std::size(outputs); ++o) {
            for (const Range& in : inputs)
                check.disjointBytes(outputs[o].what, outputs[o].p, outputs[o].bytes, in.what, in.p, in.bytes);
            for (std::size_t other = o + 1; other < std::size(outputs); ++other)
                check.disjointBytes(outputs[o].what, outputs[o].p, outputs[o].bytes, outputs[other].what,
                                    outputs[other].p, outputs[other].bytes);
        }
    }
    if (!check) return SparseInvalidValue;
    Iterative::kernels::csrTranspose(m, n, nnz > 0 ? values : nullptr, rowPtr, colInd, base,
                                     nnz > 0 ? outValues : nullptr, outRowPtr, outColInd, base, false);
    return SparseSuccess;
}

template <typename T>
int incompleteLu0(SparseHandle h, int m, int nnz, T* values, const int* rowPtr, const int* colInd, int base) {
    if (const int s = sim::detail::sparseRefusal("incompleteLu0", h)) return s;
    Check check("incompleteLu0");
    check.that(m >= 0 && nnz >= 0, "a size is negative")
        .that(base == 0 || base == 1, "the index base is neither 0 nor 1")
        .device("values", values, nnz)
        .device("rowPtr", rowPtr, std::int64_t{m} + 1)
        .device("colInd", colInd, nnz)
        .disjoint("values", values, nnz, "rowPtr", rowPtr, std::int64_t{m} + 1)
        .disjoint("values", values, nnz, "colInd", colInd, nnz)
        .rowPointers(rowPtr, m, base, nnz)
        .columns(colInd, rowPtr, m, base, m)
        .sortedRows(colInd, rowPtr, m, base);
    if (!check) return SparseInvalidValue;
    ilu0(m, base, values, rowPtr, colInd);
    return SparseSuccess;
}

#define VEXA_SIM_SPARSE_ROUTINES(T)                                                                          \
    template int csrTranspose<T>(SparseHandle, int, int, int, const T*, const int*, const int*, T*, int*,    \
                                 int*, int);                                                                 \
    template int incompleteLu0<T>(SparseHandle, int, int, T*, const int*, const int*, int);
VEXA_FOR_EACH_SCALAR(VEXA_SIM_SPARSE_ROUTINES)
#undef VEXA_SIM_SPARSE_ROUTINES

} // namespace cudalib::device
