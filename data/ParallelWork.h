// When a host kernel opens an OpenMP team. A team start and its closing barrier
// cost microseconds on an idle machine, but up to a scheduler time slice when
// another process keeps a core busy and a team thread has to wait for it; serial
// code never waits. So a team runs only where each thread gets enough work that
// such a wait is small beside it: below that the kernels run on the calling thread.
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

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

// Above the thresholds a team still loses where other processes keep the cores
// busy: each team start and closing barrier can wait for a thread the system has
// paused. So each kind of kernel times both ways per unit of work: its first calls
// alternate, then the faster way is taken, and every 32nd call (fewer, the more the
// other way loses) tries the other again, to follow a changing load. Calls on
// several threads at once only blur the averages.
class TeamTimer {
public:
    // Whether this call runs with a team.
    bool useTeam() {
        const unsigned call = calls_.fetch_add(1, std::memory_order_relaxed);
        if (call < 4) return call % 2 == 0;
        const double serial = serial_.load(std::memory_order_relaxed);
        const double team = team_.load(std::memory_order_relaxed);
        const double ratio = std::max(serial, team) / std::max(std::min(serial, team), 1e-300);
        const unsigned period = 32u * static_cast<unsigned>(std::min(32.0, std::ceil(ratio)));
        return (team <= serial) != (call % period == 0);
    }
    // Runs run(team) and records its time per unit of work.
    template <typename Run> void timed(bool team, long long work, Run run) {
        const auto started = std::chrono::steady_clock::now();
        run(team);
        const double perUnit =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() /
            static_cast<double>(std::max(work, 1LL));
        std::atomic<double>& slot = team ? team_ : serial_;
        const double old = slot.load(std::memory_order_relaxed);
        slot.store(old == 0 ? perUnit : 0.75 * old + 0.25 * perUnit, std::memory_order_relaxed);
    }

private:
    std::atomic<double> serial_{0};
    std::atomic<double> team_{0};
    std::atomic<unsigned> calls_{0};
};

} // namespace Iterative::kernels
