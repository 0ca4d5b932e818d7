// CsrMatrix<T>: a compressed-sparse-row matrix in any memory. Values and column
// indices hold nnz() elements, the row pointer m() + 1; indices are stored in the
// index base of the matrix. Entries within a row may come in any order.
#pragma once

#include "data/Matrix.h"

namespace Iterative {

template <typename T> class CsrMatrix : public Matrix<T> {
public:
    virtual int nnz() const = 0;
    virtual IndexType index() const = 0;
    virtual T* val() = 0;
    virtual int* rowPtr() = 0;
    virtual int* colInd() = 0;
    virtual const T* val() const = 0;
    virtual const int* rowPtr() const = 0;
    virtual const int* colInd() const = 0;

    // Declares that the matrix stores exactly its diagonal, entry i in row i (the
    // Jacobi operator), so that its products are one pointwise pass that does not
    // read the indices.
    virtual void markDiagonal_() { NotImplementedException::raise("diagonal mark"); }
};

} // namespace Iterative
