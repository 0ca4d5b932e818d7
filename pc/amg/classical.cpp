#include "pc/amg/classical.h"
#include "data/ScalarTypes.h"
#include "pc/amg/aggregation.h"
#include "pc/amg/sparse_ops.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace pc::amg {

namespace {

// How strongly a coupling a pulls towards the unknown: its size against the diagonal's
// sign s for real data, its modulus for complex data.
template <typename T> double pull(T a, double s) {
    if constexpr (vexa::isComplex<T>)
        return static_cast<double>(vexa::abs(a));
    else
        return -s * static_cast<double>(a);
}

template <typename T> double signOf(T d) {
    if constexpr (vexa::isComplex<T>)
        return 1;
    else
        return d < T(0) ? -1 : 1;
}

// Row i's diagonal (duplicates add up) and the bound a coupling's pull must reach to be
// strong: theta times the largest pull of the row's off-diagonal entries, or +inf
// when none pulls.
template <typename T> struct RowBound {
    T diagonal;
    double bound;
};
template <typename T> RowBound<T> rowBound(const CsrView<T>& A, int i, double theta) {
    T d(0);
    double up = 0, down = 0; // the largest -a_ij and a_ij (real), or |a_ij| (complex)
    for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
        const T a = A.val[q];
        if (A.colInd[q] == i) {
            d += a;
        } else if constexpr (vexa::isComplex<T>) {
            up = std::max(up, static_cast<double>(vexa::abs(a)));
        } else {
            up = std::max(up, -static_cast<double>(a));
            down = std::max(down, static_cast<double>(a));
        }
    }
    const double largest = signOf(d) > 0 ? up : down;
    return {d, largest > 0 ? theta * largest : HUGE_VAL};
}

// Undecided points by their count, a doubly linked list per count: taking the largest,
// and moving a point between counts, in constant time. A point's links and count sit
// side by side, one memory access per point touched.
class BucketQueue {
public:
    BucketQueue(int n, int largest)
        : head_(static_cast<std::size_t>(largest) + 1, -1), node_(static_cast<std::size_t>(n)) {}

    void insert(int i, int count) {
        Node& p = node_[i];
        p.count = count;
        p.next = head_[count];
        p.prev = -1;
        if (p.next >= 0) node_[p.next].prev = i;
        head_[count] = i;
        top_ = std::max(top_, count);
    }
    void remove(int i) {
        const Node& p = node_[i];
        if (p.prev >= 0)
            node_[p.prev].next = p.next;
        else
            head_[p.count] = p.next;
        if (p.next >= 0) node_[p.next].prev = p.prev;
    }
    void move(int i, int by) {
        remove(i);
        insert(i, node_[i].count + by);
    }
    // The most recently moved point of the largest positive count, or -1.
    int largest() {
        while (top_ > 0 && head_[top_] < 0)
            --top_;
        return top_ > 0 ? head_[top_] : -1;
    }

private:
    struct Node {
        int next = -1, prev = -1, count = 0;
    };
    std::vector<int> head_;
    std::vector<Node> node_;
    int top_ = 0;
};

} // namespace

template <typename T> Graph classicalStrength(CsrView<T> A, double theta) {
    const int n = A.m;
    Graph S;
    S.n = n;
    S.rowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    // Each row's sign and bound, kept from the counting pass for the filling one.
    std::vector<double> sign(static_cast<std::size_t>(n)), bound(static_cast<std::size_t>(n));
    const auto strong = [&](int i, int q) {
        return A.colInd[q] != i && A.val[q] != T(0) && pull(A.val[q], sign[i]) >= bound[i];
    };
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        const RowBound<T> r = rowBound(A, i, theta);
        sign[i] = signOf(r.diagonal);
        bound[i] = r.bound;
        int count = 0;
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            count += strong(i, q) ? 1 : 0;
        S.rowPtr[i + 1] = count;
    }
    for (int i = 0; i < n; ++i)
        S.rowPtr[i + 1] += S.rowPtr[i];
    S.colInd.resize(static_cast<std::size_t>(S.rowPtr[n]));
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        int out = S.rowPtr[i];
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            if (strong(i, q)) S.colInd[out++] = A.colInd[q];
    }
    return S;
}

