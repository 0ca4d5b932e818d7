// When a host kernel opens an OpenMP team. A team start and its closing barrier
// cost microseconds on an idle machine, but up to a scheduler time slice when
// another process keeps a core busy and a team thread has to wait for it; serial
// code never waits. So a team runs only where each thread gets enough work that
// such a wait is small beside it: below that the kernels run on the calling thread.
#pragma once

#include <omp.h>

#include <algorithm>

namespace Iterative::kernels {

// Pointwise vector work (elements) each thread needs before a team pays: about
// 0.1 ms of streaming at one core's bandwidth.
inline constexpr long long kPointwiseWork = 1 << 16;
// Row-product work (entries + rows) each thread needs before a team pays.
inline constexpr long long kRowProductWork = 1 << 17;
// The transposed product adds a private vector per thread: it needs more.
inline constexpr long long kScatterProductWork = 1 << 18;

// Threads for `work` units when each needs `perThread`: 1 below two threads'
// worth or inside a team already, otherwise as many as the work fills.
inline int threadsFor(long long work, long long perThread) {
    if (work < 2 * perThread || omp_in_parallel()) return 1;
    return static_cast<int>(std::min<long long>(omp_get_max_threads(), work / perThread));
}

} // namespace Iterative::kernels
