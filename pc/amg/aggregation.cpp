#include "pc/amg/aggregation.h"
#include "data/ScalarTypes.h"
#include "pc/amg/sparse_ops.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pc::amg {

namespace {

// The union of the pattern `directed` and its transpose, without self loops.
Graph symmetrise(const Graph& directed) {
    const int n = directed.n;
    const std::vector<int>& rowPtr = directed.rowPtr;
    const std::vector<int>& colInd = directed.colInd;
    const Graph transposed = transposeGraph(directed);
    const std::vector<int>& tPtr = transposed.rowPtr;
    const std::vector<int>& tInd = transposed.colInd;

    Graph G;
    G.n = n;
    G.rowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    // Two passes over the merged rows: count, then fill.
    for (int pass = 0; pass < 2; ++pass) {
#pragma omp parallel
        {
            std::vector<int> mark(static_cast<std::size_t>(n), -1);
#pragma omp for schedule(dynamic, 1024)
            for (int i = 0; i < n; ++i) {
                int count = 0;
                int out = pass ? G.rowPtr[i] : 0;
                const auto visit = [&](int j) {
                    if (j == i || mark[j] == i) return;
                    mark[j] = i;
                    if (pass) G.colInd[out++] = j;
                    ++count;
                };
                for (int q = rowPtr[i]; q < rowPtr[i + 1]; ++q)
                    visit(colInd[q]);
                for (int q = tPtr[i]; q < tPtr[i + 1]; ++q)
                    visit(tInd[q]);
                if (!pass) G.rowPtr[i + 1] = count;
            }
        }
        if (!pass) {
            for (int i = 0; i < n; ++i)
                G.rowPtr[i + 1] += G.rowPtr[i];
            G.colInd.resize(static_cast<std::size_t>(G.rowPtr[n]));
        }
    }
    return G;
}

// Whether the pattern (no self loops) is its own transpose with strictly increasing
// rows; then it is already the graph symmetrise would make. Each entry above the
// diagonal is looked up in its mirror row by bisection (exact on sorted rows, hence
// the order is checked too); as many entries below the diagonal as above then means
// those are exactly the mirrors.
bool symmetricAndSorted(int n, const std::vector<int>& rowPtr, const std::vector<int>& colInd) {
    bool ok = true;
    long long upper = 0, lower = 0;
#pragma omp parallel for schedule(static) reduction(&& : ok) reduction(+ : upper, lower)
    for (int i = 0; i < n; ++i) {
        for (int q = rowPtr[i]; q < rowPtr[i + 1] && ok; ++q) {
            const int j = colInd[q];
            if (q > rowPtr[i] && colInd[q - 1] >= j) ok = false;
            if (j < i) {
                ++lower;
                continue;
            }
            ++upper;
            int lo = rowPtr[j], hi = rowPtr[j + 1];
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (colInd[mid] < i)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo == rowPtr[j + 1] || colInd[lo] != i) ok = false;
        }
    }
    return ok && upper == lower;
}

// A fixed pseudo-random key per vertex (a 32-bit integer hash), so that ties in
// the independent set are broken the same way at every run.
std::uint32_t key(std::uint32_t i) {
    i ^= i >> 16;
    i *= 0x7feb352dU;
    i ^= i >> 15;
    i *= 0x846ca68bU;
    i ^= i >> 16;
    return i & 0x7fffffffU;
}

enum : std::uint64_t { Out = 0, Undecided = 1, InSet = 2 };

// (state, key, index) packed so that comparing the integers compares the tuples.
std::uint64_t tuple(std::uint64_t state, int i) {
    return (state << 62) | (static_cast<std::uint64_t>(key(static_cast<std::uint32_t>(i))) << 31) |
           static_cast<std::uint64_t>(i);
}

} // namespace

Graph transposeGraph(const Graph& G) {
    Graph T;
    T.n = G.n;
    T.colInd.resize(G.colInd.size());
    int* cols = T.colInd.data();
    transposeEntries(G.n, G.n, G.rowPtr, G.colInd, T.rowPtr, [=](int, int p, int i) { cols[p] = i; });
    return T;
}

