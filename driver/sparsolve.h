// The sparsolve program as a function, so that it can also run inside another
// process: argc and argv as main receives them, the report written to out and the
// error texts to err, and the program's exit status returned.
#pragma once

#include <cstdio>

// When catchInterrupt is set, SIGINT after the input has been read interrupts the
// solve (the report and the outputs are still written, and the status is 130); a
// further SIGINT within a second of the first is part of the same request, a later
// one is handled by the earlier handler. The handler is installed from the end of
// reading until the outputs are written, and the earlier one restored after it.
int sparsolve(int argc, char** argv, std::FILE* out, std::FILE* err, bool catchInterrupt = false);

// The host thread count the arguments ask for (threads=N), 0 when none. The library
// runs its work on a thread of its own, whose OpenMP thread count is fixed when the
// process starts: the program sets OMP_NUM_THREADS and starts itself again.
int sparsolveRequestedThreads(int argc, char** argv);

// True when the arguments choose the MPI platform (the last platform= wins): main then
// starts MPI, and only rank 0 prints.
bool sparsolveWantsMpi(int argc, char** argv);
