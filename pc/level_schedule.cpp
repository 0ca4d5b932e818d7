/*
 * Parallel triangular solves with a CSR factor that stores L and U around one shared diagonal.
 * level_schedule reads only the pattern: it locates each diagonal by binary search, so columns
 * must ascend, and copies both strict triangles in solve order. With more than one thread it also
 * builds, per triangle, level sets split into contiguous per-thread row ranges, and keeps them
 * only if a simulated run beats the serial cost. level_values then copies a factor's values into
 * the same layouts, with inverted diagonals, and level_trsv runs each solve in natural order or by
 * the schedule, optionally timing both ways to choose between them.
 */
#include "pc/level_schedule.h"

#include "data/Complex.h"

#include <omp.h>

#include "data/ScalarTypes.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <thread>

namespace pc::host {

namespace {

using Iterative::HostArray;

// The entries of row i that its solve reads: left of the diagonal for the lower
// triangle, right of it for the upper one.
inline void triangleRange(bool lower, int i, int base, const int* diag, const int* rowPtr, int& begin,
                          int& end) {
    // Zero-based positions into values and colInd: row start up to the diagonal for L, just past
    // the diagonal to row end for U.
    begin = lower ? rowPtr[i] - base : diag[i] + 1;
    end = lower ? diag[i] : rowPtr[i + 1] - base;
}

// Copies a row's strict-triangle entries [first, last) in the order every solve
// sums them: ascending in L, descending in U (the entry nearest the diagonal last).
template <typename In, typename Out> void copyInSumOrder(bool lower, In first, In last, Out out) {
    // Every solve path sums in this order, so the scheduled and natural solves do their
    // floating-point arithmetic alike.
    if (lower)
        std::copy(first, last, out);
    else
        std::reverse_copy(first, last, out);
}

// Costs count one per row plus one per stored entry.
struct Analysis {
    double serial = 0;   // cost of the natural-order solve
    double makespan = 0; // simulated cost of the scheduled one
};

// Levels of one triangle, the threads' shares, what each step waits for, and the
// triangle's pattern in execution order.
Analysis buildLevels(TriangleLevels& t, bool lower, const LevelSchedule& s, const int* rowPtr,
                     const int* colInd, const LevelScheduleOptions& options) {
    const int n = s.n;
    const int base = s.base;
    const int threads = s.threads;
    const int* diag = s.diag.data();
    Analysis a;

    // Rows are visited in solve order, so every row a row reads already has its final level; the
    // row gets one more than the highest of them. Example: an L row reading rows at levels 0 and 2
    // gets level 3, and a row reading nothing gets 0.
    std::vector<int> level(static_cast<std::size_t>(n), 0);
    int levels = 0;
    for (int step = 0; step < n; ++step) {
        const int i = lower ? step : n - 1 - step;
        int begin, end;
        triangleRange(lower, i, base, diag, rowPtr, begin, end);
        int l = 0;
        for (int p = begin; p < end; ++p)
            l = std::max(l, level[colInd[p] - base] + 1);
        level[i] = l;
        levels = std::max(levels, l + 1);
        a.serial += 1 + (end - begin);
    }

    // Contiguous row ranges of near-equal cost.
    std::vector<int> owner(static_cast<std::size_t>(n), 0);
    {
        double done = 0;
        for (int i = 0; i < n; ++i) {
            int begin, end;
            triangleRange(lower, i, base, diag, rowPtr, begin, end);
            // Thread from the cost done before this row: serial 100, 4 threads, done 60 gives
            // thread 2; the min guards against rounding past the last thread.
            owner[i] = std::min(threads - 1, static_cast<int>(done * threads / a.serial));
            done += 1 + (end - begin);
        }
    }

    // Counting sort by (owner, level); rows stay ascending within a level.
    const std::size_t keys = static_cast<std::size_t>(threads) * static_cast<std::size_t>(levels);
    // Bucket counts, then prefix sums, per key owner * levels + level.
    std::vector<int> keyPtr(keys + 1, 0);
    auto key = [&](int i) { return static_cast<std::size_t>(owner[i]) * levels + level[i]; };
    for (int i = 0; i < n; ++i)
        ++keyPtr[key(i) + 1];
    for (std::size_t k = 0; k < keys; ++k)
        keyPtr[k + 1] += keyPtr[k];
    t.order.assign(static_cast<std::size_t>(n), 0);
    {
        // Start of each bucket; filling rows in ascending i keeps each bucket ascending.
        std::vector<int> cursor(keyPtr.begin(), keyPtr.end() - 1);
        for (int i = 0; i < n; ++i)
            t.order[cursor[key(i)]++] = i;
    }

    // threadStep[u] to threadStep[u + 1] are thread u's steps; a step is one non-empty bucket,
    // rows stepPtr[st] to stepPtr[st + 1] of order, all at level stepLevel[st].
    t.threadStep.assign(1, 0);
    t.stepPtr.clear();
    t.stepLevel.clear();
    for (int u = 0; u < threads; ++u) {
        for (int l = 0; l < levels; ++l) {
            const std::size_t k = static_cast<std::size_t>(u) * levels + l;
            // Empty buckets give no step, so a thread has steps only at levels where it owns rows.
            if (keyPtr[k] == keyPtr[k + 1]) continue;
            t.stepPtr.push_back(keyPtr[k]);
            t.stepLevel.push_back(l);
        }
        t.threadStep.push_back(static_cast<int>(t.stepLevel.size()));
    }
    t.stepPtr.push_back(n);
    const int steps = static_cast<int>(t.stepLevel.size());
    // need[st * threads + v] = L means step st may start only once thread v has finished its steps
    // up to level L - 1; 0 means no wait. A thread's own steps run in order and rows of one level
    // never read each other, so the owner is not listed.
    t.need.assign(static_cast<std::size_t>(steps) * threads, 0);
    for (int u = 0; u < threads; ++u)
        for (int st = t.threadStep[u]; st < t.threadStep[u + 1]; ++st) {
            int* need = &t.need[static_cast<std::size_t>(st) * threads];
            for (int q = t.stepPtr[st]; q < t.stepPtr[st + 1]; ++q) {
                int begin, end;
                triangleRange(lower, t.order[q], base, diag, rowPtr, begin, end);
                for (int p = begin; p < end; ++p) {
                    const int j = colInd[p] - base;
                    // Plus one because progress counters hold the finished level plus one.
                    if (owner[j] != u) need[owner[j]] = std::max(need[owner[j]], level[j] + 1);
                }
            }
        }

    // The triangle's pattern in execution order.
    t.rowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int q = 0; q < n; ++q) {
        int begin, end;
        triangleRange(lower, t.order[q], base, diag, rowPtr, begin, end);
        t.rowPtr[q + 1] = t.rowPtr[q] + (end - begin);
    }
    t.colInd.resize(static_cast<std::size_t>(t.rowPtr[n]));
    for (int q = 0; q < n; ++q) {
        int begin, end;
        triangleRange(lower, t.order[q], base, diag, rowPtr, begin, end);
        // Columns keep A's base; scheduledSolve subtracts it.
        copyInSumOrder(lower, colInd + begin, colInd + end, t.colInd.begin() + t.rowPtr[q]);
    }

