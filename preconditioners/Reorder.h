// Fill-reducing symmetric reordering of a zero-based host CSR matrix with the
// approximate minimum degree orderings of COLAMD: B(i, j) = A(q[i], q[j]) where
// p is the ordering and q its inverse, columns ascending in every row.
#pragma once

#include "data/HostCsrMatrix.h"
#include "vexasparse.h"

#include <memory>
#include <vector>

namespace Iterative {

template <typename T> struct Reordered {
    std::shared_ptr<HostCsrMatrix<T>> matrix;
    // New row i holds the old row q[i]: a vector v in the old ordering becomes
    // w[i] = v[q[i]] in the new one. Empty for a plain copy.
    std::vector<int> q;
};

// 1: COLAMD ordering, 2: SYMAMD ordering, anything else: a plain copy.
template <typename T> Reordered<T> reorderWithPermutation(int reordering, const HostCsrMatrix<T>& A);
template <typename T> std::shared_ptr<HostCsrMatrix<T>> reorder(int reordering, const HostCsrMatrix<T>& A);

template <typename T> std::shared_ptr<HostCsrMatrix<T>> COLAMD(const HostCsrMatrix<T>& A);
template <typename T> std::shared_ptr<HostCsrMatrix<T>> SYMAMD(const HostCsrMatrix<T>& A);

namespace detail {
template <typename T> std::vector<int> DoCOLAMD(const HostCsrMatrix<T>& A);
template <typename T> std::vector<int> DoSYMAMD(const HostCsrMatrix<T>& A);
std::vector<int> invert(const std::vector<int>& v);
template <typename T>
void permute(const HostCsrMatrix<T>& A, HostCsrMatrix<T>& B, const std::vector<int>& p,
             const std::vector<int>& q);
} // namespace detail

} // namespace Iterative
