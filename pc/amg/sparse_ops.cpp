#include "pc/amg/sparse_ops.h"
#include "data/ScalarTypes.h"

#include "api/Exceptions.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace pc::amg {

namespace {

using Iterative::HostArray;

// Sorts one row's entries by column. A short row (a prolongator's, a stencil's) by
// insertion, both arrays at once; a longer one moves only its columns through the
// sort, each value then taken from its column's slot, which pos holds (start + k for
// the k-th entry before sorting). The columns of a longer row whose span is small
// against its length (a Galerkin operator's, its neighbours numbered nearby) come in
// order from a bitmap of the span, without the mispredicted comparisons of a sort.
template <typename T> struct RowSorter {
    std::vector<T> values;
    std::vector<std::uint64_t> bits;
};

template <typename T>
void sortRow(int* cols, T* vals, int len, const long long* pos, long long start, RowSorter<T>& scratch) {
    if (len <= 16) {
        for (int a = 1; a < len; ++a) {
            const int c = cols[a];
            const T v = vals[a];
            int b = a - 1;
            for (; b >= 0 && cols[b] > c; --b) {
                cols[b + 1] = cols[b];
                vals[b + 1] = vals[b];
            }
            cols[b + 1] = c;
            vals[b + 1] = v;
        }
        return;
    }
    scratch.values.assign(vals, vals + len);
    const auto [low, high] = std::minmax_element(cols, cols + len);
    const int first = *low;
    const std::size_t words = (static_cast<std::size_t>(*high - first) >> 6) + 1;
    if (words <= 4 * static_cast<std::size_t>(len)) {
        scratch.bits.assign(words, 0);
        std::uint64_t* bits = scratch.bits.data();
        for (int a = 0; a < len; ++a) {
            const int c = cols[a] - first;
            bits[c >> 6] |= std::uint64_t(1) << (c & 63);
        }
        int out = 0;
        for (std::size_t w = 0; w < words; ++w)
            for (std::uint64_t word = bits[w]; word != 0; word &= word - 1)
                cols[out++] = first + static_cast<int>(w << 6) + std::countr_zero(word);
    } else {
        std::sort(cols, cols + len);
    }
    for (int a = 0; a < len; ++a)
        vals[a] = scratch.values[static_cast<std::size_t>(pos[cols[a]] - start)];
}

void prefixSum(std::vector<int>& rowPtr) {
    for (std::size_t i = 1; i < rowPtr.size(); ++i)
        rowPtr[i] += rowPtr[i - 1];
}

// C = A' B where row i of A' has A's pattern and the values valueOf(i, position).
template <typename T, typename ValueOf>
Csr<T> multiplyWith(CsrView<T> A, CsrView<T> B, bool sorted, ValueOf valueOf) {
    Csr<T> C;
    C.m = A.m;
    C.n = B.n;
    C.rowPtr.assign(static_cast<std::size_t>(A.m) + 1, 0);
    // One pass: each thread takes a range of rows with about equal entries of A and
    // appends its rows to its own arrays; the first thread's become C's and the others'
    // follow them. (A count pass first would walk every product twice.)
    const int threads = A.m < 4096 ? 1 : std::max(1, omp_get_max_threads());
    const std::vector<int> bounds = rowSplit(A.rowPtr, threads);
    std::vector<std::vector<int>> cols(static_cast<std::size_t>(threads));
    std::vector<HostArray<T>> vals(static_cast<std::size_t>(threads));
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
        std::vector<int>& col = cols[t];
        HostArray<T>& val = vals[t];
        const int lo = bounds[t], hi = bounds[t + 1];
        // Raw pointers: the compiler then keeps them in registers across the stores.
        const int* Ap = A.rowPtr.data();
        const int* Ac = A.colInd.data();
        const int* Bp = B.rowPtr.data();
        const int* Bc = B.colInd.data();
        const T* Bv = B.val.data();
        // pos[j]: where column j sits in this thread's arrays; a position before the
        // current row's start belongs to an earlier row, so no reset is needed.
        std::vector<long long> positions(static_cast<std::size_t>(B.n), -1);
        long long* pos = positions.data();
        RowSorter<T> scratch;
        // The arrays' size runs ahead of the rows made in steps of `chunk` entries (a
        // resize per row would cost more than the row), within a reservation that only
        // occupies memory once written. The first thread's reservation has room for the
        // others' rows too, so that appending them moves nothing.
        const int first = t == 0 ? 0 : lo, last = t == 0 ? A.m : hi;
        const std::size_t estimate = static_cast<std::size_t>(Ap[last] - Ap[first]) * 2 + 16;
        const std::size_t chunk = 1 << 16;
        col.reserve(estimate);
        val.reserve(estimate);
        long long end = 0;
        for (int i = lo; i < hi; ++i) {
            // The row has at most as many entries as products.
            std::size_t products = 0;
            for (int a = Ap[i]; a < Ap[i + 1]; ++a)
                products += static_cast<std::size_t>(Bp[Ac[a] + 1] - Bp[Ac[a]]);
            const long long start = end;
            const std::size_t need = static_cast<std::size_t>(start) + products;
            if (need > col.size()) {
                col.resize(std::max(need, col.size() + chunk));
                val.resize(col.size());
            }
            int* cp = col.data();
            T* vp = val.data();
            // Without branches: whether a column is new to the row is data, and a
            // mispredicted branch costs more than the stores made anyway. A new
            // column's slot is zero beforehand, so it is added to like any other.
            std::fill(vp + start, vp + start + static_cast<long long>(products), T(0));
            for (int a = Ap[i]; a < Ap[i + 1]; ++a) {
                const int k = Ac[a];
                const T av = valueOf(i, a);
                const int bEnd = Bp[k + 1];
                for (int b = Bp[k]; b < bEnd; ++b) {
                    const int j = Bc[b];
                    const long long p = pos[j];
                    const bool fresh = p < start;
                    const long long q = fresh ? end : p;
                    pos[j] = q;
                    cp[q] = j;
                    vp[q] += av * Bv[b];
                    end += fresh;
                }
            }
            const int len = static_cast<int>(end - start);
            C.rowPtr[i + 1] = len;
            if (sorted) sortRow(cp + start, vp + start, len, pos, start, scratch);
        }
        col.resize(static_cast<std::size_t>(end));
        val.resize(static_cast<std::size_t>(end));
    }
    long long total = 0;
    for (const std::vector<int>& c : cols)
        total += static_cast<long long>(c.size());
    if (total > std::numeric_limits<int>::max())
        Iterative::PreconditionerException::raise("amg: a product in the set-up has more than 2^31 entries");
    prefixSum(C.rowPtr);
    C.colInd = std::move(cols[0]);
    C.val = std::move(vals[0]);
    // The columns and the values are appended side by side: each copy is one thread's
    // stream of stores into fresh pages.
#pragma omp parallel sections num_threads(threads > 1 ? 2 : 1)
    {
#pragma omp section
        for (int t = 1; t < threads; ++t) {
            C.colInd.insert(C.colInd.end(), cols[t].begin(), cols[t].end());
            cols[t] = {};
        }
#pragma omp section
        for (int t = 1; t < threads; ++t) {
            C.val.insert(C.val.end(), vals[t].begin(), vals[t].end());
            vals[t] = {};
        }
    }
    return C;
}

} // namespace