    // Simulated run: a step starts when its thread is free and the levels it
    // waits for are finished.
    std::vector<double> finished(keys, 0.0);
    // Levels are walked in ascending order and every needed level is lower than the step's own, so
    // each finish time read below has already been set.
    std::vector<double> clock(static_cast<std::size_t>(threads), 0.0);
    std::vector<int> next(t.threadStep.begin(), t.threadStep.end() - 1);
    for (int l = 0; l < levels; ++l)
        for (int u = 0; u < threads; ++u) {
            const int st = next[u];
            if (st >= t.threadStep[u + 1] || t.stepLevel[st] != l) continue;
            double start = clock[u];
            for (int v = 0; v < threads; ++v) {
                const int need = t.need[static_cast<std::size_t>(st) * threads + v];
                if (need > 0)
                    start = std::max(start, finished[static_cast<std::size_t>(v) * levels + need - 1]);
            }
            const int rows = t.stepPtr[st + 1] - t.stepPtr[st];
            const int entries = t.rowPtr[t.stepPtr[st + 1]] - t.rowPtr[t.stepPtr[st]];
            // options.stepCost stands for the per-step waiting and signalling overhead on top of
            // rows and entries.
            clock[u] = start + options.stepCost + rows + entries;
            finished[static_cast<std::size_t>(u) * levels + l] = clock[u];
            ++next[u];
        }
    // The simulated solve ends when its slowest thread does.
    a.makespan = *std::max_element(clock.begin(), clock.end());
    return a;
}

// One row in natural order. With the inverse diagonal (inverse non-null) the
// row multiplies by it, as the scheduled solve does, instead of dividing.
template <typename T, bool Lower, bool Unit>
inline void naturalRow(int i, int base, const int* diag, const T* values, const int* rowPtr,
                       const int* colInd, const T* inverse, const T* x, T* y) {
    const int d = diag[i];
    const int begin = Lower ? rowPtr[i] - base : d + 1;
    const int end = Lower ? d : rowPtr[i + 1] - base;
    T sum = x[i];
    for (int k = 0; k < end - begin; ++k) {
        // U entries are read from the row end back toward the diagonal, the order copyInSumOrder
        // gives.
        const int p = Lower ? begin + k : end - 1 - k;
        sum -= values[p] * y[colInd[p] - base];
    }
    if constexpr (Unit)
        y[i] = sum;
    else if (inverse)
        y[i] = sum * inverse[i];
    else
        y[i] = sum / values[d];
}

// Levels finished by one thread, on a cache line of its own.
struct alignas(64) Progress {
    // Holds stepLevel + 1 of the thread's last finished step; alignment keeps counters of
    // different threads off a shared cache line.
    std::atomic<int> done{0};
};

// Spins briefly, then yields the processor, so that on a busy machine a waiting
// thread does not keep the thread it waits for off the cores.
inline void waitFor(const std::atomic<int>& done, int target) {
    // The acquire pairs with the release store after each step, so the y values that step wrote
    // are visible once the count is seen.
    for (int spins = 0; done.load(std::memory_order_acquire) < target; ++spins)
        if (spins >= 256) std::this_thread::yield();
}

template <typename T, bool Lower, bool Unit, typename Natural>
void scheduledSolve(const LevelSchedule& s, const LevelValues<T>& copies, const T* x, T* y,
                    const Natural& natural) {
    const TriangleLevels& t = Lower ? s.lower : s.upper;
    const T* values = Lower ? copies.lower.data() : copies.upper.data();
    const T* diagonal = Lower ? copies.lowerDiag.data() : copies.upperDiag.data();
    const int base = s.base;
    const int threads = s.threads;
    // Fresh counters start at 0 for every call, so no waits carry over from an earlier solve.
    const std::unique_ptr<Progress[]> progress(new Progress[threads]);
#pragma omp parallel num_threads(threads)
    {
        const int me = omp_get_thread_num();
        // The per-thread steps assume exactly s.threads threads, so with any other team size
        // thread 0 runs the whole natural solve and the rest do nothing.
        if (omp_get_num_threads() != threads) {
            // A smaller team than the schedule was made for.
            if (me == 0) natural();
        } else {
            for (int st = t.threadStep[me]; st < t.threadStep[me + 1]; ++st) {
                const int* need = &t.need[static_cast<std::size_t>(st) * threads];
                for (int v = 0; v < threads; ++v)
                    if (need[v] > 0) waitFor(progress[v].done, need[v]);
                for (int q = t.stepPtr[st]; q < t.stepPtr[st + 1]; ++q) {
                    const int i = t.order[q];
                    T sum = x[i];
                    for (int p = t.rowPtr[q]; p < t.rowPtr[q + 1]; ++p)
                        sum -= values[p] * y[t.colInd[p] - base];
                    if constexpr (Unit)
                        y[i] = sum;
                    else
                        y[i] = sum * diagonal[q];
                }
                // Published only after all the step's rows are written; the release makes those
                // writes visible to waiting threads.
                progress[me].done.store(t.stepLevel[st] + 1, std::memory_order_release);
            }
        }
    }
}

template <typename T, bool Lower, bool Unit>
void solve(const LevelSchedule& s, const LevelValues<T>& copies, const T* values, const int* rowPtr,
           const int* colInd, const T* x, T* y) {
    const int n = s.n;
    // Inverted diagonals are used only when level_values filled one per row.
    const T* inverse = copies.inverseDiagonal.size() == static_cast<std::size_t>(n)
                           ? copies.inverseDiagonal.data()
                           : nullptr;
    const SolveOrderTriangle& ordered = Lower ? s.solveOrderLower : s.solveOrderUpper;
    const HostArray<T>& orderedValues = Lower ? copies.solveOrderLower : copies.solveOrderUpper;
    // The solve-order copies are used only when their sizes match this schedule; a non-unit U also
    // needs its diagonal in solve order.
    const bool inSolveOrder =
        orderedValues.size() == ordered.colInd.size() &&
        ordered.rowPtr.size() == static_cast<std::size_t>(n) + 1 &&
        (Lower || Unit || copies.solveOrderUpperDiag.size() == static_cast<std::size_t>(n));
    auto natural = [&] {
        if (!inSolveOrder) {
            // Fallback straight over the caller's CSR arrays.
            for (int step = 0; step < n; ++step)
                naturalRow<T, Lower, Unit>(Lower ? step : n - 1 - step, s.base, s.diag.data(), values, rowPtr,
                                           colInd, inverse, x, y);
            return;
        }
        const int* order = ordered.rowPtr.data();
        const int* columns = ordered.colInd.data();
        const T* entries = orderedValues.data();
        const T* upperDiag = copies.solveOrderUpperDiag.data();
        // Each row's last entry is the row solved just before, where the row has it:
        // that value is taken from a register rather than reloaded from y just after
        // its store, which keeps the chain from row to row one multiply-add long.
        T previous = T(0);
        for (int q = 0; q < n; ++q) {
            const int i = Lower ? q : n - 1 - q;
            const int begin = order[q];
            const int end = order[q + 1];
            T sum = x[i];
            if (begin < end) {
                for (int p = begin; p < end - 1; ++p)
                    sum -= entries[p] * y[columns[p]];
                const int last = columns[end - 1];
                // Example: L row 7 whose last ascending entry is column 6 reads row 6's result
                // from previous; in U the last entry is the one nearest the diagonal, column i +
                // 1.
                if (last == (Lower ? i - 1 : i + 1))
                    sum -= entries[end - 1] * previous;
                else
                    sum -= entries[end - 1] * y[last];
            }
            if constexpr (Unit)
                previous = sum;
            else if constexpr (Lower)
                previous = inverse ? sum * inverse[i] : sum / values[s.diag[static_cast<std::size_t>(i)]];
            else
                previous = sum * upperDiag[q];
            y[i] = previous;
        }
    };
    const HostArray<T>& copy = Lower ? copies.lower : copies.upper;
    const HostArray<T>& diagonal = Lower ? copies.lowerDiag : copies.upperDiag;
    // Scheduled copies exist only when level_values saw a schedule with more than one thread.
    const bool copied = copy.size() == (Lower ? s.lower : s.upper).colInd.size() &&
                        diagonal.size() == static_cast<std::size_t>(n);
    // Natural order also when called from within a parallel region.
    if (s.threads <= 1 || omp_in_parallel() || !copied) {
        natural();
        return;
    }
    // Timings exist only with options.adaptive; slot 0 is L, slot 1 is U.
    SolveTimes* times = s.times ? s.times.get() + (Lower ? 0 : 1) : nullptr;
    if (!times) {
        scheduledSolve<T, Lower, Unit>(s, copies, x, y, natural);
        return;
    }
    const unsigned call = times->calls.fetch_add(1, std::memory_order_relaxed);
    const double naturalTime = times->natural.load(std::memory_order_relaxed);
    const double scheduledTime = times->scheduled.load(std::memory_order_relaxed);
    // The first four calls alternate, scheduled on even calls, so each way is timed twice before
    // choosing.
    bool scheduled = call % 2 == 0;
    if (call >= 4) {
        // The slower way is tried again every 32nd solve, less often the more it
        // loses, so that retrying costs at most about 1/32 of the solve time.
        const double ratio = std::max(naturalTime, scheduledTime) / std::min(naturalTime, scheduledTime);
        // Example: 1.0 against 2.5 seconds gives ratio 2.5, rounded up to 3, period 96; the ratio
        // is capped at 32, so the period is at most 1024.
        const unsigned period = 32u * static_cast<unsigned>(std::min(32.0, std::ceil(ratio)));
        // The faster way is taken, except on calls divisible by the period, which take the other.
        scheduled = (scheduledTime <= naturalTime) != (call % period == 0);
    }
    const auto started = std::chrono::steady_clock::now();
    if (scheduled)
        scheduledSolve<T, Lower, Unit>(s, copies, x, y, natural);
    else
        natural();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::atomic<double>& slot = scheduled ? times->scheduled : times->natural;
    const double old = slot.load(std::memory_order_relaxed);
    // Exponential average weighting the newest time 0.25; the first measurement is stored as is.
    slot.store(old == 0 ? elapsed : 0.75 * old + 0.25 * elapsed, std::memory_order_relaxed);
}

template <typename T>
void copyTriangle(const LevelSchedule& s, const TriangleLevels& t, bool lower, const T* values,
                  HostArray<T>& out, HostArray<T>& diagonal) {
    out.resize(t.colInd.size());
    diagonal.resize(t.order.size());
    for (int q = 0; q < s.n; ++q) {
        const int i = t.order[q];
        const int d = s.diag[i];
        const int count = t.rowPtr[q + 1] - t.rowPtr[q];
        // The row's L entries end just before its diagonal, so they start count positions earlier;
        // U entries start right after it.
        const int begin = lower ? d - count : d + 1;
        copyInSumOrder(lower, values + begin, values + begin + count, out.begin() + t.rowPtr[q]);
        // Inverted in execution order, as scheduledSolve multiplies by diagonal[q].
        diagonal[q] = T(1) / values[d];
    }
}

} // namespace

