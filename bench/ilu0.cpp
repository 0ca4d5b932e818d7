// ILU(0) on the host: factorisation time and time per application (the forward
// and backward triangular solves) on the 2D 5-point Poisson matrix, a 2D
// upwind convection-diffusion matrix (both generated, side x side unknowns) and,
// optionally, a Matrix Market file. Each application is timed three ways, side
// by side: the level-scheduled solve at 2 threads, the same kernel at 1 thread
// (natural order), and the general CSR triangular solve of the matrix classes.
// An embarrassingly parallel loop timed at 1 and 2 threads in the same run tells
// how much of a second core the machine had to give.
// Usage: bench_ilu0 [grid side (default 1000)] [repetitions (default 15)] [file.mtx ...]
#include "preconditioners/Ilu0.h"
#include "BenchUtil.h"
#include "api/Context.h"
#include "data/CodeTypes.h"
#include "data/HostCsrMatrix.h"
#include "data/HostIlu0Factor.h"
#include "data/MklBlas.h"
#include "mmio.h"
#include "pc/level_schedule.h"
#include "platform/HostPlatform.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Iterative::IndexType;

using bench::median;
using bench::seconds;

struct Csr {
    std::string name;
    int n = 0;
    std::vector<int> rowPtr{0};
    std::vector<int> colInd;
    std::vector<double> values;
    void add(int c, double v) {
        colInd.push_back(c);
        values.push_back(v);
    }
    void endRow() { rowPtr.push_back(static_cast<int>(colInd.size())); }
};

// -Laplace(u) + (b . grad)u on a side x side grid, first-order upwind for the
// convection term (b = (beta, beta / 2)); beta = 0 is the 5-point Poisson matrix.
Csr grid2d(int side, double beta, const char* name) {
    Csr a;
    a.name = name;
    a.n = side * side;
    const double bx = beta, by = beta / 2;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const int r = i * side + j;
            if (i > 0) a.add(r - side, -1.0 - by);
            if (j > 0) a.add(r - 1, -1.0 - bx);
            a.add(r, 4.0 + bx + by);
            if (j < side - 1) a.add(r + 1, -1.0);
            if (i < side - 1) a.add(r + side, -1.0);
            a.endRow();
        }
    return a;
}

Csr readFile(const std::string& path) {
    int n = 0, nnz = 0;
    std::vector<int> rows, cols;
    std::vector<double> vals;
    mmio::readMmio(path, &n, &nnz, rows, cols, vals);
    std::vector<std::vector<std::pair<int, double>>> byRow(static_cast<std::size_t>(n));
    for (int k = 0; k < nnz; ++k)
        byRow[rows[k] - 1].emplace_back(cols[k] - 1, vals[k]);
    Csr a;
    a.name = path.substr(path.find_last_of('/') + 1);
    a.n = n;
    for (auto& row : byRow) {
        std::sort(row.begin(), row.end());
        for (auto& [c, v] : row)
            a.add(c, v);
        a.endRow();
    }
    return a;
}

