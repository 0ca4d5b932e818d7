// Strength of connection and aggregation of smoothed-aggregation multigrid
// (Vanek, Mandel, Brezina 1996), the aggregates grown from a distance-2 maximal
// independent set (Bell, Dalton, Olson 2012) so that every step is a parallel pass.
#pragma once

#include "pc/amg/csr.h"

namespace pc::amg {

// The symmetrised strength graph: j and i are joined when |a_ij|^2 >= theta^2 |a_ii a_jj|
// (or the same for a_ji), a_ij != 0, i != j. theta = 0 keeps every non-zero coupling.
template <typename T> Graph strengthGraph(CsrView<T> A, double theta);
template <typename T> Graph strengthGraph(const Csr<T>& A, double theta) {
    return strengthGraph(CsrView<T>(A), theta);
}

// The transposed pattern: row i lists, in increasing order, the rows of G that hold i.
Graph transposeGraph(const Graph& G);

// The undirected graph of the non-zero off-diagonal entries of A and A^T.
template <typename T> Graph adjacencyGraph(const Csr<T>& A);

// Aggregates of the graph: aggregate[i] is in [0, count), or -1 for an unknown with no
// neighbour (it is left to the smoother). Every other unknown belongs to exactly one
// aggregate, made of a root of the distance-2 independent set, its neighbours and
// the neighbours' remaining neighbours. Deterministic for a given graph.
std::vector<int> aggregate(const Graph& S, int& count);

// Unknowns left out of the aggregates although A couples them to others (all their
// couplings weak) join the aggregate of the neighbour they are most strongly coupled
// to, or start a new aggregate with their unaggregated neighbours: only unknowns
// that A couples to nothing stay out (-1). Returns the new aggregate count.
template <typename T> int joinWeaklyCoupled(CsrView<T> A, std::vector<int>& aggregates, int count);
template <typename T> int joinWeaklyCoupled(const Csr<T>& A, std::vector<int>& aggregates, int count) {
    return joinWeaklyCoupled(CsrView<T>(A), aggregates, count);
}

// A greedy colouring: no two joined vertices share a colour. Returns the colour count.
int colour(const Graph& G, std::vector<int>& colours);

} // namespace pc::amg
