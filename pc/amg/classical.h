// Classical (Ruge-Stueben) coarsening: a strength graph of the large negative couplings,
// a split of the unknowns into coarse (C) and fine (F) points, and an interpolation that
// takes each F point from its strong C neighbours, the strong F neighbours' couplings
// distributed over those C points (Ruge, Stueben 1987; Stueben 2001).
#pragma once

#include "pc/amg/csr.h"

namespace pc::amg {

// Row i lists the j != i that strongly influence i: -s a_ij >= theta max_k (-s a_ik) with
// s the sign of a_ii (real data), |a_ij| >= theta max_k |a_ik| (complex data), a_ij != 0
// and the row's maximum positive. Directed: j may influence i and not the reverse.
template <typename T> Graph classicalStrength(CsrView<T> A, double theta);
template <typename T> Graph classicalStrength(const Csr<T>& A, double theta) {
    return classicalStrength(CsrView<T>(A), theta);
}

enum : signed char { FinePoint = 0, CoarsePoint = 1 };

// The split: split[i] is CoarsePoint or FinePoint. First pass: the point on which most
// others depend is taken as C, its dependants become F, and the counts follow (a bucket
// queue, linear time). Second pass: two strongly coupled F points that share no strong
// C point get one (the later becomes C; when a second such neighbour turns up, the point
// itself does instead). An F point then has a strong C point whenever it depends on
// something strongly; points that depend on nothing are F and left to the smoother.
// The first pass runs on `blocks` contiguous blocks of rows at once, each seeing only
// the couplings inside it; the second pass, over all points, mends the F pairs across
// the blocks' boundaries. Deterministic for a given number of blocks.
std::vector<signed char> splitCoarseFine(const Graph& S, int blocks);

// The blocks for the first pass of an n-point split: one per thread, none smaller than
// a size below which the extra C points along their boundaries outweigh the time saved.
int splitBlocks(int n);

// The interpolation P (n x number of C points, C points numbered in order): a C row is
// the unit row of its coarse point; F row i takes
//   w_ij = -(a_ij + sum_m a_im a_mj / sum_{k in C_i} a_mk) / (a_ii + sum_{weak k} a_ik)
// over its strong C points j (C_i), m its strong F points; a_mk counts only with the
// sign opposite to a_mm's (real data), and a strong F point whose sum is zero, like a
// weak coupling, joins the diagonal. An F point with no strong C point has an empty row,
// one whose denominator is zero or not finite zero weights.
// Constant vectors are reproduced wherever A's rows sum to zero.
template <typename T>
Csr<T> classicalInterpolation(CsrView<T> A, const std::vector<signed char>& split, double theta);
template <typename T>
Csr<T> classicalInterpolation(const Csr<T>& A, const std::vector<signed char>& split, double theta) {
    return classicalInterpolation(CsrView<T>(A), split, theta);
}

} // namespace pc::amg
