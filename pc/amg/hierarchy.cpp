/*
 * Builds the multigrid hierarchy level by level and converts a finished one to another precision.
 * Each pass of buildHierarchy appends a level, moves in the Galerkin operator made by the pass
 * before, and stops on the size or level limit. Otherwise it prepares smoothing, builds P by
 * classical splitting or by aggregation, and forms R and R (A P) for the next pass. The coarsest
 * level gets a dense inverse when small enough and is otherwise only smoothed. toPrecision moves
 * each level's matrices into L and raises an error naming the level when an entry overflows.
 */
#include "pc/amg/hierarchy.h"
#include "data/ScalarTypes.h"

#include "api/Exceptions.h"
#include "pc/amg/aggregation.h"
#include "pc/amg/classical.h"
#include "pc/amg/coarse_solve.h"
#include "pc/amg/prolongator.h"
#include "pc/amg/sparse_ops.h"

#include <omp.h>

#include <algorithm>
#include <utility>

namespace pc::amg {

template <typename T>
void prepareSmoothing(HostLevel<T>& level, CsrView<T> A, int index, int powerSteps, bool spectralBound) {
    // A non-negative result is the index of a row whose diagonal cannot be inverted.
    const int bad = inverseDiagonal(A, level.dinv);
    if (bad >= 0) {
        std::string where = "row " + std::to_string(bad);
        if (index > 0) where += " of coarse level " + std::to_string(index);
        Iterative::PreconditionerException::raise("amg: " + where +
                                                  " has a missing, zero or non-finite diagonal entry");
    }
    // Without the bound, rho and rhoEstimate stay 0; the aggregation path with smoothing always
    // passes true, because the damping below divides by rhoEstimate.
    if (!spectralBound) return;
    const SpectralEstimate<T> e = estimateSpectralRadius(A, level.dinv, powerSteps);
    // upper() is the estimate times 1.1, capped at Gershgorin's bound: with estimate 1.8 and bound
    // 2.0, rho = 1.98 and rhoEstimate = 1.8; with estimate 1.9 the margin 2.09 exceeds 2.0, so
    // both become 2.0.
    level.rho = e.upper();
    // The prolongator takes the estimate itself, the margin being the smoothers' guard
    // against an underestimate; where the margin reached Gershgorin's bound the
    // estimate stopped early, and that bound is then the better value.
    level.rhoEstimate = level.rho < e.gershgorin ? e.estimate : e.gershgorin;
}

template <typename T>
HostHierarchy<T> buildHierarchy(CsrView<T> finest, const Parameters& parameters, std::vector<T> nullSpace,
                                int k) {
    HostHierarchy<T> h;
    // Aggregation needs at least one near-null vector, so it falls back to n ones; the classical
    // path never reads nullSpace.
    if (k == 0 && !parameters.classical) {
        k = 1;
        nullSpace.assign(static_cast<std::size_t>(finest.m), T(1));
    }
    Csr<T> next;
    // A level's operator: the finest is the view, the others the hierarchy's own.
    const auto operatorOf = [&](int index) { return index > 0 ? CsrView<T>(h.levels[index].A) : finest; };
    // The threshold halves from level to level (Vanek, Mandel, Brezina): the Galerkin
    // operators spread their couplings over more, weaker entries.
    double theta = parameters.strengthThreshold;
    // For example 0.08, 0.04, 0.02 on levels 0, 1, 2; only aggregation uses theta, while the
    // classical path keeps classicalThreshold.
    for (;; theta /= 2) {
        HostLevel<T>& level = h.levels.emplace_back();
        const int index = static_cast<int>(h.levels.size()) - 1;
        // Level 0 keeps A empty and is read through the caller's view.
        if (index > 0) level.A = std::move(next);
        const CsrView<T> A = operatorOf(index);
        const int n = A.m;
        // The break comes before any P is built, so this level becomes the coarsest; maxLevels = 1
        // gives a single level.
        if (n <= parameters.coarseSize || index + 1 >= parameters.maxLevels) break;

        const bool aggregation = !parameters.classical;
        prepareSmoothing(level, A, index, parameters.powerSteps,
                         parameters.spectralBound || (aggregation && parameters.smoothProlongator));
        Csr<T> P;
        if (parameters.classical) {
            const std::vector<signed char> split =
                splitCoarseFine(classicalStrength(A, parameters.classicalThreshold), splitBlocks(n));
            P = classicalInterpolation(A, split, parameters.classicalThreshold);
        } else {
            int count = 0;
            std::vector<int> aggregates = aggregate(strengthGraph(A, theta), count);
            // joinWeaklyCoupled may change the number of aggregates, so count is taken from its
            // result.
            count = joinWeaklyCoupled(A, aggregates, count);
            Tentative<T> tentative = tentativeProlongator(aggregates, count, nullSpace, k);
            // Without progress the check below ends the coarsening: no smoothing then.
            const bool progress = tentative.P.n > 0 && tentative.P.n < n;
            P = parameters.smoothProlongator && progress
                    ? smoothProlongator(A, level.dinv, 4.0 / (3.0 * level.rhoEstimate), tentative.P)
                    : std::move(tentative.P);
            // The next pass's tentative prolongator reads these nc x k coarse vectors, nc being
            // the next level's size.
            nullSpace = std::move(tentative.coarseNullSpace);
        }
        // No progress (every unknown isolated, or as many coarse unknowns as unknowns):
        // this level is the coarsest.
        if (P.n == 0 || P.n >= n) break;
        level.P = std::move(P);
        level.R = transpose(level.P, true);
        // A P is only read row by row: its rows need no sorting.
        next = multiply(level.R, multiply(A, CsrView<T>(level.P), false));
    }
    HostLevel<T>& coarsest = h.levels.back();
    const int index = static_cast<int>(h.levels.size()) - 1;
    const CsrView<T> A = operatorOf(index);
    // A stalled level of 3000 unknowns with coarseSize 500 is still inverted densely; one of 5000
    // is only smoothed, with the spectral bound computed only when the smoothers ask for it.
    if (A.m <= std::max(parameters.coarseSize, maxDenseSize)) {
        h.coarseInverse = coarseInverse(A, h.singular);
        h.dense = true;
    } else {
        prepareSmoothing(coarsest, A, index, parameters.powerSteps, parameters.spectralBound);
    }
    // The coarsest level keeps no prolongator.
    coarsest.P = Csr<T>{};
    coarsest.R = Csr<T>{};
    return h;
}

template <typename T>
HostHierarchy<T> buildHierarchy(Csr<T> A, const Parameters& parameters, std::vector<T> nullSpace, int k) {
    // The view points into A's arrays, and A is moved into level 0 only after the set-up has
    // finished reading it.
    HostHierarchy<T> h = buildHierarchy(CsrView<T>(A), parameters, std::move(nullSpace), k);
    h.levels.front().A = std::move(A);
    return h;
}

namespace {

// The `size` entries of `from` in L, or false when one leaves L's range.
template <typename L, typename T, typename B>
bool convert(const T* from, std::size_t size, std::vector<L, B>& to) {
    to.resize(size);
    bool inRange = true;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size);
#pragma omp parallel for schedule(static) reduction(&& : inRange)
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        to[i] = static_cast<L>(from[i]);
        // Only a finite source that becomes non-finite counts: 1e39 in double overflows float and
        // fails, while a source NaN or infinity passes.
        inRange = inRange && (vexa::IsFinite(to[i]) || !vexa::IsFinite(from[i]));
    }
    return inRange;
}

