// One distributed solve of a Matrix Market system through the MPI platform, timed as
// bench_cg times the host platform, so that the two and PETSc's MPI solve sit in one
// table. Run it under mpirun; rank 0 prints.
//
// usage: mpirun -np P bench_mpi_cg MATRIX [SOLVER [PRECOND [MAXIT [RTOL [REPS]]]]]
//   SOLVER : cg (default) or any other solver of the catalogue (gmres restarts every 20
//            steps; MAXIT and the iterations reported are then inner steps)
//   PRECOND: jacobi (default) | none | bjacobi | ilu0 | ... (on each rank's diagonal block)
//   MAXIT 200, RTOL 1e-30 (a fixed iteration count), REPS 3 (each with a fresh plan)
// Every rank reads the file (not timed) and keeps rows n*r/P .. n*(r+1)/P - 1. b = ones,
// x0 = 0, absolute tolerance 1e-300, no divergence limit, no stagnation test.
//
// Prints one CSV line in the peers' format:
//   peer,matrix,n,nnz,solver,precond,threads,maxit,rtol,iters,relres_true,
//   relres_peer,setup_s,solve_s,s_per_iter,reps,status,note
// threads = OpenMP threads per rank; the note gives the number of ranks.
#include "bench/BenchUtil.h"
#include "bench/Components.h"
#include "mmio.h"
#include "vexasparse.h"

#include <mpi.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench_mpi_cg: %s\n", message.c_str());
    MPI_Abort(MPI_COMM_WORLD, 2);
    std::exit(2);
}

void check(vexaSparseHandle h, vexaSparseStatus status, const char* what) {
    if (status == vexaSparseNoError) return;
    char buf[512];
    vexaSparseGetLastStatusString(h, buf, sizeof buf);
    fail(std::string(what) + ": " + buf);
}

