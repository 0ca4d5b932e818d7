#include "sparsolve.h"
#include "sparsolve_ranks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// OpenMP reads its thread count from the environment when the process starts, and
// the library's worker thread keeps that count whatever the main thread sets: a
// threads=N argument is honoured by running the program again with the variable
// set. If that cannot be done the run goes on, and the report shows the count used.
void relaunchWithThreads(int threads, char** argv) {
    const std::string count = std::to_string(threads);
    const char* current = std::getenv("OMP_NUM_THREADS");
    if (current && count == current) return;
    setenv("OMP_NUM_THREADS", count.c_str(), 1);
    setenv("OPENBLAS_NUM_THREADS", count.c_str(), 1);
    execv("/proc/self/exe", argv);
}

} // namespace

int main(int argc, char** argv) {
    if (const int threads = sparsolveRequestedThreads(argc, argv); threads > 0)
        relaunchWithThreads(threads, argv);
    const bool mpi = sparsolveWantsMpi(argc, argv);
    ranks::start(&argc, &argv, mpi);
    // On several processes rank 0 alone prints: the others reach the same outcome.
    std::FILE* quiet = ranks::rank() == 0 ? nullptr : std::fopen("/dev/null", "w");
    const int status = sparsolve(argc, argv, quiet ? quiet : stdout, quiet ? quiet : stderr, true);
    if (quiet) std::fclose(quiet);
    ranks::stop();
    return status;
}
