// The sparsolve program as a function, so that it can also run inside another
// process: argc and argv as main receives them, every byte of output written to
// out, and the program's exit status returned.
#pragma once

#include <cstdio>

int sparsolve(int argc, char** argv, std::FILE* out);