std::string matrixName(const std::string& path) {
    std::string base = path.substr(path.find_last_of('/') + 1);
    return base.substr(0, base.find_last_of('.'));
}

} // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (argc < 2 || argc > 7) fail("usage: bench_mpi_cg MATRIX [SOLVER [PRECOND [MAXIT [RTOL [REPS]]]]]");
    const std::string path = argv[1];
    const std::string solver = argc > 2 ? argv[2] : "cg";
    const std::string pc = argc > 3 ? argv[3] : "jacobi";
    const int maxit = argc > 4 ? std::atoi(argv[4]) : 200;
    const double rtol = argc > 5 ? std::atof(argv[5]) : 1e-30;
    const int reps = argc > 6 ? std::max(1, std::atoi(argv[6])) : 3;

    // The whole matrix in zero-based CSR, then this rank's rows.
    int n = 0, nnz = 0;
    std::vector<int> rows, columns;
    std::vector<double> values;
    try {
        mmio::readMmio<double>(path, &n, &nnz, rows, columns, values);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    std::vector<int> rowPtr(static_cast<std::size_t>(n) + 1), colInd(static_cast<std::size_t>(nnz));
    std::vector<double> a(static_cast<std::size_t>(nnz));
    if (vexaSparseHostDcoo2csr(n, nnz, columns.data(), rows.data(), values.data(), colInd.data(),
                               rowPtr.data(), a.data(), 1, 0) != vexaSparseNoError)
        fail("COO to CSR conversion failed");
    const int first = static_cast<int>(static_cast<long long>(n) * rank / size);
    const int last = static_cast<int>(static_cast<long long>(n) * (rank + 1) / size);
    const int localRows = last - first, base = rowPtr[first], localNnz = rowPtr[last] - base;
    std::vector<int> localPtr(static_cast<std::size_t>(localRows) + 1);
    for (int i = 0; i <= localRows; ++i)
        localPtr[i] = rowPtr[first + i] - base;
    const std::vector<int> localCol(colInd.begin() + base, colInd.begin() + base + localNnz);
    const std::vector<double> localVal(a.begin() + base, a.begin() + base + localNnz);
    std::vector<double> b(static_cast<std::size_t>(localRows), 1.0), x(static_cast<std::size_t>(localRows));

    vexaSparseHandle h = nullptr;
    if (vexaSparseCreate(&h) != vexaSparseNoError) fail("no handle");
    std::vector<double> setup, solve;
    vexaSparseResult result{};
    for (int r = 0; r < reps; ++r) {
        vexaSparsePlan plan = nullptr;
        check(h, vexaSparseCreatePlan(h, &plan), "plan");
        vexaSparseMpiOptions o;
        vexaSparseMpiOptionsInit(h, &o);
        check(h, vexaSparseSetMpiPlatform(h, plan, &o), "platform");
        std::string step;
        check(h, bench::setComponents(h, plan, solver, pc, step), step.c_str());
        check(h,
              vexaSparseSetDdistributedcsrData(h, plan, nullptr, first, localRows, localNnz, localVal.data(),
                                               localPtr.data(), localCol.data(), x.data(), b.data()),
              "data");
        vexaSparseConfig c;
        vexaSparseConfigInit(h, &c);
        c.relativeTolerance = rtol;
        c.absoluteTolerance = 1e-300;
        c.divergenceTolerance = 1e300;
        // GMRES counts restart cycles; the peers count inner steps.
        c.maxIterations = (maxit + bench::stepsPerIteration(solver) - 1) / bench::stepsPerIteration(solver);
        c.useStagnationCheck = 0;
        MPI_Barrier(MPI_COMM_WORLD);
        const vexaSparseStatus s = vexaSparseExecutePlan(h, plan, &c, &result);
        if (s != vexaSparseNoError && s != vexaSparseNonConvergence) check(h, s, "execution");
        // The slowest rank's times are the run's.
        double times[2] = {result.overheadTime + result.preconditionerTime, result.solverTime}, slowest[2];
        MPI_Allreduce(times, slowest, 2, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
        setup.push_back(slowest[0]);
        solve.push_back(slowest[1]);
        vexaSparseDestroyPlan(plan);
    }

    // ||b - A x|| / ||b|| on rank 0, from the gathered x and the whole matrix.
    std::vector<int> counts(static_cast<std::size_t>(size)), starts(static_cast<std::size_t>(size));
    for (int r = 0; r < size; ++r) {
        starts[r] = static_cast<int>(static_cast<long long>(n) * r / size);
        counts[r] = static_cast<int>(static_cast<long long>(n) * (r + 1) / size) - starts[r];
    }
    std::vector<double> whole(rank == 0 ? static_cast<std::size_t>(n) : 0);
    MPI_Gatherv(x.data(), localRows, MPI_DOUBLE, whole.data(), counts.data(), starts.data(), MPI_DOUBLE, 0,
                MPI_COMM_WORLD);
    if (rank == 0) {
        double rr = 0;
        for (int i = 0; i < n; ++i) {
            double ax = 0;
            for (int k = rowPtr[i]; k < rowPtr[i + 1]; ++k)
                ax += a[k] * whole[colInd[k]];
            rr += (1.0 - ax) * (1.0 - ax);
        }
        const double solveS = bench::median(solve);
        // Inner steps for GMRES, as the peers count them.
        const int iters = std::max(1, result.iterations * bench::stepsPerIteration(solver));
        std::printf("vexasparse-mpi,%s,%d,%d,%s,%s,%d,%d,%g,%d,%.6g,%.6g,%.6g,%.6g,%.6g,%d,%s,np=%d\n",
                    matrixName(path).c_str(), n, nnz, solver.c_str(), pc.c_str(), omp_get_max_threads(),
                    maxit, rtol, iters, std::sqrt(rr / n), result.relativeResidual, bench::median(setup),
                    solveS, solveS / iters, reps, result.flag <= 1 ? "converged" : "max_iterations", size);
    }
    vexaSparseDestroy(h);
    MPI_Finalize();
    return 0;
}
