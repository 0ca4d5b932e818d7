// The approximate inverses' thinning: a host CSR matrix without its entries
// below the drop tolerance (pc/drop_tolerance.h), zero-based.
#pragma once

#include "data/HostCsrMatrix.h"

#include <memory>

namespace Iterative {

// nnzA: the entry count of the matrix the approximate inverse was made from.
template <typename T>
std::shared_ptr<HostCsrMatrix<T>> dropBelow(const HostCsrMatrix<T>& M, double tolerance, int nnzA);

} // namespace Iterative
