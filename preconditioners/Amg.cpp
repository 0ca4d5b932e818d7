#include "preconditioners/Amg.h"
#include "data/ScalarTypes.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"
#include "pc/amg/hierarchy.h"
#include "platform/HostPlatform.h"
#include "platform/Permutation.h"
#include "platform/Platform.h"
#include "preconditioners/AmgPlatform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace Iterative {

namespace {

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// finest: the operator the hierarchy was built from (its levels[0].A may be empty).
// explicitSmoother: the smoother keeps B = D^-1 A beside A (Gauss-Seidel's colours);
// Jacobi and Chebyshev keep only the inverse diagonal. ownFinest: the finest operator
// is a copy of the caller's (in single precision), counted in the memory.
template <typename T, typename U>
std::string hierarchyReport(const pc::amg::HostHierarchy<T>& h, const pc::amg::CsrView<U>& finest,
                            bool explicitSmoother, bool ownFinest) {
    double unknowns = 0, nonzeros = 0, bytes = 0;
    std::string lines = "level  unknowns  nonzeros\n";
    char line[96];
    for (std::size_t l = 0; l < h.levels.size(); ++l) {
        const auto& level = h.levels[l];
        const int m = l > 0 ? level.A.m : finest.m, nnz = l > 0 ? level.A.nnz() : finest.nnz();
        std::snprintf(line, sizeof line, "%5zu %9d %9d\n", l, m, nnz);
        lines += line;
        unknowns += m;
        nonzeros += nnz;
        // The operator (but the finest, which is the caller's), P, R, the smoother's B
        // and the inverse diagonal.
        const double entries =
            (l > 0 || ownFinest ? nnz : 0) + level.P.nnz() + level.R.nnz() + (explicitSmoother ? nnz : 0) + m;
        bytes += entries * (sizeof(T) + sizeof(int)) + 3.0 * (m + 1) * sizeof(int);
    }
    bytes += static_cast<double>(h.coarseInverse.nnz()) * (sizeof(T) + sizeof(int));
    const double opc = finest.nnz() > 0 ? nonzeros / finest.nnz() : 1.0;
    const double gc = finest.m > 0 ? unknowns / finest.m : 1.0;
    return lines + format("operator complexity %.3f", opc) + format(", grid complexity %.3f", gc) +
           format(", memory %.1f MB", bytes / 1e6) +
           (h.dense ? (h.singular ? ", coarsest level singular (pseudo-inverse)" : "")
                    : ", coarsest level smoothed only") +
           (ownFinest ? ", single precision" : "");
}

// The single precision of T (T itself when it is single already).
template <typename T> struct SingleOf { using type = T; };
template <> struct SingleOf<double> { using type = float; };
template <> struct SingleOf<vexa::Complex<double>> { using type = vexa::Complex<float>; };
template <typename T> using Single = typename SingleOf<T>::type;

// The largest magnitude of a real or imaginary part of x's n elements.
template <typename T> double largestPart(const T* x, int n, int inc) {
    double largest = 0;
#pragma omp parallel for schedule(static) reduction(max : largest)
    for (int i = 0; i < n; ++i) {
        const T v = x[static_cast<std::ptrdiff_t>(i) * inc];
        largest = std::max({largest, std::fabs(static_cast<double>(vexa::real(v))),
                            std::fabs(static_cast<double>(vexa::imag(v)))});
    }
    return largest;
}

} // namespace

Amg::Amg(const vexaSparseAmgOptions* options) : options_(copyOrDefault(options)) {}

std::string Amg::name() const {
    static const char* smoothers[] = {"chebyshev", "jacobi", "symmetric gauss-seidel", "hybrid gauss-seidel"};
    std::string text = "amg (";
    text += options_.coarsening == 1    ? "classical coarsening"
            : options_.aggregation == 1 ? "plain aggregation"
                                        : "smoothed aggregation";
    text += options_.cycle == 1 ? ", W-cycle, " : ", V-cycle, ";
    const int smoother = options_.smoother >= 0 && options_.smoother <= 3 ? options_.smoother : 0;
    text += smoothers[smoother];
    if (smoother == 0) text += " degree " + std::to_string(options_.chebyshevDegree);
    text += ", " + std::to_string(options_.sweeps) + (options_.sweeps == 1 ? " sweep" : " sweeps");
    if (options_.mixedPrecision == 1) text += ", single-precision hierarchy";
    return text + ")";
}