template <typename T> Graph strengthGraph(CsrView<T> A, double theta) {
    std::vector<double> diag(static_cast<std::size_t>(A.m), 0.0);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < A.m; ++i) {
        T d(0);
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            if (A.colInd[q] == i) d += A.val[q];
        diag[i] = static_cast<double>(vexa::abs(d));
    }
    const double t2 = theta * theta;
    std::vector<int> rowPtr(static_cast<std::size_t>(A.m) + 1, 0);
    std::vector<char> strong(static_cast<std::size_t>(A.nnz()), 0);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < A.m; ++i) {
        int count = 0;
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
            const int j = A.colInd[q];
            const double a = static_cast<double>(vexa::abs(A.val[q]));
            if (j != i && a != 0.0 && a * a >= t2 * diag[i] * diag[j]) {
                strong[q] = 1;
                ++count;
            }
        }
        rowPtr[i + 1] = count;
    }
    for (int i = 0; i < A.m; ++i)
        rowPtr[i + 1] += rowPtr[i];
    std::vector<int> colInd(static_cast<std::size_t>(rowPtr[A.m]));
#pragma omp parallel for schedule(static)
    for (int i = 0; i < A.m; ++i) {
        int out = rowPtr[i];
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            if (strong[q]) colInd[out++] = A.colInd[q];
    }
    Graph G;
    G.n = A.m;
    G.rowPtr = std::move(rowPtr);
    G.colInd = std::move(colInd);
    // Symmetric matrices (most of them) need no transpose. (Two returns: a conditional
    // expression would copy G.)
    if (symmetricAndSorted(G.n, G.rowPtr, G.colInd)) return G;
    return symmetrise(G);
}

template <typename T> Graph adjacencyGraph(const Csr<T>& A) {
    return strengthGraph(A, 0.0);
}

