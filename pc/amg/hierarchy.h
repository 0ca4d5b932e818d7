// The multigrid set-up on the host: level by level, a prolongator P (smoothed
// aggregation: strength graph, aggregates, tentative prolongator, its Jacobi smoothing;
// or classical coarsening and interpolation) and the Galerkin coarse operator
// A_c = P^H A P, until the coarse size; the coarsest level is inverted.
#pragma once

#include "pc/amg/csr.h"

#include <string>

namespace pc::amg {

struct Parameters {
    double strengthThreshold = 0.08;
    bool smoothProlongator = true;
    int coarseSize = 500;
    int maxLevels = 25;
    int powerSteps = 10;
    bool classical = false; // classical coarsening instead of aggregation
    double classicalThreshold = 0.25;
    // Whether the smoothers need the spectral bound of D^-1 A (Chebyshev and Jacobi do;
    // smoothed aggregation takes it for the prolongator's damping in any case).
    bool spectralBound = true;
};

template <typename T> struct HostLevel {
    Csr<T> A;
    Csr<T> P; // to the next level; empty on the coarsest
    Csr<T> R; // P^H
    Iterative::HostArray<T> dinv;
    double rho = 0;         // the smoothers' bound on the spectral radius of D^-1 A
    double rhoEstimate = 0; // the prolongator smoothing's estimate of that radius
};

template <typename T> struct HostHierarchy {
    std::vector<HostLevel<T>> levels;
    // The coarsest level's inverse; empty when coarsening stopped above the size a
    // dense inverse allows, and that level is then only smoothed.
    Csr<T> coarseInverse;
    bool dense = false;
    bool singular = false;
};

// The largest coarsest level that is inverted densely when coarsening stalls.
constexpr int maxDenseSize = 4000;

// nullSpace: k vectors of A.m scalars, column after column (k = 0: the constant vector).
// A row without a usable diagonal on a level that must be smoothed raises the
// preconditioner error naming the row (and the level when it is a coarse one).
// The set-up reads the finest operator through the view and keeps no copy of it:
// levels[0].A stays empty (the caller's matrix is the finest level's operator).
template <typename T>
HostHierarchy<T> buildHierarchy(CsrView<T> finest, const Parameters& parameters, std::vector<T> nullSpace,
                                int k);
// The same, levels[0].A then holding A.
template <typename T>
HostHierarchy<T> buildHierarchy(Csr<T> A, const Parameters& parameters, std::vector<T> nullSpace, int k);

// The hierarchy h in the precision L (single for double data): every operator,
// prolongator, inverse diagonal and the coarsest inverse. An entry that is finite in h
// but not in L raises the preconditioner error naming its level. With `finest`, the
// finest operator is converted from that view (h built from it holds none).
template <typename L, typename T>
HostHierarchy<L> toPrecision(HostHierarchy<T>&& h, const CsrView<T>* finest = nullptr);

// Checks the diagonal of a level's operator A, and fills the level's inverse diagonal
// and (with spectralBound) its spectral bound and estimate.
template <typename T>
void prepareSmoothing(HostLevel<T>& level, CsrView<T> A, int index, int powerSteps, bool spectralBound);

} // namespace pc::amg
