// Sparse products, transposes and diagonal scalings of the multigrid set-up.
#pragma once

#include "pc/amg/csr.h"

#include <omp.h>

#include <algorithm>
#include <vector>

namespace pc::amg {

// The first rows of `parts` ranges of rows with about equal entries (rowPtr: the m + 1
// row pointers), and m last.
std::vector<int> rowSplit(std::span<const int> rowPtr, int parts);

// The transpose of an m x n pattern by a counting sort: tRowPtr (n + 1 entries) gets its
// row pointers, and place(q, p, i) is called once for each entry q (of row i), p being
// the entry's position in the transpose. The rows are split among threads by entries,
// thread t's entries of a column placed after those of the threads before it, so each
// row of the transpose lists its columns in increasing order however many threads run.
template <typename Place>
void transposeEntries(int m, int n, const std::vector<int>& rowPtr, const std::vector<int>& colInd,
                      std::vector<int>& tRowPtr, Place place) {
    tRowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    if (m == 0) return;
    const int nnz = rowPtr[m];
    const int threads = nnz < (1 << 16) ? 1 : std::max(1, omp_get_max_threads());
    const std::vector<int> bounds = rowSplit(rowPtr, threads);
    std::vector<std::vector<int>> cursor(static_cast<std::size_t>(threads),
                                         std::vector<int>(static_cast<std::size_t>(n), 0));
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
        int* count = cursor[t].data();
        for (int q = rowPtr[bounds[t]]; q < rowPtr[bounds[t + 1]]; ++q)
            ++count[colInd[q]];
    }
    int running = 0;
    for (int c = 0; c < n; ++c) {
        for (int t = 0; t < threads; ++t) {
            const int count = cursor[t][c];
            cursor[t][c] = running;
            running += count;
        }
        tRowPtr[c + 1] = running;
    }
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
        int* next = cursor[t].data();
        for (int i = bounds[t]; i < bounds[t + 1]; ++i)
            for (int q = rowPtr[i]; q < rowPtr[i + 1]; ++q)
                place(q, next[colInd[q]]++, i);
    }
}

// C = A * B (Gustavson, row by row in parallel); with sorted, the rows of C come out
// sorted by column, otherwise in the order their columns are first met. Each entry is
// summed in the same order either way, so the values do not depend on it.
template <typename T> Csr<T> multiply(CsrView<T> A, CsrView<T> B, bool sorted = true);
template <typename T> Csr<T> multiply(const Csr<T>& A, const Csr<T>& B, bool sorted = true) {
    return multiply(CsrView<T>(A), CsrView<T>(B), sorted);
}

// C = (I - w D^-1 A) B, D^-1 = diag(dinv), for a square A each of whose rows i stores
// its diagonal, diagonalAt[i] being the position of its first diagonal entry: the same
// values as forming I - w D^-1 A and multiplying, without forming it.
template <typename T>
Csr<T> multiplySmoothed(CsrView<T> A, const Iterative::HostArray<T>& dinv, T w,
                        const std::vector<int>& diagonalAt, CsrView<T> B, bool sorted = true);

// A^T, or A^H with conjugate; rows of the result are sorted by column.
template <typename T> Csr<T> transpose(const Csr<T>& A, bool conjugate);

// 1 / a_ii for every row of the square A (duplicates of the diagonal add up). Returns
// the first row whose diagonal is missing, zero or not finite, or -1 when there is none;
// that row's entry is then left 0.
template <typename T> int inverseDiagonal(CsrView<T> A, Iterative::HostArray<T>& dinv);
template <typename T> int inverseDiagonal(const Csr<T>& A, Iterative::HostArray<T>& dinv) {
    return inverseDiagonal(CsrView<T>(A), dinv);
}

// diag(d) * A, the rows of A scaled.
template <typename T> Csr<T> scaleRows(const Iterative::HostArray<T>& d, const Csr<T>& A);

// The n x n diagonal matrix diag(d) with the entries of rows where keep[i] is false
// left out (keep null: every row).
template <typename T> Csr<T> diagonalMatrix(const Iterative::HostArray<T>& d, const std::vector<char>* keep);

// The rows of A where keep[i] is true; the other rows are empty.
template <typename T> Csr<T> selectRows(const Csr<T>& A, const std::vector<char>& keep);

// A as an n x n dense matrix (column-major) and back as a CSR matrix with every entry.
template <typename T> std::vector<T> toDense(CsrView<T> A);
template <typename T> Csr<T> fromDense(int n, const std::vector<T>& dense);

} // namespace pc::amg
