// The MPI entry points of the exported interface. In a build without MPI they check
// their arguments, then report that the library was built without MPI.
#pragma once

#include "vexasparse.h"

namespace Iterative {

class Context;

// MPI_COMM_WORLD's Fortran handle; 0 without MPI.
int worldCommunicatorHandle();
void selectMpiPlatform(const Context& context, vexaSparsePlan plan, const vexaSparseMpiOptions* options);
// Raises the not-implemented error in a build without MPI.
void requireMpi();

} // namespace Iterative
