// Prolongators of smoothed aggregation: the tentative prolongator fits the
// near-null-space vectors aggregate by aggregate (a QR factorisation each), and
// damped Jacobi smooths it, P = (I - omega D^-1 A) P_tent.
#pragma once

#include "pc/amg/csr.h"

namespace pc::amg {

template <typename T> struct Tentative {
    Csr<T> P;                       // n x nc
    std::vector<T> coarseNullSpace; // nc x k, column-major
};

// B holds k vectors of n scalars, column after column. Column c of aggregate a's block
// of B is orthonormalised against the earlier ones (modified Gram-Schmidt with
// conjugated products); a column that has nothing left is dropped, so the aggregate
// has as many coarse unknowns as its block's rank. P B_c = B on every aggregated row.
template <typename T>
Tentative<T> tentativeProlongator(const std::vector<int>& aggregates, int count, const std::vector<T>& B,
                                  int k);

// P = (I - omega D^-1 A) P_tent, with dinv = D^-1.
template <typename T>
Csr<T> smoothProlongator(CsrView<T> A, const Iterative::HostArray<T>& dinv, double omega,
                         const Csr<T>& tentative);
template <typename T>
Csr<T> smoothProlongator(const Csr<T>& A, const Iterative::HostArray<T>& dinv, double omega,
                         const Csr<T>& tentative) {
    return smoothProlongator(CsrView<T>(A), dinv, omega, tentative);
}

// Bounds on the spectral radius of D^-1 A: Gershgorin's (max_i sum_j |a_ij / a_ii|)
// and an estimate from below (Lanczos; a power iteration where Lanczos breaks down
// at once), both in double.
template <typename T> struct SpectralEstimate {
    double gershgorin = 0;
    double estimate = 0;
    // What the smoothers take as the largest eigenvalue: the estimate with a margin
    // against its underestimate, never above Gershgorin's bound.
    double upper() const;
};
template <typename T>
SpectralEstimate<T> estimateSpectralRadius(CsrView<T> A, const Iterative::HostArray<T>& dinv, int steps);
template <typename T>
SpectralEstimate<T> estimateSpectralRadius(const Csr<T>& A, const Iterative::HostArray<T>& dinv, int steps) {
    return estimateSpectralRadius(CsrView<T>(A), dinv, steps);
}

} // namespace pc::amg
