#include "preconditioners/Amg.h"
#include "data/ScalarTypes.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Options.h"
#include "pc/amg/hierarchy.h"
#include "platform/Permutation.h"
#include "platform/Platform.h"
#include "preconditioners/AmgPlatform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace Iterative {

namespace {

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// explicitSmoother: the smoother keeps B = D^-1 A beside A (Gauss-Seidel's colours);
// Jacobi and Chebyshev keep only the inverse diagonal.
template <typename T> std::string hierarchyReport(const pc::amg::HostHierarchy<T>& h, bool explicitSmoother) {
    double unknowns = 0, nonzeros = 0, bytes = 0;
    std::string lines = "level  unknowns  nonzeros\n";
    char line[96];
    for (std::size_t l = 0; l < h.levels.size(); ++l) {
        const auto& level = h.levels[l];
        std::snprintf(line, sizeof line, "%5zu %9d %9d\n", l, level.A.m, level.A.nnz());
        lines += line;
        unknowns += level.A.m;
        nonzeros += level.A.nnz();
        // The operator (but the finest, which is the caller's), P, R, the smoother's B
        // and the inverse diagonal.
        const double entries = (l > 0 ? level.A.nnz() : 0) + level.P.nnz() + level.R.nnz() +
                               (explicitSmoother ? level.A.nnz() : 0) + level.A.m;
        bytes += entries * (sizeof(T) + sizeof(int)) + 3.0 * (level.A.m + 1) * sizeof(int);
    }
    bytes += static_cast<double>(h.coarseInverse.nnz()) * (sizeof(T) + sizeof(int));
    const auto& finest = h.levels.front().A;
    const double opc = finest.nnz() > 0 ? nonzeros / finest.nnz() : 1.0;
    const double gc = finest.m > 0 ? unknowns / finest.m : 1.0;
    return lines + format("operator complexity %.3f", opc) + format(", grid complexity %.3f", gc) +
           format(", memory %.1f MB", bytes / 1e6) +
           (h.dense ? (h.singular ? ", coarsest level singular (pseudo-inverse)" : "")
                    : ", coarsest level smoothed only");
}

} // namespace

Amg::Amg(const vexaSparseAmgOptions* options) : options_(copyOrDefault(options)) {}

std::string Amg::name() const {
    static const char* smoothers[] = {"chebyshev", "jacobi", "symmetric gauss-seidel"};
    std::string text = "amg (";
    text += options_.aggregation == 1 ? "plain aggregation" : "smoothed aggregation";
    text += options_.cycle == 1 ? ", W-cycle, " : ", V-cycle, ";
    const int smoother = options_.smoother >= 0 && options_.smoother <= 2 ? options_.smoother : 0;
    text += smoothers[smoother];
    if (smoother == 0) text += " degree " + std::to_string(options_.chebyshevDegree);
    text += ", " + std::to_string(options_.sweeps) + (options_.sweeps == 1 ? " sweep)" : " sweeps)");
    return text;
}

void Amg::parameterCheck() const {
    const vexaSparseAmgOptions& o = options_;
    checkMembership(o.cycle, 2, "precondOpts.cycle", {"0", "1"});
    checkMembership(o.smoother, 3, "precondOpts.smoother", {"0", "1", "2"});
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
}

template <typename T> void Amg::generate_(const Context&, const Platform& platform, const Matrix<T>& A) {
    const auto started = std::chrono::steady_clock::now();
    if (A.m() != A.n()) InternalException::raise("amg of a non-square matrix");
    pc::amg::Csr<T> host = amgHostCopy(platform, A);
    const int n = host.m;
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
    pc::amg::HostHierarchy<T> hierarchy =
        pc::amg::buildHierarchy(std::move(host), parameters, std::move(nullSpace), k);

    AmgCycleSettings settings;
    settings.wCycle = options_.cycle == 1;
    settings.smoother = options_.smoother;
    settings.sweeps = options_.sweeps;
    settings.degree = options_.chebyshevDegree;
    settings.jacobiWeight = options_.jacobiWeight;
    // The finest operator is the platform's own matrix when it is the one generated from.
    std::shared_ptr<Matrix<T>> finest = platform.matrix<T>();
    if (finest.get() != &A) finest = amgAdopt(platform, pc::amg::Csr<T>(hierarchy.levels.front().A));
    // The report is made before the cycle takes the host arrays over.
    std::string report = hierarchyReport(hierarchy, settings.smoother == 2);
    auto cycle = std::make_shared<AmgCycle<T>>(platform, finest, std::move(hierarchy), settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    cycle_.get<T>() = std::move(cycle);
    report_ = report + format("\nset-up %.3f s", seconds);
}

#define VEXA_INSTANTIATE(T) template void Amg::generate_(const Context&, const Platform&, const Matrix<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
