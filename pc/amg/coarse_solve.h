// The coarsest level's solve: an explicit inverse, so that the cycle applies it as
// one product on any platform. LU with partial pivoting (LAPACK); when a pivot is
// negligible the matrix is taken as singular and its pseudo-inverse (from the
// singular value decomposition) is used instead, which solves consistent singular
// systems such as the Neumann Laplacian in the least-squares sense.
#pragma once

#include "pc/amg/csr.h"

namespace pc::amg {

// The dense n x n inverse (or pseudo-inverse) as a CSR matrix; `singular` says which.
template <typename T> Csr<T> coarseInverse(CsrView<T> A, bool& singular);
template <typename T> Csr<T> coarseInverse(const Csr<T>& A, bool& singular) {
    return coarseInverse(CsrView<T>(A), singular);
}

} // namespace pc::amg