namespace {

constexpr signed char Undecided = -1;

// The first pass over the rows [lo, hi), with only the couplings inside them: the point
// that most undecided and F points depend on becomes C, its undecided dependants F.
void firstPass(const Graph& S, const Graph& St, int lo, int hi, std::vector<signed char>& split) {
    const auto inside = [lo, hi](int j) { return j >= lo && j < hi; };
    // Each point's dependants inside the block.
    std::vector<int> dependants(static_cast<std::size_t>(hi - lo), 0);
    for (int i = lo; i < hi; ++i)
        for (int q = St.rowPtr[i]; q < St.rowPtr[i + 1]; ++q)
            dependants[i - lo] += inside(St.colInd[q]) ? 1 : 0;
    // A point's count: its undecided dependants once, its F dependants twice.
    const int largest = dependants.empty() ? 0 : 2 * *std::max_element(dependants.begin(), dependants.end());
    BucketQueue queue(hi - lo, largest);
    for (int i = hi - 1; i >= lo; --i) {
        const bool isolated = S.rowPtr[i] == S.rowPtr[i + 1] && St.rowPtr[i] == St.rowPtr[i + 1];
        if (isolated)
            split[i] = FinePoint;
        else
            queue.insert(i - lo, dependants[i - lo]);
    }
    for (int k = queue.largest(); k >= 0; k = queue.largest()) {
        const int i = k + lo;
        queue.remove(k);
        split[i] = CoarsePoint;
        for (int q = St.rowPtr[i]; q < St.rowPtr[i + 1]; ++q) {
            const int j = St.colInd[q];
            if (!inside(j) || split[j] != Undecided) continue;
            queue.remove(j - lo);
            split[j] = FinePoint;
            for (int p = S.rowPtr[j]; p < S.rowPtr[j + 1]; ++p) {
                const int l = S.colInd[p];
                if (inside(l) && split[l] == Undecided) queue.move(l - lo, 1);
            }
        }
        for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q) {
            const int j = S.colInd[q];
            if (inside(j) && split[j] == Undecided) queue.move(j - lo, -1);
        }
    }
}

} // namespace

int splitBlocks(int n) {
    // Blocks of fewer rows would add C points along more boundaries than they save time.
    constexpr int smallest = 1 << 15;
    return std::max(1, std::min(omp_get_max_threads(), n / smallest));
}

std::vector<signed char> splitCoarseFine(const Graph& S, int blocks) {
    const int n = S.n;
    const Graph St = transposeGraph(S); // row i: the points that depend on i
    std::vector<signed char> split(static_cast<std::size_t>(n), Undecided);
    blocks = std::max(1, std::min(blocks, std::max(n, 1)));
    // Contiguous blocks of about equal strong couplings, each only writing and reading
    // its own points, so that they run at once and the split depends on their number only.
    const std::vector<int> bounds = rowSplit(S.rowPtr, blocks);
#pragma omp parallel for schedule(static) if (blocks > 1)
    for (int b = 0; b < blocks; ++b)
        firstPass(S, St, bounds[b], bounds[b + 1], split);
    // Left over: points nothing undecided depends on. F when one of their strong points
    // is C (or they have none), else C.
    for (int i = 0; i < n; ++i) {
        if (split[i] != Undecided) continue;
        bool hasCoarse = S.rowPtr[i] == S.rowPtr[i + 1];
        for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1] && !hasCoarse; ++q)
            hasCoarse = split[S.colInd[q]] == CoarsePoint;
        split[i] = hasCoarse ? FinePoint : CoarsePoint;
    }

    // Second pass.
    std::vector<int> mark(static_cast<std::size_t>(n), -1); // mark[j] == i: j is a strong C point of i
    for (int i = 0; i < n; ++i) {
        if (split[i] != FinePoint) continue;
        for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q)
            if (split[S.colInd[q]] == CoarsePoint) mark[S.colInd[q]] = i;
        int promoted = -1;
        for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q) {
            const int j = S.colInd[q];
            if (split[j] != FinePoint) continue;
            bool shared = false;
            for (int p = S.rowPtr[j]; p < S.rowPtr[j + 1] && !shared; ++p)
                shared = mark[S.colInd[p]] == i;
            if (shared) continue;
            if (promoted >= 0) {
                split[promoted] = FinePoint;
                split[i] = CoarsePoint;
                break;
            }
            promoted = j;
            split[j] = CoarsePoint;
            mark[j] = i;
        }
    }
    return split;
}

