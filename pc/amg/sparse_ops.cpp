#include "pc/amg/sparse_ops.h"
#include "data/ScalarTypes.h"

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

namespace pc::amg {

namespace {

using Iterative::HostArray;

// Sorts one row's entries by column: insertion sort for the short rows of the
// stencil-like operators, a permutation sort beyond.
template <typename T> void sortRow(int* cols, T* vals, int len) {
    if (len <= 32) {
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
    std::vector<std::pair<int, T>> entries(static_cast<std::size_t>(len));
    for (int a = 0; a < len; ++a)
        entries[a] = {cols[a], vals[a]};
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (int a = 0; a < len; ++a) {
        cols[a] = entries[a].first;
        vals[a] = entries[a].second;
    }
}

void prefixSum(std::vector<int>& rowPtr) {
    for (std::size_t i = 1; i < rowPtr.size(); ++i)
        rowPtr[i] += rowPtr[i - 1];
}

} // namespace

template <typename T> Csr<T> multiply(const Csr<T>& A, const Csr<T>& B) {
    Csr<T> C;
    C.m = A.m;
    C.n = B.n;
    C.rowPtr.assign(static_cast<std::size_t>(A.m) + 1, 0);
#pragma omp parallel
    {
        std::vector<int> mark(static_cast<std::size_t>(B.n), -1);
#pragma omp for schedule(dynamic, 512)
        for (int i = 0; i < A.m; ++i) {
            int count = 0;
            for (int a = A.rowPtr[i]; a < A.rowPtr[i + 1]; ++a) {
                const int k = A.colInd[a];
                for (int b = B.rowPtr[k]; b < B.rowPtr[k + 1]; ++b) {
                    const int j = B.colInd[b];
                    if (mark[j] != i) {
                        mark[j] = i;
                        ++count;
                    }
                }
            }
            C.rowPtr[i + 1] = count;
        }
    }
    prefixSum(C.rowPtr);
    C.colInd.resize(static_cast<std::size_t>(C.nnz()));
    C.val.resize(static_cast<std::size_t>(C.nnz()));
#pragma omp parallel
    {
        // pos[j]: where column j of the current row sits; checked against the row's
        // range and column, so no reset between rows is needed.
        std::vector<int> pos(static_cast<std::size_t>(B.n), -1);
#pragma omp for schedule(dynamic, 512)
        for (int i = 0; i < A.m; ++i) {
            const int start = C.rowPtr[i];
            int end = start;
            for (int a = A.rowPtr[i]; a < A.rowPtr[i + 1]; ++a) {
                const int k = A.colInd[a];
                const T av = A.val[a];
                for (int b = B.rowPtr[k]; b < B.rowPtr[k + 1]; ++b) {
                    const int j = B.colInd[b];
                    const int p = pos[j];
                    if (p >= start && p < end && C.colInd[p] == j) {
                        C.val[p] += av * B.val[b];
                    } else {
                        pos[j] = end;
                        C.colInd[end] = j;
                        C.val[end] = av * B.val[b];
                        ++end;
                    }
                }
            }
            sortRow(C.colInd.data() + start, C.val.data() + start, end - start);
        }
    }
    return C;
}

template <typename T> Csr<T> transpose(const Csr<T>& A, bool conjugate) {
    Csr<T> R;
    R.m = A.n;
    R.n = A.m;
    R.rowPtr.assign(static_cast<std::size_t>(A.n) + 1, 0);
    for (int q = 0; q < A.nnz(); ++q)
        ++R.rowPtr[A.colInd[q] + 1];
    prefixSum(R.rowPtr);
    R.colInd.resize(static_cast<std::size_t>(A.nnz()));
    R.val.resize(static_cast<std::size_t>(A.nnz()));
    std::vector<int> cursor(R.rowPtr.begin(), R.rowPtr.end() - 1);
    for (int i = 0; i < A.m; ++i)
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
            const int p = cursor[A.colInd[q]]++;
            R.colInd[p] = i;
            R.val[p] = conjugate ? vexa::conj(A.val[q]) : A.val[q];
        }
    return R;
}

template <typename T> int inverseDiagonal(const Csr<T>& A, HostArray<T>& dinv) {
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

template <typename T> std::vector<T> toDense(const Csr<T>& A) {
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
    template Csr<T> multiply(const Csr<T>&, const Csr<T>&);                                                  \
    template Csr<T> transpose(const Csr<T>&, bool);                                                          \
    template int inverseDiagonal(const Csr<T>&, HostArray<T>&);                                              \
    template Csr<T> scaleRows(const HostArray<T>&, const Csr<T>&);                                           \
    template Csr<T> diagonalMatrix(const HostArray<T>&, const std::vector<char>*);                           \
    template Csr<T> selectRows(const Csr<T>&, const std::vector<char>&);                                     \
    template std::vector<T> toDense(const Csr<T>&);                                                          \
    template Csr<T> fromDense(int, const std::vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::amg
