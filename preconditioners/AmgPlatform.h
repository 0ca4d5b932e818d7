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

template <typename T> class HostCsrMatrix;

// The matrix a multigrid is generated from, as its set-up reads it: a view of the
// matrix's own host arrays where they are zero-based, of a zero-based copy otherwise.
// Matrix-free data raise the not-implemented error.
template <typename T> class AmgFinest {
public:
    AmgFinest(const Platform& platform, const Matrix<T>& A);
    AmgFinest(const AmgFinest&) = delete;
    AmgFinest& operator=(const AmgFinest&) = delete;

    const pc::amg::CsrView<T>& view() const { return view_; }
    // An owning copy, for a hierarchy that keeps its finest operator: the copy itself
    // when one was made (the view then refers to the taken arrays).
    pc::amg::Csr<T> take();

private:
    std::shared_ptr<const HostCsrMatrix<T>> host_; // keeps the viewed arrays alive
    pc::amg::Csr<T> copy_;
    pc::amg::CsrView<T> view_;
};

// diagonal: M holds exactly its diagonal, entry i in row i, and is marked so that its
// products and the fused smoothing passes read it as a diagonal.
template <typename T>
std::shared_ptr<Matrix<T>> amgAdopt(const Platform& platform, pc::amg::Csr<T>&& M, bool diagonal = false);

} // namespace Iterative