LevelSchedule level_schedule(int n, int base, const int* rowPtr, const int* colInd,
                             const LevelScheduleOptions& options) {
    LevelSchedule s;
    s.n = n;
    s.base = base;
    s.diag.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int* first = colInd + (rowPtr[i] - base);
        const int* last = colInd + (rowPtr[i + 1] - base);
        // Binary search on the row's ascending columns, compared in A's base.
        const int* d = std::lower_bound(first, last, i + base);
        if (d == last || *d != i + base)
            throw std::invalid_argument("triangular factor without a diagonal entry");
        // Absolute position in colInd and values.
        s.diag[i] = static_cast<int>(d - colInd);
    }
    // Zero-based solve-order patterns for the natural solve, built for any thread count.
    for (const bool lower : {true, false}) {
        SolveOrderTriangle& t = lower ? s.solveOrderLower : s.solveOrderUpper;
        t.rowPtr.resize(static_cast<std::size_t>(n) + 1);
        t.rowPtr[0] = 0;
        for (int q = 0; q < n; ++q) {
            const int i = lower ? q : n - 1 - q;
            const int begin = lower ? rowPtr[i] - base : s.diag[i] + 1;
            const int end = lower ? s.diag[i] : rowPtr[i + 1] - base;
            for (int k = 0; k < end - begin; ++k)
                t.colInd.push_back(colInd[lower ? begin + k : end - 1 - k] - base);
            t.rowPtr[static_cast<std::size_t>(q) + 1] = static_cast<int>(t.colInd.size());
        }
    }
    s.threads = options.threads > 0 ? options.threads : omp_get_max_threads();
    // With one thread, or no rows, no levels are built and every solve runs in natural order.
    if (s.threads <= 1 || n == 0) {
        s.threads = 1;
        return s;
    }
    const Analysis lower = buildLevels(s.lower, true, s, rowPtr, colInd, options);
    const Analysis upper = buildLevels(s.upper, false, s, rowPtr, colInd, options);
    // Kept only when the simulated makespans beat the serial cost by the fraction minGain: minGain
    // 0.2 and serial 1000 need makespans of at most 800; otherwise threads drops to 1 and the
    // levels are discarded.
    if (lower.makespan + upper.makespan > (1.0 - options.minGain) * (lower.serial + upper.serial)) {
        s.threads = 1;
        s.lower = {};
        s.upper = {};
    } else if (options.adaptive) {
        // One SolveTimes per triangle, shared by copies of the schedule.
        s.times = std::shared_ptr<SolveTimes>(new SolveTimes[2], std::default_delete<SolveTimes[]>());
    }
    return s;
}