void Amg::parameterCheck() const {
    const vexaSparseAmgOptions& o = options_;
    checkMembership(o.cycle, 2, "precondOpts.cycle", {"0", "1"});
    checkMembership(o.smoother, 4, "precondOpts.smoother", {"0", "1", "2", "3"});
    if (!(o.sweeps >= 1 && o.sweeps <= 100)) ArgumentException::raise("1 <= precondOpts.sweeps <= 100");
    if (!(o.chebyshevDegree >= 1 && o.chebyshevDegree <= 16))
        ArgumentException::raise("1 <= precondOpts.chebyshevDegree <= 16");
    if (!(o.jacobiWeight >= 0 && o.jacobiWeight < 2))
        ArgumentException::raise("0 <= precondOpts.jacobiWeight < 2");
    checkMembership(o.aggregation, 2, "precondOpts.aggregation", {"0", "1"});
    if (!(o.strengthThreshold >= 0 && o.strengthThreshold <= 1))
        ArgumentException::raise("0 <= precondOpts.strengthThreshold <= 1");
    if (!(o.coarseSize >= 1 && o.coarseSize <= pc::amg::maxDenseSize))
        ArgumentException::raise("1 <= precondOpts.coarseSize <= 4000");
    if (!(o.maxLevels >= 1)) ArgumentException::raise("precondOpts.maxLevels >= 1");
    if (!(o.nullSpaceSize >= 0 && o.nullSpaceSize <= 32))
        ArgumentException::raise("0 <= precondOpts.nullSpaceSize <= 32");
    if (o.nullSpaceSize > 0 && o.nullSpace == nullptr)
        ArgumentException::raise("precondOpts.nullSpace != 0 when precondOpts.nullSpaceSize > 0");
    checkMembership(o.mixedPrecision, 2, "precondOpts.mixedPrecision", {"0", "1"});
    checkMembership(o.coarsening, 2, "precondOpts.coarsening", {"0", "1"});
    if (!(o.classicalThreshold >= 0 && o.classicalThreshold < 1))
        ArgumentException::raise("0 <= precondOpts.classicalThreshold < 1");
    if (o.coarsening == 1 && o.nullSpaceSize != 0)
        ArgumentException::raise("precondOpts.nullSpaceSize == 0 when precondOpts.coarsening == 1");
}

