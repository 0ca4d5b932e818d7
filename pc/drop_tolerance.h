// Thinning of an approximate inverse: entries smaller in magnitude than a
// tolerance are removed, diagonal entries excepted; nothing is rescaled.
#pragma once

#include "data/HostArray.h"

#include <memory>
#include <vector>

namespace pc::host {

// A zero-based CSR matrix as three shared arrays.
template <typename T> struct CsrMatrix {
    std::shared_ptr<std::vector<int>> rowPtr;
    std::shared_ptr<std::vector<int>> colInd;
    std::shared_ptr<Iterative::HostArray<T>> values;
    int nnz() const { return rowPtr->back(); }
};

// Keeps, row by row in storage order, each entry whose magnitude (|v|, or
// sqrt(re^2 + im^2) in the element's precision) is at least `tolerance` when
// compared in double, and every entry on the diagonal. The input is zero-based
// with n rows; nnz and base are not used.
template <typename T>
CsrMatrix<T> drop_tolerance(double tolerance, int n, int nnz, int base, const T* values, const int* rowPtr,
                            const int* colInd);

} // namespace pc::host
