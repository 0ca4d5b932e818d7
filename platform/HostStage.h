// The caller's host data as a host CSR matrix, the first stage of the platforms
// that take host data: CSR is wrapped in place once its index arrays and values
// pass the checks, COO and CSC are converted into a new zero-based matrix and
// their values checked. A non-finite value is the data format error naming its
// row and column as the caller numbers them.
#pragma once

#include "data/DataFormat.h"
#include "data/HostCsrMatrix.h"

#include <memory>

namespace Iterative {

template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CsrDataFormat<T>& format);
template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CooDataFormat<T>& format);
template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostCsrMatrix(const CscDataFormat<T>& format);

} // namespace Iterative
