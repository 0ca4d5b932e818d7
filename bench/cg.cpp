// One solve of a Matrix Market system through the public interface, timed the way
// the peer libraries' drivers time theirs, so the figures sit in the same tables.
//
// usage: bench_cg MATRIX [SOLVER [PRECOND [MAXIT [RTOL [REPS]]]]]
//   SOLVER : cg (default) | bicg | bicgstab | bicgstabl | gmres | minres
//   PRECOND: jacobi (default) | none | bjacobi | ilu0 | ainv | fainv | amg (its defaults; the note
//            gives the hierarchy's operator complexity and memory)
//   MAXIT  : iteration limit (default 200); for gmres, inner steps (restart 20),
//            rounded up to whole restart cycles
//   RTOL   : relative tolerance (default 1e-30: a fixed iteration count)
//   REPS   : repetitions, each with a fresh plan (default 3); medians are reported
// PLATFORM (environment): host (default), cuda, or cuda-hybrid (the CUDA platform
// with the pre-analysed product form), for GPU against host figures on one machine.
// b = ones, x0 = 0; the matrix is handed over as zero-based CSR. The absolute
// tolerance is 1e-300, the divergence limit and the stagnation test are off, so
// only MAXIT and RTOL end the iteration.
//
// Prints one CSV line (no spaces):
//   peer,matrix,n,nnz,solver,precond,threads,maxit,rtol,iters,relres_true,
//   relres_peer,setup_s,solve_s,s_per_iter,reps,status,note
// relres_true = ||b - A x|| / ||b|| from a serial CSR product of this program;
// relres_peer = the library's relative residual (against ||b||, as x0 = 0);
// setup_s = data preparation + preconditioner generation (overhead + preconditioner
// time of the result record); solve_s = the solver time; s_per_iter = solve_s / iters.
#include "bench/Components.h"
#include "mmio.h"
#include "vexasparse.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Csr {
    int n = 0;
    int nnz = 0;
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<double> values;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench_cg: %s\n", message.c_str());
    std::exit(2);
}

std::string lastStatus(vexaSparseHandle handle) {
    char buf[512];
    vexaSparseGetLastStatusString(handle, buf, sizeof buf);
    return buf;
}

