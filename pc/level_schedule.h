// Level scheduling of the two triangular solves with a factor that keeps L and U
// in one CSR matrix (the ILU(0) factor), so that several threads share a solve
// (Saad, Iterative Methods for Sparse Linear Systems, 2nd ed., 11.6.1).
//
// The rows of each triangle are grouped into levels: a row's level is one more
// than the highest level among the rows it reads, so the rows of one level are
// independent. Each thread owns a contiguous range of rows (balanced by the
// triangle's entries) and solves them level by level. There is no barrier:
// before a level, a thread waits only for the levels of other threads that its
// rows of that level actually read, as recorded by the analysis
// (point-to-point synchronisation, Park et al., ISC 2014). With row ranges those
// reads happen only near the range boundaries and, for a triangle, go one way,
// so the threads form a pipeline, and a thread that the system pauses holds up
// the others only where they need its rows.
//
// Rows of one level lie far apart in memory (on a grid, along an
// anti-diagonal), so walking the factor in level order would miss the cache on
// every row. The schedule therefore keeps each triangle's entries copied in
// execution order, which each thread streams through.
//
// The analysis runs once, when the factor is made, and simulates the schedule;
// when it gains nothing, the schedule keeps one thread and the solve runs in
// natural order on the factor itself. On a machine whose cores are
// busy with other work, threads that wait for each other can lose to one thread
// even where the simulation says otherwise, so a scheduled solve also times
// itself: the first solves try both ways, then the faster is used, and every
// 32nd solve (fewer, the more the other way loses) tries the other way again,
// to follow a changing load. Each row is
// computed with the same operations in the same order either way, so the result
// does not depend on the way taken.
//
// The factor's rows must hold strictly increasing columns and their diagonal
// entry (the ILU(0) kernel checks both), so each triangle of a row is a
// contiguous range on one side of the diagonal.
#pragma once

#include "data/HostArray.h"

#include <atomic>
#include <memory>
#include <vector>

namespace pc::host {

// The scheduled solve with one triangle.
struct TriangleLevels {
    // Rows in execution order, thread by thread, level by level within a thread.
    std::vector<int> order;
    // The triangle's entries of row order[q] (diagonal excluded) are entries
    // rowPtr[q] ... rowPtr[q + 1] - 1 of the copy; colInd holds their columns.
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    // Thread t runs steps threadStep[t] ... threadStep[t + 1] - 1; step s covers
    // order[stepPtr[s]] ... order[stepPtr[s + 1] - 1], all of level stepLevel[s].
    std::vector<int> threadStep;
    std::vector<int> stepPtr;
    std::vector<int> stepLevel;
    // need[s * threads + u]: thread u must have finished its levels below this
    // value before step s starts (0: nothing to wait for).
    std::vector<int> need;
};

// Running times of the two ways of solving with one triangle. Solves may run on
// several threads at once: the races only blur the averages.
struct SolveTimes {
    std::atomic<double> natural{0};
    std::atomic<double> scheduled{0};
    std::atomic<unsigned> calls{0};
};

// One strict triangle in the order one thread solves it: the rows of L from the
// first, those of U from the last, each row's entries (diagonal excluded) ending
// with the one nearest the diagonal: ascending columns in L, descending in U. Every
// way of solving sums a row in that order, so all give the same result; the row
// solved just before then comes last, off the chain of dependent operations as
// long as possible. The one-thread solve streams through it instead of walking the
// combined factor twice, each time reading the other triangle's entries along.
struct SolveOrderTriangle {
    // The entries of the q-th row solved are rowPtr[q] ... rowPtr[q + 1] - 1,
    // columns zero-based.
    std::vector<int> rowPtr;
    std::vector<int> colInd;
};

struct LevelSchedule {
    int n = 0;
    int base = 0;
    int threads = 1;
    // Position (zero-based, into the factor's arrays) of each row's diagonal.
    std::vector<int> diag;
    // Always filled.
    SolveOrderTriangle solveOrderLower;
    SolveOrderTriangle solveOrderUpper;
    // Filled when threads > 1.
    TriangleLevels lower;
    TriangleLevels upper;
    // [0] for the lower triangle, [1] for the upper one; null when threads == 1
    // or the schedule is not adaptive.
    std::shared_ptr<SolveTimes> times;
};

struct LevelScheduleOptions {
    // Threads to solve with; 0 takes the OpenMP default.
    int threads = 0;
    // Threads are used only when the simulated solve gains at least this fraction
    // of the natural-order time. Costs count one per row plus one per entry read,
    // and stepCost per level a thread starts. The model leaves out that rows of
    // one level, being independent, overlap in the processor where natural order
    // waits for each previous row; the timing of the solves makes up for it, so
    // the bar is low.
    double minGain = 0.05;
    double stepCost = 8;
    // false: always take the scheduled way, without timing (tests, benchmarks).
    bool adaptive = true;
};

// Analysis of the n x n factor (rowPtr, colInd) in index base `base`.
LevelSchedule level_schedule(int n, int base, const int* rowPtr, const int* colInd,
                             const LevelScheduleOptions& options = {});

// What the solves read besides the factor: the inverse of each row's diagonal
// entry (natural order; both ways multiply by it instead of dividing, so a row
// comes out the same either way), the triangles in one thread's solve order, and, when the schedule has
// several threads, the factor's values copied in its execution order: each strict triangle and the inverse
// diagonal in that triangle's order.
template <typename T> struct LevelValues {
    Iterative::HostArray<T> inverseDiagonal;
    // The strict triangles' values in solve order (SolveOrderTriangle), and the
    // inverse diagonal in the upper triangle's solve order.
    Iterative::HostArray<T> solveOrderLower;
    Iterative::HostArray<T> solveOrderUpper;
    Iterative::HostArray<T> solveOrderUpperDiag;
    Iterative::HostArray<T> lower;
    Iterative::HostArray<T> lowerDiag;
    Iterative::HostArray<T> upper;
    Iterative::HostArray<T> upperDiag;
};

template <typename T> LevelValues<T> level_values(const LevelSchedule& schedule, const T* values);

// y = T^-1 x for the triangle T of the factor (the strictly lower entries with
// `lower`, else the strictly upper ones) plus its diagonal: ones with `unit`, the
// stored diagonal otherwise. `copies` holds level_values of these values (empty
// copies: the natural-order solve divides by the stored diagonal). x and y must
// not overlap.
template <typename T>
void level_trsv(const LevelSchedule& schedule, const LevelValues<T>& copies, bool lower, bool unit,
                const T* values, const int* rowPtr, const int* colInd, const T* x, T* y);

} // namespace pc::host