std::vector<int> rowSplit(std::span<const int> rowPtr, int parts) {
    if (rowPtr.empty()) return std::vector<int>(static_cast<std::size_t>(parts) + 1, 0); // no rows at all
    const int m = static_cast<int>(rowPtr.size()) - 1;
    std::vector<int> bounds(static_cast<std::size_t>(parts) + 1, m);
    for (int t = 0; t < parts; ++t) {
        const long long target = static_cast<long long>(rowPtr[m]) * t / parts;
        bounds[t] =
            static_cast<int>(std::lower_bound(rowPtr.begin(), rowPtr.end() - 1, target) - rowPtr.begin());
    }
    return bounds;
}

template <typename T> Csr<T> multiply(CsrView<T> A, CsrView<T> B, bool sorted) {
    const T* values = A.val.data();
    return multiplyWith(A, B, sorted, [values](int, int a) { return values[a]; });
}

template <typename T>
Csr<T> multiplySmoothed(CsrView<T> A, const HostArray<T>& dinv, T w, const std::vector<int>& diagonalAt,
                        CsrView<T> B, bool sorted) {
    const T* values = A.val.data();
    const T* d = dinv.data();
    const int* at = diagonalAt.data();
    return multiplyWith(A, B, sorted, [=](int i, int a) {
        const T v = -w * d[i] * values[a];
        return a == at[i] ? v + T(1) : v;
    });
}

template <typename T> Csr<T> transpose(const Csr<T>& A, bool conjugate) {
    Csr<T> R;
    R.m = A.n;
    R.n = A.m;
    R.colInd.resize(static_cast<std::size_t>(A.nnz()));
    R.val.resize(static_cast<std::size_t>(A.nnz()));
    int* cols = R.colInd.data();
    T* vals = R.val.data();
    const T* from = A.val.data();
    transposeEntries(A.m, A.n, A.rowPtr, A.colInd, R.rowPtr, [=](int q, int p, int i) {
        cols[p] = i;
        vals[p] = conjugate ? vexa::conj(from[q]) : from[q];
    });
    return R;
}

