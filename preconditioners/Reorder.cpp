/*
 * Computes fill-reducing symmetric permutations of a zero-based host CSR matrix with the COLAMD
 * library and applies them. An ordering routine yields a permutation p. reorderBy inverts it to q,
 * and permute moves rows and columns alike and leaves the columns ascending in every row.
 * reorderWithPermutation picks the ordering by code and keeps q for moving vectors; the other
 * entry points keep only the matrix.
 */
#include "preconditioners/Reorder.h"

#include "api/Exceptions.h"
#include "data/Copy.h"

#include <colamd.h>

#include "data/ScalarTypes.h"
#include <cstdlib>
#include <stdexcept>

namespace Iterative {

namespace detail {

// Only the pattern goes to colamd; the result is its column permutation, cut to m entries.
template <typename T> std::vector<int> DoCOLAMD(const HostCsrMatrix<T>& A) {
    if (A.index() != IndexType::ZeroBased) NotImplementedException::raise("colamd reordering");
    const int n = A.n(), m = A.m(), nnz = A.nnz();
    // COLAMD reads A's rows as the columns of an n x n matrix.
    const size_t alen = colamd_recommended(nnz, n, m);
    // colamd_recommended gives 0 for invalid arguments or an overflowing size, and colamd takes
    // the length as an int.
    if (alen == 0 || alen > static_cast<size_t>(INT32_MAX)) throw std::runtime_error("colamd failure");
    // colamd overwrites its index and pointer arrays, so it gets copies; work also holds the extra
    // room colamd needs.
    std::vector<int> work(alen);
    std::copy(A.colInd(), A.colInd() + nnz, work.begin());
    std::vector<int> p(A.rowPtr(), A.rowPtr() + m + 1);
    int stats[COLAMD_STATS];
    if (!colamd(n, n, static_cast<int>(alen), work.data(), p.data(), nullptr, stats))
        throw std::runtime_error("colamd failure");
    // Drops the last slot, which held the final column pointer on input.
    p.resize(m);
    return p;
}

// symamd orders the symmetric matrix from its pattern and uses calloc and free for its workspace;
// a failure raises the preconditioner error, not DoCOLAMD's runtime_error.
template <typename T> std::vector<int> DoSYMAMD(const HostCsrMatrix<T>& A) {
    if (A.index() != IndexType::ZeroBased) NotImplementedException::raise("symmand reordering");
    const int m = A.m();
    std::vector<int> p(static_cast<size_t>(m) + 1);
    int stats[COLAMD_STATS];
    if (!symamd(A.n(), const_cast<int*>(A.colInd()), const_cast<int*>(A.rowPtr()), p.data(), nullptr, stats,
                &calloc, &free))
        PreconditionerException::raise("failed to perform COLAMD reordering");
    p.resize(m);
    return p;
}

// result[v[i]] = i, so v = {2, 0, 1} gives {1, 2, 0}; every entry of v must lie in [0, v.size()).
std::vector<int> invert(const std::vector<int>& v) {
    std::vector<int> result(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        result[v[i]] = static_cast<int>(i);
    return result;
}

// B must already have room for n + 1 row pointers and nnz entries. New row i is old row q[i], and
// old column c becomes p[c]; with q the inverse of p, B(i, j) = A(q[i], q[j]).
template <typename T>
void permute(const HostCsrMatrix<T>& A, HostCsrMatrix<T>& B, const std::vector<int>& p,
             const std::vector<int>& q) {
    if (A.index() != IndexType::ZeroBased) NotImplementedException::raise("matrix permute");
    const int n = A.m(), nnz = A.nnz();
    const int* ap = A.rowPtr();
    const int* ac = A.colInd();
    const T* av = A.val();
    // Scatter into a temporary in new row order, then sort the columns of every
    // row by two stable counting-sort transposes.
    std::vector<int> tp(n + 1), tc(nnz);
    HostArray<T> tv(nnz);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        tp[i] = k;
        for (int e = ap[q[i]]; e < ap[q[i] + 1]; ++e, ++k) {
            tc[k] = p[ac[e]];
            tv[k] = av[e];
        }
    }
    // transpose reads the entry count from rp[n], so this end marker must be set first.
    tp[n] = nnz;
    // Counting sort: count the entries per column, prefix-sum the counts into row starts, then
    // place the entries while visiting rows in order, so each output row lists its columns
    // ascending.
    auto transpose = [n](const int* rp, const int* ci, const T* v, int* orp, int* oci, T* ov) {
        std::fill(orp, orp + n + 1, 0);
        for (int e = 0; e < rp[n]; ++e)
            ++orp[ci[e] + 1];
        for (int c = 0; c < n; ++c)
            orp[c + 1] += orp[c];
        std::vector<int> next(orp, orp + n);
        for (int r = 0; r < n; ++r)
            for (int e = rp[r]; e < rp[r + 1]; ++e) {
                const int dst = next[ci[e]]++;
                oci[dst] = r;
                ov[dst] = v[e];
            }
    };
    std::vector<int> sp(n + 1), sc(nnz);
    HostArray<T> sv(nnz);
    transpose(tp.data(), tc.data(), tv.data(), sp.data(), sc.data(), sv.data());
    // Transposing twice gives back the permuted matrix, now with every row sorted.
    transpose(sp.data(), sc.data(), sv.data(), B.rowPtr(), B.colInd(), B.val());
}

} // namespace detail

namespace {

template <typename T> Reordered<T> reorderBy(const HostCsrMatrix<T>& A, std::vector<int> p) {
    // B is zero-based, the only base the orderings accept.
    auto B = std::make_shared<HostCsrMatrixAlloc<T>>(A.m(), A.n(), A.nnz(), IndexType::ZeroBased);
    std::vector<int> q = detail::invert(p);
    detail::permute(A, *B, p, q);
    return {B, std::move(q)};
}

} // namespace

template <typename T> Reordered<T> reorderWithPermutation(int reordering, const HostCsrMatrix<T>& A) {
    switch (reordering) {
    case vexaSparseAmdReordering:
        return reorderBy(A, detail::DoCOLAMD(A));
    case vexaSparseSymamdReordering:
        return reorderBy(A, detail::DoSYMAMD(A));
    // Any other code gives a copy that keeps A's index base, with an empty q.
    default: {
        auto B = std::make_shared<HostCsrMatrixAlloc<T>>(A.m(), A.n(), A.nnz(), A.index());
        copy(A, *B);
        return {B, {}};
    }
    }
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> reorder(int reordering, const HostCsrMatrix<T>& A) {
    return reorderWithPermutation(reordering, A).matrix;
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> COLAMD(const HostCsrMatrix<T>& A) {
    return reorderWithPermutation(vexaSparseAmdReordering, A).matrix;
}

template <typename T> std::shared_ptr<HostCsrMatrix<T>> SYMAMD(const HostCsrMatrix<T>& A) {
    return reorderWithPermutation(vexaSparseSymamdReordering, A).matrix;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template Reordered<T> reorderWithPermutation(int, const HostCsrMatrix<T>&);                              \
    template std::shared_ptr<HostCsrMatrix<T>> reorder(int, const HostCsrMatrix<T>&);                        \
    template std::shared_ptr<HostCsrMatrix<T>> COLAMD(const HostCsrMatrix<T>&);                              \
    template std::shared_ptr<HostCsrMatrix<T>> SYMAMD(const HostCsrMatrix<T>&);                              \
    template std::vector<int> detail::DoCOLAMD(const HostCsrMatrix<T>&);                                     \
    template std::vector<int> detail::DoSYMAMD(const HostCsrMatrix<T>&);                                     \
    template void detail::permute(const HostCsrMatrix<T>&, HostCsrMatrix<T>&, const std::vector<int>&,       \
                                  const std::vector<int>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