template <typename T>
void Amg::generate_(const Context& context, const Platform& platform, const Matrix<T>& A) {
    const auto started = std::chrono::steady_clock::now();
    if (A.m() != A.n()) InternalException::raise("amg of a non-square matrix");
    using S = Single<T>;
    // Set only once the single-precision cycle is in place: a failed generation leaves
    // the plain path.
    mixed_ = false;
    rankCycle_.get<T>().reset();
    const bool perRank = A.platform() == PlatformType::Mpi;
    const bool single = options_.mixedPrecision == 1 && !std::is_same_v<S, T>;
    if (single && A.platform() != PlatformType::Host)
        NotImplementedException::raise("amg mixed precision on this platform");
    if (options_.smoother == 3 && !perRank && A.platform() != PlatformType::Host)
        NotImplementedException::raise("amg hybrid gauss-seidel on this platform");
    AmgFinest<T> host(platform, A);
    const int n = host.view().m;
    const int k = options_.nullSpaceSize;
    std::vector<T> nullSpace(static_cast<std::size_t>(n) * k);
    if (k > 0) {
        // The caller's vectors, brought into the platform's solving order.
        const T* given = static_cast<const T*>(options_.nullSpace);
        const Permutation* order = platform.solvingOrder();
        for (int c = 0; c < k; ++c) {
            const std::size_t at = static_cast<std::size_t>(c) * static_cast<std::size_t>(n);
            if (order)
                order->gather(given + at, nullSpace.data() + at);
            else
                std::copy(given + at, given + at + n, nullSpace.data() + at);
        }
    }
    pc::amg::Parameters parameters;
    parameters.strengthThreshold = options_.strengthThreshold;
    parameters.smoothProlongator = options_.aggregation == 0;
    parameters.coarseSize = options_.coarseSize;
    parameters.maxLevels = options_.maxLevels;
    parameters.classical = options_.coarsening == 1;
    parameters.classicalThreshold = options_.classicalThreshold;
    parameters.spectralBound = options_.smoother <= 1;
    pc::amg::HostHierarchy<T> hierarchy =
        pc::amg::buildHierarchy(host.view(), parameters, std::move(nullSpace), k);

    AmgCycleSettings settings;
    settings.wCycle = options_.cycle == 1;
    settings.smoother = options_.smoother;
    settings.sweeps = options_.sweeps;
    settings.degree = options_.chebyshevDegree;
    settings.jacobiWeight = options_.jacobiWeight;
    // The report is made before the cycle takes the host arrays over.
    std::string report = hierarchyReport(hierarchy, host.view(), settings.smoother == 2, false);
    // Only the cycle in use is kept (a regeneration may switch between the two).
    if constexpr (!std::is_same_v<S, T>) {
        cycle_.get<S>().reset();
        for (TypedContainer<Vector>& v : single_)
            v.get<S>().reset();
        if (single) {
            pc::amg::HostHierarchy<S> lower = pc::amg::toPrecision<S>(std::move(hierarchy), &host.view());
            report = hierarchyReport(lower, host.view(), settings.smoother == 2, true);
            // The finest operator is a single-precision copy too, the hierarchy's own; the
            // cycle reads only the size of the level it leaves behind.
            std::shared_ptr<Matrix<S>> finest = amgAdopt(platform, std::move(lower.levels.front().A));
            cycle_.get<S>() = std::make_shared<AmgCycle<S>>(platform, finest, std::move(lower), settings);
            S* tag = nullptr;
            for (TypedContainer<Vector>& v : single_)
                v.get<S>() = platform.makeVector(tag, n);
            cycle_.get<T>().reset();
            mixed_ = true;
        }
    }
    if (perRank) {
        // The rank's cycle on the host, on its own rows: block Jacobi across ranks.
        if (!rankHost_) rankHost_ = std::make_shared<HostPlatform>(context, nullptr);
        std::shared_ptr<Matrix<T>> finest = amgAdopt(*rankHost_, host.take());
        auto cycle = std::make_shared<AmgCycle<T>>(*rankHost_, finest, std::move(hierarchy), settings);
        rankCycle_.get<T>() =
            platform.rankOperator(std::make_shared<AmgCycleOperator<T>>(std::move(cycle), n));
        cycle_.get<T>().reset();
    } else if (!single) {
        // The finest operator is the platform's own matrix when it is the one generated from.
        std::shared_ptr<Matrix<T>> finest = platform.matrix<T>();
        if (finest.get() != &A) finest = amgAdopt(platform, host.take());
        cycle_.get<T>() = std::make_shared<AmgCycle<T>>(platform, finest, std::move(hierarchy), settings);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report_ = report + format("\nset-up %.3f s", seconds);
}

template <typename T> void Amg::applyMixed(TransOp op, const Vector<T>& x, Vector<T>& y) const {
    using S = Single<T>;
    if constexpr (std::is_same_v<S, T>) {
        InternalException::raise("amg: mixed precision on single-precision data");
    } else {
        Vector<S>& xs = *single_[0].get<S>();
        Vector<S>& ys = *single_[1].get<S>();
        const int n = x.n();
        const int incX = x.inc(), incY = y.inc();
        const T* xv = x.val();
        T* yv = y.val();
        S* xsv = xs.val();
        S* ysv = ys.val();
        // The cycle is linear: x is scaled by a power of two that brings its largest part
        // near 1, so that neither large nor tiny residuals leave single precision's range.
        const double largest = largestPart(xv, n, incX);
        if (largest == 0) {
            y.fill_(T(0));
            return;
        }
        const double scale = std::isfinite(largest) ? std::ldexp(1.0, -std::ilogb(largest)) : 1.0;
        const vexa::Real<T> down(scale);
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i)
            xsv[i] = static_cast<S>(xv[static_cast<std::ptrdiff_t>(i) * incX] * down);
        cycle_.get<S>()->apply(op, xs, ys);
        const vexa::Real<T> up(1 / scale);
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i)
            yv[static_cast<std::ptrdiff_t>(i) * incY] = static_cast<T>(ysv[i]) * up;
    }
}

#define VEXA_INSTANTIATE(T) template void Amg::generate_(const Context&, const Platform&, const Matrix<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE
#define VEXA_INSTANTIATE(T) template void Amg::applyMixed(TransOp, const Vector<T>&, Vector<T>&) const;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