template <typename T> LevelValues<T> level_values(const LevelSchedule& s, const T* values) {
    LevelValues<T> v;
    // Indexed by row, for the natural solves.
    v.inverseDiagonal.resize(static_cast<std::size_t>(s.n));
    for (int i = 0; i < s.n; ++i)
        v.inverseDiagonal[static_cast<std::size_t>(i)] = T(1) / values[s.diag[static_cast<std::size_t>(i)]];
    for (const bool lower : {true, false}) {
        const SolveOrderTriangle& t = lower ? s.solveOrderLower : s.solveOrderUpper;
        HostArray<T>& out = lower ? v.solveOrderLower : v.solveOrderUpper;
        out.resize(t.colInd.size());
        for (int q = 0; q < s.n; ++q) {
            const int i = lower ? q : s.n - 1 - q;
            const int d = s.diag[static_cast<std::size_t>(i)];
            const int count =
                t.rowPtr[static_cast<std::size_t>(q) + 1] - t.rowPtr[static_cast<std::size_t>(q)];
            // Same entry ranges as the solve-order patterns built in level_schedule.
            const int begin = lower ? d - count : d + 1;
            copyInSumOrder(lower, values + begin, values + begin + count,
                           out.begin() + t.rowPtr[static_cast<std::size_t>(q)]);
        }
    }
    v.solveOrderUpperDiag.resize(static_cast<std::size_t>(s.n));
    // Solve position q is row n - 1 - q in U.
    for (int q = 0; q < s.n; ++q)
        v.solveOrderUpperDiag[static_cast<std::size_t>(q)] =
            v.inverseDiagonal[static_cast<std::size_t>(s.n - 1 - q)];
    // Scheduled copies only when a schedule was kept; solve checks their sizes before using them.
    if (s.threads <= 1) return v;
    copyTriangle(s, s.lower, true, values, v.lower, v.lowerDiag);
    copyTriangle(s, s.upper, false, values, v.upper, v.upperDiag);
    return v;
}

template <typename T>
void level_trsv(const LevelSchedule& s, const LevelValues<T>& copies, bool lower, bool unit, const T* values,
                const int* rowPtr, const int* colInd, const T* x, T* y) {
    // Four instantiations, so the triangle and unit-diagonal choices are fixed at compile time
    // inside the solves.
    if (lower && unit)
        solve<T, true, true>(s, copies, values, rowPtr, colInd, x, y);
    else if (lower)
        solve<T, true, false>(s, copies, values, rowPtr, colInd, x, y);
    else if (unit)
        solve<T, false, true>(s, copies, values, rowPtr, colInd, x, y);
    else
        solve<T, false, false>(s, copies, values, rowPtr, colInd, x, y);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template LevelValues<T> level_values(const LevelSchedule&, const T*);                                    \
    template void level_trsv(const LevelSchedule&, const LevelValues<T>&, bool, bool, const T*, const int*,  \
                             const int*, const T*, T*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
