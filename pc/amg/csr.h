// The owning CSR matrix and the pattern graph the multigrid set-up works on: zero-based,
// host memory, entries of a row in any order unless a kernel promises sorted rows.
#pragma once

#include "data/Complex.h"
#include "data/HostArray.h"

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

// A pattern without values, square, no self loops (the strength and colouring graphs).
struct Graph {
    int n = 0;
    std::vector<int> rowPtr = {0};
    std::vector<int> colInd;
};

} // namespace pc::amg
