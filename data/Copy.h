// Copies of whole CSR matrices.
#pragma once

#include "data/HostCsrMatrix.h"

namespace Iterative {

// destination <- source: values, column indices and row pointers, in that order.
// The destination must already have the source's sizes and index base;
// otherwise std::invalid_argument is raised and nothing is copied.
template <typename T> void copy(const HostCsrMatrix<T>& source, HostCsrMatrix<T>& destination);

} // namespace Iterative
