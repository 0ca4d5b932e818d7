// The multigrid's conversions between its set-up matrices (pc::amg::Csr) and the
// platform's: the host CSR copy of the matrix a preconditioner is generated from,
// and a set-up matrix (rectangular allowed) adopted as a matrix of the platform's kind.
#pragma once

#include "data/Matrix.h"
#include "pc/amg/csr.h"

#include <memory>

namespace Iterative {

class Platform;

// Zero-based whatever the base of A. Matrix-free data raise the not-implemented error.
template <typename T> pc::amg::Csr<T> amgHostCopy(const Platform& platform, const Matrix<T>& A);

// diagonal: M holds exactly its diagonal, entry i in row i, and is marked so that its
// products and the fused smoothing passes read it as a diagonal.
template <typename T>
std::shared_ptr<Matrix<T>> amgAdopt(const Platform& platform, pc::amg::Csr<T>&& M, bool diagonal = false);

} // namespace Iterative
