/*
 * Applies a rank's off-process block, stored compressed over its boundary rows: rowPtr bounds each
 * row's entries in ghost and values, and rows maps compressed row r to its local row. multiplyAdd
 * and multiplyAddDot gather from the ghost values into y, and transposedProduct scatters x back
 * into the ghosts.
 */
#include "platform/mpi/OffProcessBlock.h"

#include "data/ScalarTypes.h"

#include "data/Complex.h"

#include <algorithm>

namespace Iterative {

namespace {
template <typename T> T conjugate(const T& v) {
    if constexpr (vexa::isComplex<T>)
        return vexa::conj(v);
    else
        return v;
}
} // namespace

template <typename T> void OffProcessBlock<T>::multiplyAdd(T alpha, const T* ghosts, T* y) const {
    const int count = static_cast<int>(rows.size());
#pragma omp parallel for schedule(static)
    // Rows are increasing, so each iteration writes a different element of y and the parallel loop
    // needs no locking.
    for (int r = 0; r < count; ++r) {
        T sum(0);
        for (int k = rowPtr[r]; k < rowPtr[r + 1]; ++k)
            sum += values[k] * ghosts[ghost[k]];
        y[rows[r]] += alpha * sum;
    }
}

template <typename T> T OffProcessBlock<T>::multiplyAddDot(const T* ghosts, const T* x, T* y) const {
    // The boundary rows are few: one thread.
    T dot(0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        T sum(0);
        for (int k = rowPtr[r]; k < rowPtr[r + 1]; ++k)
            sum += values[k] * ghosts[ghost[k]];
        y[rows[r]] += sum;
        // This uses the added sum, not y's new value: for x = i and sum 2, the term is -2i.
        dot += conjugate(x[rows[r]]) * sum;
    }
    return dot;
}

template <typename T>
void OffProcessBlock<T>::transposedProduct(TransOp op, const T* x, T* ghosts, int ghostCount) const {
    std::fill(ghosts, ghosts + ghostCount, T(0));
    // A scatter into the ghosts; the boundary rows are few, so it stays sequential.
    const bool conj = op == TransOp::ConjTrans;
    // Different rows may add into the same ghost, so a parallel loop here would race.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const T xr = x[rows[r]];
        for (int k = rowPtr[r]; k < rowPtr[r + 1]; ++k)
            ghosts[ghost[k]] += (conj ? conjugate(values[k]) : values[k]) * xr;
    }
}

#define VEXA_INSTANTIATE(T) template struct OffProcessBlock<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
