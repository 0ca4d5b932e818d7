// Generation of the approximate inverses on the host: the sparse approximate
// inverse (SPAI) and the factorized one (FSAI) of the 2D 5-point Poisson matrix,
// at 1 and 2 OpenMP threads side by side, for each pattern power, with the time
// of the power pattern alone and, on a smaller grid, against the walk-by-walk
// enumeration of the pattern (each walk of p steps visited one by one), which
// must give the same pattern.
// Usage: bench_approximate_inverse [grid side (default 1000)] [max pattern option (default 1)] [repetitions
// (default 3)]
#include "BenchUtil.h"
#include "api/Context.h"
#include "data/HostCsrMatrix.h"
#include "pc/power_pattern.h"
#include "platform/HostPlatform.h"
#include "preconditioners/Ainv.h"
#include "preconditioners/FactorizedAinv.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using bench::median;
using bench::seconds;

struct Csr {
    int n = 0;
    std::vector<int> rowPtr{0};
    std::vector<int> colInd;
    std::vector<double> values;
};

Csr poisson2d(int side) {
    Csr a;
    a.n = side * side;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const int r = i * side + j;
            auto add = [&](int c, double v) {
                a.colInd.push_back(c);
                a.values.push_back(v);
            };
            if (i > 0) add(r - side, -1.0);
            if (j > 0) add(r - 1, -1.0);
            add(r, 4.0);
            if (j < side - 1) add(r + 1, -1.0);
            if (i < side - 1) add(r + side, -1.0);
            a.rowPtr.push_back(static_cast<int>(a.colInd.size()));
        }
    return a;
}

// The pattern by visiting every walk of p steps, one by one, as a reference.
void walk(const Csr& a, int row, int steps, std::vector<int>& marker, std::vector<int>& out) {
    for (int k = a.rowPtr[row]; k < a.rowPtr[row + 1]; ++k) {
        const int j = a.colInd[k];
        if (steps > 1) {
            walk(a, j, steps - 1, marker, out);
        } else if (marker[j] < 0) {
            marker[j] = 1;
            out.push_back(j);
        }
    }
}

std::vector<int> enumeratedPattern(const Csr& a, int power, std::vector<int>& rowPtr) {
    std::vector<int> marker(static_cast<std::size_t>(a.n), -1), colInd;
    rowPtr.assign(1, 0);
    for (int i = 0; i < a.n; ++i) {
        const std::size_t first = colInd.size();
        walk(a, i, power, marker, colInd);
        for (std::size_t k = first; k < colInd.size(); ++k)
            marker[colInd[k]] = -1;
        std::sort(colInd.begin() + static_cast<long>(first), colInd.end());
        rowPtr.push_back(static_cast<int>(colInd.size()));
    }
    return colInd;
}

} // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int maxPattern = argc > 2 ? std::atoi(argv[2]) : 1;
    const int reps = argc > 3 ? std::atoi(argv[3]) : 3;
    if (side < 2 || maxPattern < 0 || maxPattern > 3 || reps < 1) {
        std::fprintf(stderr,
                     "usage: bench_approximate_inverse [grid side >= 2] [max pattern 0-3] [repetitions]\n");
        return 1;
    }
    Csr a = poisson2d(side);
    Iterative::HostCsrMatrixRef<double> A(a.n, a.n, static_cast<int>(a.colInd.size()), a.values.data(),
                                          a.rowPtr.data(), a.colInd.data(), Iterative::IndexType::ZeroBased);
    Iterative::Context context;
    const Iterative::HostPlatform platform(context, nullptr);
    const int nnz = static_cast<int>(a.colInd.size());
    std::printf("2D Poisson %d x %d: n = %d, nnz = %d; medians of %d\n", side, side, a.n, nnz, reps);
    std::printf(
        "pattern  power  pattern nnz   build (1 / 2 threads)   SPAI 1 thread  SPAI 2 threads  speed-up   "
        "FSAI 1 thread  FSAI 2 threads  speed-up\n");
    for (int pattern = 0; pattern <= maxPattern; ++pattern) {
        const int power = pc::host::PatternPower(pattern);
        std::vector<double> build[2], spai[2], fsai[2];
        int patternNnz = 0;
        for (int r = 0; r < reps; ++r)
            for (const int threads : {1, 2}) {
                omp_set_num_threads(threads);
                build[threads - 1].push_back(seconds([&] {
                    patternNnz =
                        pc::host::GetPowerPattern(power, a.n, nnz, a.rowPtr.data(), a.colInd.data()).nnz();
                }));
                spai[threads - 1].push_back(seconds([&] {
                    Iterative::Ainv::setUp(platform, A, vexaSparseAinvOptions{pattern, 0.0});
                }));
                fsai[threads - 1].push_back(seconds([&] {
                    Iterative::FactorizedAinv::setUp(platform, A, vexaSparseFainvOptions{pattern, 0.0});
                }));
            }
        std::printf(
            "%7d  %5d  %11d   %8.3f / %6.3f s   %11.2f s  %12.2f s  %7.2fx   %11.2f s  %12.2f s  %7.2fx\n",
            pattern, power, patternNnz, median(build[0]), median(build[1]), median(spai[0]), median(spai[1]),
            median(spai[0]) / median(spai[1]), median(fsai[0]), median(fsai[1]),
            median(fsai[0]) / median(fsai[1]));
    }

    // The pattern walk against the enumeration of every walk, on a grid small
    // enough for the enumeration.
    const int small = std::min(side, 200);
    Csr b = poisson2d(small);
    std::printf("pattern build on the %d x %d grid, 1 thread: reach sets vs walk-by-walk enumeration\n",
                small, small);
    omp_set_num_threads(1);
    for (int power = 1; power <= 4; ++power) {
        std::vector<int> refPtr, refCol;
        const double tEnum = seconds([&] { refCol = enumeratedPattern(b, power, refPtr); });
        pc::host::CsrPattern P;
        const double tFast = seconds([&] {
            P = pc::host::GetPowerPattern(power, b.n, static_cast<int>(b.colInd.size()), b.rowPtr.data(),
                                          b.colInd.data());
        });
        const bool same = *P.rowPtr == refPtr && *P.colInd == refCol;
        std::printf("  power %d: %.4f s vs %.4f s (%.1fx), identical: %s\n", power, tFast, tEnum,
                    tEnum / tFast, same ? "yes" : "NO");
        if (!same) return 1;
    }
    return 0;
}