void run(const Csr& a, int reps) {
    Iterative::HostCsrMatrixRef<double> A(
        a.n, a.n, static_cast<int>(a.colInd.size()), const_cast<double*>(a.values.data()),
        const_cast<int*>(a.rowPtr.data()), const_cast<int*>(a.colInd.data()), IndexType::ZeroBased);
    std::vector<double> factorTimes, analysisTimes;
    std::shared_ptr<Iterative::Matrix<double>> F;
    Iterative::Context context;
    const Iterative::HostPlatform platform(context, nullptr);
    for (int r = 0; r < 3; ++r) {
        factorTimes.push_back(
            seconds([&] { F = Iterative::Ilu0::setUp(platform, A, vexaSparseIlu0Options{0}); }));
        auto& factor = static_cast<Iterative::HostIlu0Factor<double>&>(*F);
        analysisTimes.push_back(seconds([&] { factor.analyse(); }));
    }
    const auto& f = static_cast<const Iterative::HostIlu0Factor<double>&>(*F);
    const int n = a.n;
    pc::host::LevelScheduleOptions two;
    two.threads = 2;
    pc::host::LevelScheduleOptions one;
    one.threads = 1;
    // Forced: the level schedule at 2 threads even where it would not be chosen.
    pc::host::LevelScheduleOptions forced = two;
    forced.minGain = -1e9;
    forced.adaptive = false;
    const pc::host::LevelSchedule s2 = pc::host::level_schedule(n, 0, f.rowPtr(), f.colInd(), two);
    const pc::host::LevelSchedule s1 = pc::host::level_schedule(n, 0, f.rowPtr(), f.colInd(), one);
    const pc::host::LevelSchedule sf = pc::host::level_schedule(n, 0, f.rowPtr(), f.colInd(), forced);

    std::vector<double> x(n), t(n), y2(n), y1(n), yg(n), yf(n);
    for (int i = 0; i < n; ++i)
        x[i] = 1.0 + (i % 7) / 7.0;
    const pc::host::LevelValues<double> v2 = pc::host::level_values(s2, f.val());
    const pc::host::LevelValues<double> v1 = pc::host::level_values(s1, f.val());
    const pc::host::LevelValues<double> vf = pc::host::level_values(sf, f.val());
    auto scheduled = [&](const pc::host::LevelSchedule& s, const pc::host::LevelValues<double>& v,
                         std::vector<double>& y) {
        pc::host::level_trsv(s, v, true, true, f.val(), f.rowPtr(), f.colInd(), x.data(), t.data());
        pc::host::level_trsv(s, v, false, false, f.val(), f.rowPtr(), f.colInd(), t.data(), y.data());
    };
    auto general = [&](std::vector<double>& y) {
        const char lower[] = {'T', 'L', 'U', 'C', 0, 0};
        const char upper[] = {'T', 'U', 'N', 'C', 0, 0};
        Iterative::HostBlas::CSRSV('N', n, 1.0, lower, f.val(), f.rowPtr(), f.colInd(), x.data(), t.data());
        Iterative::HostBlas::CSRSV('N', n, 1.0, upper, f.val(), f.rowPtr(), f.colInd(), t.data(), y.data());
    };
    // The four ways in a rotating order, so that none always runs right after
    // another's threads.
    std::vector<double> t2, t1, tg, tf;
    const std::function<void()> ways[] = {
        [&] { t2.push_back(seconds([&] { scheduled(s2, v2, y2); })); },
        [&] { t1.push_back(seconds([&] { scheduled(s1, v1, y1); })); },
        [&] { tg.push_back(seconds([&] { general(yg); })); },
        [&] { tf.push_back(seconds([&] { scheduled(sf, vf, yf); })); },
    };
    for (int r = 0; r < reps; ++r)
        for (int k = 0; k < 4; ++k)
            ways[(r + k) % 4]();
    double diff = 0;
    for (int i = 0; i < n; ++i)
        diff = std::max({diff, std::abs(y2[i] - yg[i]), std::abs(y1[i] - yg[i]), std::abs(yf[i] - yg[i])});

    auto segments = [](const pc::host::LevelSchedule& s) {
        return s.lower.stepLevel.size() + s.upper.stepLevel.size();
    };
    std::printf("%s: n = %d, nnz = %zu\n", a.name.c_str(), n, a.colInd.size());
    std::printf("  factorisation (with analysis) %.1f ms, of which analysis %.1f ms\n",
                1e3 * median(factorTimes), 1e3 * median(analysisTimes));
    std::printf("  schedule at 2 threads: %d thread(s), %zu steps (forced: %zu)\n", s2.threads, segments(s2),
                segments(sf));
    const double g = median(tg);
    std::printf("  application: chosen (adaptive) %.3f ms (%.2fx) | 1 thread %.3f ms (%.2fx)"
                " | forced 2 threads %.3f ms (%.2fx) | general CSR solve %.3f ms (1.00x);"
                " max |difference| %.1e\n",
                1e3 * median(t2), g / median(t2), 1e3 * median(t1), g / median(t1), 1e3 * median(tf),
                g / median(tf), 1e3 * g, diff);
}

// Speed-up of an independent loop at 2 threads: near 2 on an idle machine.
double availableParallelism() {
    std::vector<double> one, two;
    for (int r = 0; r < 5; ++r)
        for (const int threads : {1, 2}) {
            double sum = 0;
            const double t = seconds([&] {
#pragma omp parallel for num_threads(threads) reduction(+ : sum) schedule(static)
                for (long i = 0; i < 40000000; ++i)
                    sum += static_cast<double>(i % 7) * 1e-9;
            });
            (threads == 1 ? one : two).push_back(t + (sum < 0 ? 1 : 0));
        }
    return median(one) / median(two);
}

} // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 15;
    if (side < 2 || reps < 1) {
        std::fprintf(stderr, "usage: bench_ilu0 [grid side >= 2] [repetitions >= 1] [file.mtx ...]\n");
        return 1;
    }
    std::printf("independent loop speed-up at 2 threads: %.2f\n", availableParallelism());
    run(grid2d(side, 0.0, "poisson2d"), reps);
    run(grid2d(side, 1.0, "convection-diffusion2d"), reps);
    for (int k = 3; k < argc; ++k)
        run(readFile(argv[k]), reps);
    return 0;
}
