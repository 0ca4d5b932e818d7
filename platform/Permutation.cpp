/*
 * Applies the solving order's permutation to plain arrays in both directions. It also builds that
 * permutation from a reordering of a host CSR matrix, checking that the reordering produced one
 * index per row.
 */
#include "platform/Permutation.h"

#include "api/Exceptions.h"
#include "data/ScalarTypes.h"
#include "preconditioners/Reorder.h"

namespace Iterative {

template <typename T> void Permutation::gather(const T* from, T* to) const {
    const int n = this->n();
    // For example, q = {2, 0, 1} and from = {a, b, c} give to = {c, a, b}; scatter with the same q
    // maps that result back to {a, b, c}.
    for (int i = 0; i < n; ++i)
        to[i] = from[q_[i]];
}

template <typename T> void Permutation::scatter(const T* from, std::ptrdiff_t inc, T* to) const {
    const int n = this->n();
    for (int i = 0; i < n; ++i)
        to[q_[i]] = from[i * inc];
}

template <typename T>
std::shared_ptr<const Permutation> reorderForSolve(int reordering, std::shared_ptr<HostCsrMatrix<T>>& A) {
    if (reordering == vexaSparseNoReordering) return nullptr;
    // The reordered matrix solves B y = c with c[i] = b[q[i]] and x[q[i]] = y[i].
    Reordered<T> r = reorderWithPermutation(reordering, *A);
    // The check comes before A is replaced, so if it fails A still holds the matrix that was
    // passed in.
    if (r.q.size() != static_cast<std::size_t>(A->m()))
        InternalException::raise("reordering without a permutation");
    auto order = std::make_shared<const Permutation>(std::move(r.q));
    A = std::move(r.matrix);
    return order;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Permutation::gather(const T*, T*) const;                                                   \
    template void Permutation::scatter(const T*, std::ptrdiff_t, T*) const;                                  \
    template std::shared_ptr<const Permutation> reorderForSolve(int, std::shared_ptr<HostCsrMatrix<T>>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