void check(vexaSparseHandle handle, vexaSparseStatus status, const char* what) {
    if (status != vexaSparseNoError) fail(std::string(what) + ": " + lastStatus(handle));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

std::string matrixName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

Csr readCsr(const std::string& path) {
    DataType::Enum type = DataType::Unset;
    std::vector<int> rows;
    std::vector<int> columns;
    std::vector<double> values;
    Csr a;
    try {
        mmio::peekMmio(path, type);
        if (type != DataType::RealValued) fail(path + ": only real matrices are benchmarked");
        mmio::readMmio<double>(path, &a.n, &a.nnz, rows, columns, values);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    a.rowPtr.resize(static_cast<std::size_t>(a.n) + 1);
    a.colInd.resize(static_cast<std::size_t>(a.nnz));
    a.values.resize(static_cast<std::size_t>(a.nnz));
    if (vexaSparseHostDcoo2csr(a.n, a.nnz, columns.data(), rows.data(), values.data(), a.colInd.data(),
                               a.rowPtr.data(), a.values.data(), 1, 0) != vexaSparseNoError)
        fail(path + ": COO to CSR conversion failed");
    return a;
}

// ||b - A x|| / ||b||, serial and independent of the library's kernels.
double trueRelativeResidual(const Csr& a, const std::vector<double>& x, const std::vector<double>& b) {
    double rr = 0.0;
    double bb = 0.0;
    for (int i = 0; i < a.n; ++i) {
        double ax = 0.0;
        for (int k = a.rowPtr[i]; k < a.rowPtr[i + 1]; ++k)
            ax += a.values[k] * x[a.colInd[k]];
        const double d = b[i] - ax;
        rr += d * d;
        bb += b[i] * b[i];
    }
    return bb > 0.0 ? std::sqrt(rr / bb) : std::sqrt(rr);
}

const char* flagText(vexaSparseFlag flag) {
    switch (flag) {
    case vexaSparseRelativeConvergence:
        return "converged_rtol";
    case vexaSparseAbsoluteConvergence:
        return "converged_atol";
    case vexaSparseDivergence:
        return "diverged";
    case vexaSparseMaxIterationsReached:
        return "max_iterations";
    case vexaSparseMaxRuntimeExceeded:
        return "max_runtime";
    case vexaSparseStagnation:
        return "stagnation";
    case vexaSparseBreakdown:
        return "breakdown";
    case vexaSparseUserInterrupted:
        return "interrupted";
    case vexaSparseNoSolverSelected:
        return "no_solver";
    case vexaSparseUnknownIterationError:
        break;
    }
    return "unknown";
}

// " levels=L opc=X mem=Y MB" from a multigrid report, empty for other preconditioners.
std::string summary(const std::string& report) {
    if (report.empty()) return "";
    int levels = 0;
    for (std::size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
        if (at + 6 < report.size() && report[at + 1] == ' ') ++levels;
    const auto after = [&](const char* key) {
        const std::size_t at = report.find(key);
        return at == std::string::npos ? std::string("?")
                                       : report.substr(at + std::strlen(key),
                                                       report.find_first_of(", \n", at + std::strlen(key)) -
                                                           at - std::strlen(key));
    };
    return " levels=" + std::to_string(levels) + " opc=" + after("operator complexity ") +
           " mem=" + after("memory ") + "MB";
}

void setPlatform(vexaSparseHandle h, vexaSparsePlan plan, const std::string& platform) {
    if (platform == "host") {
        check(h, vexaSparseSetHostPlatform(h, plan, nullptr), "platform");
        return;
    }
    if (platform != "cuda" && platform != "cuda-hybrid") fail("PLATFORM must be host, cuda or cuda-hybrid");
    vexaSparseCudaOptions o;
    check(h, vexaSparseCudaOptionsInit(h, &o), "cuda options");
    o.useHybridFormat = platform == "cuda-hybrid" ? 1 : 0;
    check(h, vexaSparseSetCudaPlatform(h, plan, &o), "platform");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 7) {
        std::fprintf(stderr, "usage: %s MATRIX [SOLVER [PRECOND [MAXIT [RTOL [REPS]]]]]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string solver = argc > 2 ? argv[2] : "cg";
    const std::string precond = argc > 3 ? argv[3] : "jacobi";
    const int maxit = argc > 4 ? std::atoi(argv[4]) : 200;
    const double rtol = argc > 5 ? std::atof(argv[5]) : 1e-30;
    const int reps = argc > 6 ? std::max(1, std::atoi(argv[6])) : 3;
    if (maxit < 0) fail("MAXIT must not be negative");
    // PLATFORM: host (default), cuda, or cuda-hybrid (the pre-analysed product form).
    const char* platformVar = std::getenv("PLATFORM");
    const std::string platform = platformVar ? platformVar : "host";

    const Csr a = readCsr(path);
    const std::vector<double> b(static_cast<std::size_t>(a.n), 1.0);
    std::vector<double> x(static_cast<std::size_t>(a.n));

    vexaSparseHandle h = nullptr;
    if (vexaSparseCreate(&h) != vexaSparseNoError) fail("cannot create a library handle");
    int version = 0;
    check(h, vexaSparseGetVersion(h, &version), "version");

    // GMRES counts restart cycles; the peers count inner steps.
    const int stepsPerIteration = bench::stepsPerIteration(solver);
    vexaSparseConfig config;
    check(h, vexaSparseConfigInit(h, &config), "configuration");
    config.relativeTolerance = rtol;
    config.absoluteTolerance = 1e-300;
    config.divergenceTolerance = 1e300;
    config.maxIterations = (maxit + stepsPerIteration - 1) / stepsPerIteration;
    config.useStagnationCheck = 0;

    vexaSparseCsrOptions csrOpts;
    check(h, vexaSparseCsrOptionsInit(h, &csrOpts), "csr options");
    csrOpts.indexing = 0;

    std::string hierarchy;
    std::vector<double> setupTimes;
    std::vector<double> solveTimes;
    vexaSparseResult result{};
    for (int r = 0; r < reps; ++r) {
        std::fill(x.begin(), x.end(), 0.0);
        vexaSparsePlan plan = nullptr;
        check(h, vexaSparseCreatePlan(h, &plan), "plan");
        setPlatform(h, plan, platform);
        check(h,
              vexaSparseSetDcsrData(h, plan, &csrOpts, a.n, a.nnz, a.values.data(), a.rowPtr.data(),
                                    a.colInd.data(), x.data(), b.data()),
              "data");
        std::string step;
        check(h, bench::setComponents(h, plan, solver, precond, step), step.c_str());
        const vexaSparseStatus s = vexaSparseExecutePlan(h, plan, &config, &result);
        if (s != vexaSparseNoError && s != vexaSparseNonConvergence) check(h, s, "execution");
        char report[4096] = {};
        check(h, vexaSparseGetPreconditionerReportString(h, plan, report, sizeof report), "report");
        hierarchy = summary(report);
        vexaSparseDestroyPlan(plan);
        setupTimes.push_back(result.overheadTime + result.preconditionerTime);
        solveTimes.push_back(result.solverTime);
    }

    const long iters = static_cast<long>(result.iterations) * stepsPerIteration;
    const double solve = median(solveTimes);
    const double perIteration = iters > 0 ? solve / static_cast<double>(iters) : NAN;
    char note[320];
    std::snprintf(note, sizeof note, "VexaSparse %d host csr%s%s", version,
                  solver == "gmres" ? " iters=inner steps (restart cycles x 20)" : "", hierarchy.c_str());
    std::printf("vexasparse,%s,%d,%d,%s,%s,%d,%d,%.3g,%ld,%.6e,%.6e,%.6e,%.6e,%.6e,%d,%s,%s\n",
                matrixName(path).c_str(), a.n, a.nnz, solver.c_str(), precond.c_str(), omp_get_max_threads(),
                maxit, rtol, iters, trueRelativeResidual(a, x, b), result.relativeResidual,
                median(setupTimes), solve, perIteration, reps, flagText(result.flag), note);
    vexaSparseDestroy(h);
    return 0;
}
