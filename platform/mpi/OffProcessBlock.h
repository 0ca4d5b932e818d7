// The entries of a rank's rows in columns other ranks own, kept only for the rows
// that have any (on a grid, the rows along the partition's boundary): a product
// with it then touches those rows alone instead of passing over every row of y.
#pragma once

#include "data/CodeTypes.h"

#include <vector>

namespace Iterative {

template <typename T> struct OffProcessBlock {
    std::vector<int> rows;   // local rows with off-process entries, increasing
    std::vector<int> rowPtr; // rows.size() + 1 entries, zero-based
    std::vector<int> ghost;  // the ghost (column) index of each entry
    std::vector<T> values;

    // y[rows[r]] += alpha * (row r . ghosts)
    void multiplyAdd(T alpha, const T* ghosts, T* y) const;
    // y[rows[r]] += row r . ghosts, returning the sum of conj(x[rows[r]]) times what
    // was added: the boundary rows' share of x^H y.
    T multiplyAddDot(const T* ghosts, const T* x, T* y) const;
    // ghosts = op(block) x: each ghost's sum of its column's entries (conjugated for
    // ConjTrans) times x of their rows.
    void transposedProduct(TransOp op, const T* x, T* ghosts, int ghostCount) const;
};

} // namespace Iterative
