// Sparsity patterns of powers of a square matrix, for the approximate inverses:
// the pattern of A^p holds (i, j) when a walk of exactly p steps leads from i to
// j in the graph of A (an edge i -> j for each stored entry), so a row without a
// stored diagonal does not automatically contain the shorter walks. Columns in
// each row come out unique and ascending.
//
// The walks are not enumerated one by one: the set of ends after t + 1 steps is
// the union of the rows of the ends after t steps, so each row costs the sizes of
// its intermediate reach sets rather than its degree to the power p. Rows are
// independent and built in parallel (OpenMP, contiguous chunks of rows).
#pragma once

#include <memory>
#include <vector>

namespace pc::host {

// A zero-based CSR sparsity pattern without values.
struct CsrPattern {
    std::shared_ptr<std::vector<int>> rowPtr;
    std::shared_ptr<std::vector<int>> colInd;
    int nnz() const { return rowPtr->back(); }
};

// The pattern of A^power (power >= 1) of the zero-based n x n pattern (rowPtr,
// colInd); nnz is not used. A pattern of more than INT_MAX entries raises
// std::bad_alloc.
CsrPattern GetPowerPattern(int power, int n, int nnz, const int* rowPtr, const int* colInd);
// The same, keeping in row i only the columns j >= i.
CsrPattern GetUpperPowerPattern(int power, int n, int nnz, const int* rowPtr, const int* colInd);

// The `pattern` option of the approximate inverses: 1, 2, 3 select the powers 2,
// 3, 4; every other value the power 1.
int PatternPower(int pattern);

namespace detail {

// Fills outRowPtr (n + 1) and outColInd; returns the entry count. Upper keeps
// only the ends j >= i of the walks from i.
template <bool Upper>
int GetPowerMatrix(int power, int n, const int* rowPtr, const int* colInd, std::vector<int>& outRowPtr,
                   std::vector<int>& outColInd);

} // namespace detail

} // namespace pc::host
