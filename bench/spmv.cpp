// Host CSR product bandwidth against a STREAM-style triad measured in the same
// run, at 1 and 2 threads, on the 2D 5-point Poisson matrix of 1000 x 1000
// unknowns. Usage: bench_spmv [grid side] [repetitions]
#include "BenchUtil.h"
#include "data/CodeTypes.h"
#include "data/MklBlas.h"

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
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<double> values;
};

// 5-point Laplacian on a side x side grid, rows sorted by column.
Csr poisson2d(int side) {
    Csr a;
    a.n = side * side;
    a.rowPtr.reserve(a.n + 1);
    a.colInd.reserve(5 * static_cast<std::size_t>(a.n));
    a.values.reserve(5 * static_cast<std::size_t>(a.n));
    a.rowPtr.push_back(0);
    for (int i = 0; i < side; ++i) {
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
    }
    return a;
}

// Touches the array from the threads that will use it, so that its pages are
// spread the way the kernels read them.
void parallelFill(std::vector<double>& v, double value) {
    const long long n = static_cast<long long>(v.size());
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i)
        v[i] = value + 1e-9 * static_cast<double>(i % 7);
}

} // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 25;
    if (side < 2 || reps < 1) {
        std::fprintf(stderr, "usage: bench_spmv [grid side >= 2] [repetitions >= 1]\n");
        return 1;
    }
    const Csr a = poisson2d(side);
    const long long nnz = a.rowPtr[a.n];
    const Iterative::MklDescriptor descr(Iterative::IndexType::ZeroBased);

    // Bytes a product must move at least: values and column indices, the row
    // pointer, x read once and y written once.
    const double spmvBytes = 12.0 * static_cast<double>(nnz) + 4.0 * (a.n + 1) + 8.0 * a.n + 8.0 * a.n;
    // Triad arrays several times the size of the last-level cache.
    const std::size_t triadLen = std::size_t(1) << 24;
    const double triadBytes = 3.0 * 8.0 * static_cast<double>(triadLen);

    std::vector<double> x(a.n), y(a.n);
    std::vector<double> ta(triadLen), tb(triadLen), tc(triadLen);
    parallelFill(x, 1.0);
    parallelFill(y, 0.0);
    parallelFill(ta, 0.0);
    parallelFill(tb, 1.0);
    parallelFill(tc, 2.0);

    std::printf("2D Poisson %d x %d: n = %d, nnz = %lld, %.1f MB per product; triad %.0f MB; median of %d\n",
                side, side, a.n, nnz, spmvBytes / 1e6, triadBytes / 1e6, reps);
    std::printf("%-8s %12s %12s %9s %12s %9s\n", "threads", "triad GB/s", "CSRMV N", "% triad", "CSRMV T",
                "% triad");
    for (int threads : {1, 2}) {
        omp_set_num_threads(threads);
        const double scalar = 3.0;
        auto triad = [&] {
            const long long len = static_cast<long long>(triadLen);
            double* pa = ta.data();
            const double* pb = tb.data();
            const double* pc = tc.data();
#pragma omp parallel for schedule(static)
            for (long long i = 0; i < len; ++i)
                pa[i] = pb[i] + scalar * pc[i];
        };
        auto productN = [&] {
            Iterative::HostBlas::CSRMV('N', a.n, a.n, 1.0, descr.code, a.values.data(), a.rowPtr.data(),
                                       a.colInd.data(), x.data(), 0.0, y.data());
        };
        auto productT = [&] {
            Iterative::HostBlas::CSRMV('T', a.n, a.n, 1.0, descr.code, a.values.data(), a.rowPtr.data(),
                                       a.colInd.data(), x.data(), 0.0, y.data());
        };
        triad();
        productN();
        productT();
        // Interleaved, so that a noisy neighbour hits all three alike.
        std::vector<double> tTriad, tN, tT;
        for (int r = 0; r < reps; ++r) {
            tTriad.push_back(seconds(triad));
            tN.push_back(seconds(productN));
            tT.push_back(seconds(productT));
        }
        const double gbTriad = triadBytes / median(tTriad) / 1e9;
        const double gbN = spmvBytes / median(tN) / 1e9;
        const double gbT = spmvBytes / median(tT) / 1e9;
        std::printf("%-8d %12.2f %12.2f %8.0f%% %12.2f %8.0f%%\n", threads, gbTriad, gbN,
                    100.0 * gbN / gbTriad, gbT, 100.0 * gbT / gbTriad);
    }
    return 0;
}