std::vector<int> aggregate(const Graph& S, int& count) {
    const int n = S.n;
    std::vector<std::uint64_t> state(static_cast<std::size_t>(n));
    std::vector<std::uint64_t> t1(static_cast<std::size_t>(n));
    std::vector<std::uint64_t> t2(static_cast<std::size_t>(n));
    int undecided = 0;
#pragma omp parallel for schedule(static) reduction(+ : undecided)
    for (int i = 0; i < n; ++i) {
        const bool isolated = S.rowPtr[i + 1] == S.rowPtr[i];
        state[i] = tuple(isolated ? Out : Undecided, i);
        undecided += isolated ? 0 : 1;
    }
    // Luby-style rounds: a vertex whose tuple is the largest within distance 2 joins the
    // set; one that sees a set member within distance 2 leaves. While many vertices are
    // undecided, the largest tuple within distance 2 comes from two sweeps over the
    // whole graph; once few are left (after a handful of the dozen or so rounds), from
    // a walk over each undecided vertex's neighbourhood only.
    // An undecided vertex i, t2[i] being the largest tuple within distance 2, joins,
    // leaves, or stays undecided (true).
    const auto undecidedStill = [&](int i) {
        if (t2[i] == state[i])
            state[i] = tuple(InSet, i);
        else if ((t2[i] >> 62) == InSet)
            state[i] = tuple(Out, i);
        else
            return true;
        return false;
    };
    std::vector<int> active;
    bool walking = false;
    while (undecided > 0) {
        if (!walking && 3LL * undecided <= n) {
            walking = true;
            for (int i = 0; i < n; ++i)
                if ((state[i] >> 62) == Undecided) active.push_back(i);
        }
        if (!walking) {
            const auto spread = [&](const std::vector<std::uint64_t>& in, std::vector<std::uint64_t>& out) {
#pragma omp parallel for schedule(static)
                for (int i = 0; i < n; ++i) {
                    std::uint64_t best = in[i];
                    for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q)
                        best = std::max(best, in[S.colInd[q]]);
                    out[i] = best;
                }
            };
            spread(state, t1);
            spread(t1, t2);
            undecided = 0;
#pragma omp parallel for schedule(static) reduction(+ : undecided)
            for (int i = 0; i < n; ++i)
                if ((state[i] >> 62) == Undecided && undecidedStill(i)) ++undecided;
        } else {
            const int size = static_cast<int>(active.size());
            // The same largest tuple as the two sweeps give, from the states before this
            // round's decisions (all are found before any is applied).
#pragma omp parallel for schedule(dynamic, 256)
            for (int a = 0; a < size; ++a) {
                const int i = active[a];
                std::uint64_t best = state[i];
                for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q) {
                    const int j = S.colInd[q];
                    best = std::max(best, state[j]);
                    for (int r = S.rowPtr[j]; r < S.rowPtr[j + 1]; ++r)
                        best = std::max(best, state[S.colInd[r]]);
                }
                t2[i] = best;
            }
            const auto left =
                std::remove_if(active.begin(), active.end(), [&](int i) { return !undecidedStill(i); });
            active.erase(left, active.end());
            undecided = static_cast<int>(active.size());
        }
    }

    std::vector<int> agg(static_cast<std::size_t>(n), -1);
    count = 0;
    for (int i = 0; i < n; ++i)
        if ((state[i] >> 62) == InSet) agg[i] = count++;
    // Neighbours of a root join it (the root with the largest tuple when there are several).
    std::vector<int> first(agg);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        if (agg[i] >= 0) continue;
        std::uint64_t best = 0;
        for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q) {
            const int j = S.colInd[q];
            if (agg[j] >= 0 && state[j] > best) {
                best = state[j];
                first[i] = agg[j];
            }
        }
    }
    // The rest are at distance 2 from a root: they join a neighbour's aggregate.
    agg = first;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        if (first[i] >= 0) continue;
        for (int q = S.rowPtr[i]; q < S.rowPtr[i + 1]; ++q)
            if (first[S.colInd[q]] >= 0) {
                agg[i] = first[S.colInd[q]];
                break;
            }
    }
    return agg;
}

template <typename T> int joinWeaklyCoupled(CsrView<T> A, std::vector<int>& aggregates, int count) {
    const std::vector<int> before(aggregates);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < A.m; ++i) {
        if (before[i] >= 0) continue;
        double best = 0;
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q) {
            const int j = A.colInd[q];
            const double a = static_cast<double>(vexa::abs(A.val[q]));
            if (j != i && before[j] >= 0 && a > best) {
                best = a;
                aggregates[i] = before[j];
            }
        }
    }
    for (int i = 0; i < A.m; ++i) {
        if (aggregates[i] >= 0) continue;
        bool coupled = false;
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            coupled |= A.colInd[q] != i && A.val[q] != T(0);
        if (!coupled) continue;
        aggregates[i] = count;
        for (int q = A.rowPtr[i]; q < A.rowPtr[i + 1]; ++q)
            if (aggregates[A.colInd[q]] < 0 && A.val[q] != T(0)) aggregates[A.colInd[q]] = count;
        ++count;
    }
    return count;
}

int colour(const Graph& G, std::vector<int>& colours) {
    colours.assign(static_cast<std::size_t>(G.n), -1);
    std::vector<int> seen;
    int count = 0;
    for (int i = 0; i < G.n; ++i) {
        seen.assign(static_cast<std::size_t>(count) + 1, 0);
        for (int q = G.rowPtr[i]; q < G.rowPtr[i + 1]; ++q) {
            const int c = colours[G.colInd[q]];
            if (c >= 0) seen[c] = 1;
        }
        int c = 0;
        while (seen[c])
            ++c;
        colours[i] = c;
        count = std::max(count, c + 1);
    }
    return count;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template Graph strengthGraph(CsrView<T>, double);                                                        \
    template Graph adjacencyGraph(const Csr<T>&);                                                            \
    template int joinWeaklyCoupled(CsrView<T>, std::vector<int>&, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::amg
