// Where the multigrid meets the platforms, in one place: the host CSR copy of the
// matrix a preconditioner is generated from, and a host CSR matrix (rectangular
// allowed) adopted as a matrix of the platform's kind (the host keeps it; a CUDA
// platform moves it to the device).
#pragma once

#include "data/Matrix.h"
#include "pc/amg/csr.h"

#include <memory>
#include <vector>

namespace Iterative {

class Platform;

// Zero-based whatever the base of A. Matrix-free data raise the not-implemented error.
template <typename T> pc::amg::Csr<T> amgHostCopy(const Matrix<T>& A);

// `like` is the platform's matrix the preconditioner was generated from.
template <typename T> std::shared_ptr<Matrix<T>> amgAdopt(const Matrix<T>& like, pc::amg::Csr<T>&& M);

// The platform's solving order (element i is element order[i] of the caller's), or
// null when it is the caller's.
const std::vector<int>* amgSolvingOrder(const Platform& platform);

} // namespace Iterative
