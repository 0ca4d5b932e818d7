// The one place that knows whether the library was built with MPI.
#include "platform/MpiSelect.h"

#include "api/Exceptions.h"
#include "api/PlanManager.h"

#if VEXASPARSE_WITH_MPI
#include "platform/mpi/MpiPlatform.h"
#endif

namespace Iterative {

#if VEXASPARSE_WITH_MPI

int worldCommunicatorHandle() {
    int initialized = 0, finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    if (initialized && !finalized) return static_cast<int>(MPI_Comm_c2f(MPI_COMM_WORLD));
#ifdef OPEN_MPI
    // Open MPI refuses handle conversions outside MPI's lifetime; its MPI_COMM_WORLD
    // is always the first entry of its handle table.
    return 0;
#else
    return static_cast<int>(MPI_Comm_c2f(MPI_COMM_WORLD));
#endif
}

void selectMpiPlatform(const Context& context, vexaSparsePlan plan, const vexaSparseMpiOptions* options) {
    setPlatform<MpiPlatform>(context, plan, options);
}

void requireMpi() {}

#else

int worldCommunicatorHandle() {
    return 0;
}

void selectMpiPlatform(const Context& context, vexaSparsePlan plan, const vexaSparseMpiOptions* options) {
    getPlan(context, plan);
    if (options && options->threadsPerRank < 0) ArgumentException::raise("platformOpts.threadsPerRank >= 0");
    requireMpi();
}

void requireMpi() {
    NotImplementedException::raise("the library was built without MPI");
}

#endif

} // namespace Iterative