template <typename L, typename T> Csr<L> convertCsr(Csr<T>&& from, bool& inRange) {
    Csr<L> to;
    to.m = from.m;
    to.n = from.n;
    to.rowPtr = std::move(from.rowPtr);
    to.colInd = std::move(from.colInd);
    inRange = convert<L>(from.val.data(), from.val.size(), to.val) && inRange;
    // The source values are released right away, so both precisions' values for all levels are
    // never held at once.
    from.val = {};
    return to;
}

// The same from a view, whose indices are copied.
template <typename L, typename T> Csr<L> convertCsr(CsrView<T> from, bool& inRange) {
    Csr<L> to;
    to.m = from.m;
    to.n = from.n;
    bool converted = true;
    // The indices are copied beside the values' conversion.
#pragma omp parallel sections num_threads(std::min(2, omp_get_max_threads()))
    {
#pragma omp section
        {
            to.rowPtr.assign(from.rowPtr.begin(), from.rowPtr.end());
            to.colInd.assign(from.colInd.begin(), from.colInd.end());
        }
#pragma omp section
        converted = convert<L>(from.val.data(), from.val.size(), to.val);
    }
    inRange = converted && inRange;
    return to;
}

} // namespace

template <typename L, typename T>
HostHierarchy<L> toPrecision(HostHierarchy<T>&& h, const CsrView<T>* finest) {
    HostHierarchy<L> out;
    out.dense = h.dense;
    out.singular = h.singular;
    for (std::size_t l = 0; l < h.levels.size(); ++l) {
        HostLevel<T>& from = h.levels[l];
        HostLevel<L>& to = out.levels.emplace_back();
        bool inRange = true;
        // With finest, level 0's operator comes from the view; otherwise from the stored A, which
        // is empty when h was built from a view.
        to.A = l == 0 && finest ? convertCsr<L>(*finest, inRange) : convertCsr<L>(std::move(from.A), inRange);
        to.P = convertCsr<L>(std::move(from.P), inRange);
        to.R = convertCsr<L>(std::move(from.R), inRange);
        inRange = convert<L>(from.dinv.data(), from.dinv.size(), to.dinv) && inRange;
        to.rho = from.rho;
        if (!inRange)
            Iterative::PreconditionerException::raise("amg: level " + std::to_string(l) +
                                                      " has an entry out of single-precision range");
    }
    bool inRange = true;
    // An empty inverse, as when the coarsest level is only smoothed, converts to an empty matrix.
    out.coarseInverse = convertCsr<L>(std::move(h.coarseInverse), inRange);
    if (!inRange)
        Iterative::PreconditionerException::raise(
            "amg: the coarsest level's inverse has an entry out of single-precision range");
    return out;
}

// Only double-to-single conversions exist, for real and complex data.
template HostHierarchy<float> toPrecision(HostHierarchy<double>&&, const CsrView<double>*);
template HostHierarchy<vexa::Complex<float>> toPrecision(HostHierarchy<vexa::Complex<double>>&&,
                                                         const CsrView<vexa::Complex<double>>*);

#define VEXA_INSTANTIATE(T)                                                                                  \
    template HostHierarchy<T> buildHierarchy(CsrView<T>, const Parameters&, std::vector<T>, int);            \
    template HostHierarchy<T> buildHierarchy(Csr<T>, const Parameters&, std::vector<T>, int);                \
    template void prepareSmoothing(HostLevel<T>&, CsrView<T>, int, int, bool);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::amg
