// Sparse products, transposes and diagonal scalings of the multigrid set-up.
#pragma once

#include "pc/amg/csr.h"

namespace pc::amg {

// C = A * B (Gustavson, row by row in parallel); with sorted, the rows of C come out
// sorted by column, otherwise in the order their columns are first met. Each entry is
// summed in the same order either way, so the values do not depend on it.
template <typename T> Csr<T> multiply(const Csr<T>& A, const Csr<T>& B, bool sorted = true);

// C = (I - w D^-1 A) B, D^-1 = diag(dinv), for a square A each of whose rows i stores
// its diagonal, diagonalAt[i] being the position of its first diagonal entry: the same
// values as forming I - w D^-1 A and multiplying, without forming it.
template <typename T>
Csr<T> multiplySmoothed(const Csr<T>& A, const Iterative::HostArray<T>& dinv, T w,
                        const std::vector<int>& diagonalAt, const Csr<T>& B, bool sorted = true);

// A^T, or A^H with conjugate; rows of the result are sorted by column.
template <typename T> Csr<T> transpose(const Csr<T>& A, bool conjugate);

// 1 / a_ii for every row of the square A (duplicates of the diagonal add up). Returns
// the first row whose diagonal is missing, zero or not finite, or -1 when there is none;
// that row's entry is then left 0.
template <typename T> int inverseDiagonal(const Csr<T>& A, Iterative::HostArray<T>& dinv);

// diag(d) * A, the rows of A scaled.
template <typename T> Csr<T> scaleRows(const Iterative::HostArray<T>& d, const Csr<T>& A);

// The n x n diagonal matrix diag(d) with the entries of rows where keep[i] is false
// left out (keep null: every row).
template <typename T> Csr<T> diagonalMatrix(const Iterative::HostArray<T>& d, const std::vector<char>* keep);

// The rows of A where keep[i] is true; the other rows are empty.
template <typename T> Csr<T> selectRows(const Csr<T>& A, const std::vector<char>& keep);

// A as an n x n dense matrix (column-major) and back as a CSR matrix with every entry.
template <typename T> std::vector<T> toDense(const Csr<T>& A);
template <typename T> Csr<T> fromDense(int n, const std::vector<T>& dense);

} // namespace pc::amg
