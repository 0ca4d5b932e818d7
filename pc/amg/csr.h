// The owning CSR matrix and the pattern graph the multigrid set-up works on: zero-based,
// host memory, entries of a row in any order unless a kernel promises sorted rows.
#pragma once

#include "data/Complex.h"
#include "data/HostArray.h"

#include <span>
#include <vector>

namespace pc::amg {

template <typename T> struct Csr {
    int m = 0;
    int n = 0;
    std::vector<int> rowPtr = {0};
    std::vector<int> colInd;
    Iterative::HostArray<T> val;

    int nnz() const { return rowPtr.back(); }
};

// A read-only view of zero-based CSR arrays. The set-up reads the finest level through
// one, so that level can be the caller's own matrix rather than a copy of it.
template <typename T> struct CsrView {
    int m = 0;
    int n = 0;
    std::span<const int> rowPtr; // m + 1 entries
    std::span<const int> colInd;
    std::span<const T> val;

    CsrView(int rows, int cols, const int* rowPointers, const int* columns, const T* values)
        : m(rows), n(cols), rowPtr(rowPointers, static_cast<std::size_t>(rows) + 1),
          colInd(columns, static_cast<std::size_t>(rowPointers[rows])),
          val(values, static_cast<std::size_t>(rowPointers[rows])) {}
    CsrView(const Csr<T>& A) : m(A.m), n(A.n), rowPtr(A.rowPtr), colInd(A.colInd), val(A.val) {}

    int nnz() const { return rowPtr.back(); }
};

// A pattern without values, square, no self loops (the strength and colouring graphs).
struct Graph {
    int n = 0;
    std::vector<int> rowPtr = {0};
    std::vector<int> colInd;
};

} // namespace pc::amg