template <typename T>
Csr<T> classicalInterpolation(CsrView<T> A, const std::vector<signed char>& split, double theta) {
    const int n = A.m;
    std::vector<int> coarse(static_cast<std::size_t>(n), -1);
    int nc = 0;
    for (int i = 0; i < n; ++i)
        if (split[i] == CoarsePoint) coarse[i] = nc++;

    Csr<T> P;
    P.m = n;
    P.n = nc;
    P.rowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    // Each F row's diagonal and bound, kept from the counting pass for the filling one.
    std::vector<RowBound<T>> bounds(static_cast<std::size_t>(n));
    // Count: a C row has one entry, an F row one per distinct strong C point.
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        if (split[i] == CoarsePoint) {
            P.rowPtr[i + 1] = 1;
            continue;
        }
        const RowBound<T>& rb = bounds[i] = rowBound(A, i, theta);
        const double s = signOf(rb.diagonal);
        int count = 0;
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
            const int j = A.colInd[q];
            if (j == i || split[j] != CoarsePoint || A.val[q] == T(0) || !(pull(A.val[q], s) >= rb.bound))
                continue;
            bool repeat = false; // a duplicate of an earlier entry of the row
            for (int p = A.rowPtr[i]; p < q && !repeat; ++p)
                repeat = A.colInd[p] == j;
            count += repeat ? 0 : 1;
        }
        P.rowPtr[i + 1] = count;
    }
    for (int i = 0; i < n; ++i)
        P.rowPtr[i + 1] += P.rowPtr[i];
    P.colInd.resize(static_cast<std::size_t>(P.rowPtr[n]));
    P.val.resize(static_cast<std::size_t>(P.rowPtr[n]));

    // Fill, each row in place.
#pragma omp parallel
    {
        std::vector<int> at(static_cast<std::size_t>(n), -1); // a strong C point's slot in the row
#pragma omp for schedule(static)
        for (int i = 0; i < n; ++i) {
            const int first = P.rowPtr[i];
            if (split[i] == CoarsePoint) {
                P.colInd[first] = coarse[i];
                P.val[first] = T(1);
                continue;
            }
            const RowBound<T>& rb = bounds[i];
            const double s = signOf(rb.diagonal);
            const auto strong = [&](int q) { return A.val[q] != T(0) && pull(A.val[q], s) >= rb.bound; };
            int end = first;
            for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
                const int j = A.colInd[q];
                if (j == i || split[j] != CoarsePoint || !strong(q)) continue;
                if (at[j] < 0) {
                    at[j] = end;
                    P.colInd[end] = j;
                    P.val[end++] = T(0);
                }
                P.val[at[j]] += A.val[q];
            }
            T diag = rb.diagonal;
            for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
                const int m = A.colInd[q];
                if (m == i || (split[m] == CoarsePoint && strong(q))) continue;
                if (split[m] == CoarsePoint || !strong(q)) {
                    diag += A.val[q]; // weak
                    continue;
                }
                // A strong F point: its coupling spread over i's strong C points, by
                // m's couplings to them that pull (for real data; all for complex).
                T dm(0), pulling(0), pushing(0);
                for (int p = A.rowPtr[m]; p < A.rowPtr[m + 1]; ++p) {
                    const int k = A.colInd[p];
                    if (k == m)
                        dm += A.val[p];
                    else if (at[k] >= 0)
                        (pull(A.val[p], 1.0) > 0 ? pulling : pushing) += A.val[p];
                }
                const double sm = signOf(dm);
                const T sum = vexa::isComplex<T> ? pulling + pushing : sm > 0 ? pulling : pushing;
                if (sum == T(0)) {
                    diag += A.val[q];
                    continue;
                }
                const T share = A.val[q] / sum;
                for (int p = A.rowPtr[m]; p < A.rowPtr[m + 1]; ++p) {
                    const int k = A.colInd[p];
                    if (k != m && at[k] >= 0 && (vexa::isComplex<T> || pull(A.val[p], sm) > 0))
                        P.val[at[k]] += share * A.val[p];
                }
            }
            // A zero or non-finite diagonal leaves nothing sensible to interpolate from:
            // the row's weights are zero.
            const bool usable = diag != T(0) && vexa::IsFinite(diag);
            for (int e = first; e < end; ++e) {
                at[P.colInd[e]] = -1;
                P.colInd[e] = coarse[P.colInd[e]];
                P.val[e] = usable ? -P.val[e] / diag : T(0);
            }
            // Sorted by coarse column; rows are short.
            for (int e = first + 1; e < end; ++e)
                for (int f = e; f > first && P.colInd[f - 1] > P.colInd[f]; --f) {
                    std::swap(P.colInd[f - 1], P.colInd[f]);
                    std::swap(P.val[f - 1], P.val[f]);
                }
        }
    }
    return P;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template Graph classicalStrength(CsrView<T>, double);                                                    \
    template Csr<T> classicalInterpolation(CsrView<T>, const std::vector<signed char>&, double);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::amg