template <typename T> int inverseDiagonal(CsrView<T> A, HostArray<T>& dinv) {
    dinv.assign(static_cast<std::size_t>(A.m), T(0));
    int bad = std::numeric_limits<int>::max();
#pragma omp parallel for schedule(static) reduction(min : bad)
    for (int i = 0; i < A.m; ++i) {
        T d(0);
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            if (A.colInd[q] == i) d += A.val[q];
        const T inv = T(1) / d;
        if (d == T(0) || !vexa::IsFinite(inv)) {
            bad = std::min(bad, i);
        } else {
            dinv[i] = inv;
        }
    }
    return bad == std::numeric_limits<int>::max() ? -1 : bad;
}

template <typename T> Csr<T> scaleRows(const HostArray<T>& d, const Csr<T>& A) {
    Csr<T> S = A;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < A.m; ++i)
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            S.val[q] = d[i] * A.val[q];
    return S;
}

template <typename T> Csr<T> diagonalMatrix(const HostArray<T>& d, const std::vector<char>* keep) {
    Csr<T> D;
    D.m = D.n = static_cast<int>(d.size());
    D.rowPtr.assign(d.size() + 1, 0);
    for (int i = 0; i < D.m; ++i)
        D.rowPtr[i + 1] = D.rowPtr[i] + (keep == nullptr || (*keep)[i] ? 1 : 0);
    D.colInd.resize(static_cast<std::size_t>(D.nnz()));
    D.val.resize(static_cast<std::size_t>(D.nnz()));
    for (int i = 0; i < D.m; ++i)
        if (D.rowPtr[i + 1] > D.rowPtr[i]) {
            D.colInd[D.rowPtr[i]] = i;
            D.val[D.rowPtr[i]] = d[i];
        }
    return D;
}

template <typename T> Csr<T> selectRows(const Csr<T>& A, const std::vector<char>& keep) {
    Csr<T> S;
    S.m = A.m;
    S.n = A.n;
    S.rowPtr.assign(static_cast<std::size_t>(A.m) + 1, 0);
    for (int i = 0; i < A.m; ++i)
        S.rowPtr[i + 1] = S.rowPtr[i] + (keep[i] ? A.rowPtr[i + 1] - A.rowPtr[i] : 0);
    S.colInd.resize(static_cast<std::size_t>(S.nnz()));
    S.val.resize(static_cast<std::size_t>(S.nnz()));
    for (int i = 0; i < A.m; ++i)
        if (keep[i]) {
            std::copy(A.colInd.begin() + A.rowPtr[i], A.colInd.begin() + A.rowPtr[i + 1],
                      S.colInd.begin() + S.rowPtr[i]);
            std::copy(A.val.begin() + A.rowPtr[i], A.val.begin() + A.rowPtr[i + 1],
                      S.val.begin() + S.rowPtr[i]);
        }
    return S;
}

template <typename T> std::vector<T> toDense(CsrView<T> A) {
    std::vector<T> dense(static_cast<std::size_t>(A.m) * static_cast<std::size_t>(A.n), T(0));
    for (int i = 0; i < A.m; ++i)
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            dense[static_cast<std::size_t>(A.colInd[q]) * A.m + i] += A.val[q];
    return dense;
}

template <typename T> Csr<T> fromDense(int n, const std::vector<T>& dense) {
    Csr<T> A;
    A.m = A.n = n;
    A.rowPtr.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i)
        A.rowPtr[i] = i * n;
    A.colInd.resize(static_cast<std::size_t>(n) * n);
    A.val.resize(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            A.colInd[static_cast<std::size_t>(i) * n + j] = j;
            A.val[static_cast<std::size_t>(i) * n + j] = dense[static_cast<std::size_t>(j) * n + i];
        }
    return A;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template Csr<T> multiply(CsrView<T>, CsrView<T>, bool);                                                  \
    template Csr<T> multiplySmoothed(CsrView<T>, const HostArray<T>&, T, const std::vector<int>&,            \
                                     CsrView<T>, bool);                                                      \
    template Csr<T> transpose(const Csr<T>&, bool);                                                          \
    template int inverseDiagonal(CsrView<T>, HostArray<T>&);                                                 \
    template Csr<T> scaleRows(const HostArray<T>&, const Csr<T>&);                                           \
    template Csr<T> diagonalMatrix(const HostArray<T>&, const std::vector<char>*);                           \
    template Csr<T> selectRows(const Csr<T>&, const std::vector<char>&);                                     \
    template std::vector<T> toDense(CsrView<T>);                                                             \
    template Csr<T> fromDense(int, const std::vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::amg
