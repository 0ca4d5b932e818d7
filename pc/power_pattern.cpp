/*
 * Builds the pattern of a square pattern's power row by row, optionally keeping only the columns
 * at or right of the diagonal. A per-thread Walker holds the current and next reach sets and marks
 * their members with stamps, so no set is cleared between steps. GetPowerMatrix gives each thread
 * a contiguous chunk of rows. Each thread appends its rows' columns to its own part and writes
 * each row's count into outRowPtr[i + 1]. A serial prefix sum then turns the counts into offsets,
 * and the parts are joined in thread order, which is row order because the chunks ascend.
 */
#include "pc/power_pattern.h"

#include "pc/failure_record.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

namespace pc::host {

namespace detail {

namespace {

// The reach sets of one thread, reused from row to row. A node is in the set
// being built when its stamp equals the current one, so nothing is cleared
// between steps.
class Walker {
public:
    // Every stamp starts at -1 and counter_ at 0, so no node counts as marked before the first
    // step.
    explicit Walker(int n) : stamp_(static_cast<std::size_t>(n), -1) {}

    // Appends the ends of the walks of `power` steps from row i to out, ascending.
    template <bool Upper>
    void DoGetPowerMatrix(int i, int power, const int* rowPtr, const int* colInd, std::vector<int>& out) {
        // The walk starts from row i alone; with power 1 the loop runs once and yields row i's own
        // columns, deduplicated.
        current_.assign(1, i);
        for (int step = 1; step <= power; ++step) {
            const bool last = step == power;
            // Each step takes a fresh stamp, so a node reached after t steps can be reached again
            // after t + 1. With edges i -> j and j -> i and power 2, row i gets column i.
            const int mark = nextStamp();
            next_.clear();
            for (const int j : current_)
                for (int p = rowPtr[j]; p < rowPtr[j + 1]; ++p) {
                    const int c = colInd[p];
                    // The Upper filter applies only on the last step: an intermediate node below i
                    // can still lead to ends at or above i.
                    if (stamp_[c] == mark || (Upper && last && c < i)) continue;
                    stamp_[c] = mark;
                    next_.push_back(c);
                }
            current_.swap(next_);
        }
        // next_ fills in discovery order, so the ends must be sorted to come out ascending.
        std::sort(current_.begin(), current_.end());
        out.insert(out.end(), current_.begin(), current_.end());
    }

private:
    int nextStamp() {
        // Before the counter would overflow, every stamp is reset to -1, so no old stamp can equal
        // a new one.
        if (counter_ == INT_MAX) {
            std::fill(stamp_.begin(), stamp_.end(), -1);
            counter_ = 0;
        }
        return counter_++;
    }

    std::vector<int> stamp_;
    std::vector<int> current_;
    std::vector<int> next_;
    int counter_ = 0;
};

} // namespace

template <bool Upper>
int GetPowerMatrix(int power, int n, const int* rowPtr, const int* colInd, std::vector<int>& outRowPtr,
                   std::vector<int>& outColInd) {
    // A negative size cannot be allocated and is reported like an oversized pattern.
    if (n < 0) throw std::bad_alloc();
    outRowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    outColInd.clear();
    // With no rows the result is outRowPtr = {0} and no columns.
    if (n == 0) return 0;
    // Each thread builds the rows of its chunk into its own array; the chunks are
    // then laid end to end.
    const int threads = n >= 4096 ? std::max(1, omp_get_max_threads()) : 1;
    std::vector<std::vector<int>> parts(static_cast<std::size_t>(threads));
    FailureRecord failures;
#pragma omp parallel num_threads(threads)
    {
        const int me = omp_get_thread_num();
        const int team = omp_get_num_threads();
        // The bounds are computed in 64 bits so that n * me cannot overflow. For example, n =
        // 10000 and team = 3 give thread 1 rows 3333 to 6665.
        const int first = static_cast<int>(static_cast<std::int64_t>(n) * me / team);
        const int last = static_cast<int>(static_cast<std::int64_t>(n) * (me + 1) / team);
        try {
            Walker walker(n);
            std::vector<int>& out = parts[me];
            for (int i = first; i < last; ++i) {
                const std::size_t before = out.size();
                walker.DoGetPowerMatrix<Upper>(i, power, rowPtr, colInd, out);
                // Until the prefix sum below, outRowPtr[i + 1] holds only row i's count; each
                // thread writes its own slots.
                outRowPtr[i + 1] = static_cast<int>(out.size() - before);
                if (out.size() > static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc();
            }
        } catch (...) {
            // Exceptions must not leave an OpenMP region, so the failure is recorded with the
            // chunk's first row and handed to failures.raise() once every thread is done.
            failures.record(first);
        }
    }
    failures.raise();
    // The sum runs in 64 bits so that a total above INT_MAX is caught before it is stored as int.
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        total += outRowPtr[i + 1];
        if (total > INT_MAX) throw std::bad_alloc();
        outRowPtr[i + 1] = static_cast<int>(total);
    }
    outColInd.reserve(static_cast<std::size_t>(total));
    for (std::vector<int>& part : parts) {
        outColInd.insert(outColInd.end(), part.begin(), part.end());
        // Each part is freed as soon as it is copied, which lowers peak memory.
        std::vector<int>().swap(part);
    }
    return static_cast<int>(total);
}

template int GetPowerMatrix<false>(int, int, const int*, const int*, std::vector<int>&, std::vector<int>&);
template int GetPowerMatrix<true>(int, int, const int*, const int*, std::vector<int>&, std::vector<int>&);

} // namespace detail

namespace {

template <bool Upper> CsrPattern powerPattern(int power, int n, const int* rowPtr, const int* colInd) {
    CsrPattern p{std::make_shared<std::vector<int>>(), std::make_shared<std::vector<int>>()};
    detail::GetPowerMatrix<Upper>(power, n, rowPtr, colInd, *p.rowPtr, *p.colInd);
    return p;
}

} // namespace

CsrPattern GetPowerPattern(int power, int n, int, const int* rowPtr, const int* colInd) {
    return powerPattern<false>(power, n, rowPtr, colInd);
}

CsrPattern GetUpperPowerPattern(int power, int n, int, const int* rowPtr, const int* colInd) {
    return powerPattern<true>(power, n, rowPtr, colInd);
}

int PatternPower(int pattern) {
    // For example, 2 gives power 3, while 0 or 4 give power 1.
    return pattern >= 1 && pattern <= 3 ? pattern + 1 : 1;
}

} // namespace pc::host
