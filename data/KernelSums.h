// The sums the host kernels share, so that the same terms give the same sum in
// every kernel that computes them: the accumulator type (double for single
// precision data), four interleaved partial sums over a range, and the parts of a
// range added in order, on a team or, when the team timer finds that a team loses,
// one after the other on the calling thread.
#pragma once

#include "data/Complex.h"
#include "data/ParallelWork.h"

#include <omp.h>

#include <algorithm>

namespace Iterative::kernels {

template <typename T> struct WideOf { using type = T; };
template <> struct WideOf<float> { using type = double; };
template <> struct WideOf<vexa::Complex<float>> { using type = vexa::Complex<double>; };
// The accumulator of an inner product of T data.
template <typename T> using Wide = typename WideOf<T>::type;

// The sum of term(i) over [b, e) in four interleaved partial sums, so that the adds
// do not wait on one another (and real ones vectorise).
template <typename S, typename Term> S sumTerms(int b, int e, Term term) {
    S s0 = S(0), s1 = S(0), s2 = S(0), s3 = S(0);
    int i = b;
    for (; i + 3 < e; i += 4) {
        s0 += term(i);
        s1 += term(i + 1);
        s2 += term(i + 2);
        s3 += term(i + 3);
    }
    for (; i < e; ++i)
        s0 += term(i);
    s0 += s1;
    s2 += s3;
    s0 += s2;
    return s0;
}

// The sum of part(split(t, parts), split(t + 1, parts)) over t < parts = min(nt, 64),
// added in order; nt == 1 is one part on this thread. The parts run on a team or in
// turn on this thread, as the timer picks, with the same result either way.
template <typename S, typename Split, typename Part>
S sumOfParts(TeamTimer& timer, long long work, int nt, Split split, Part part) {
    if (nt == 1) return part(split(0, 1), split(1, 1));
    constexpr int kMaxParts = 64;
    S partial[kMaxParts];
    const int teamSize = std::min(nt, kMaxParts);
    int parts = teamSize;
    timer.timed(timer.useTeam(), work, [&](bool team) {
        if (!team) {
            for (int t = 0; t < teamSize; ++t)
                partial[t] = part(split(t, teamSize), split(t + 1, teamSize));
            parts = teamSize;
            return;
        }
#pragma omp parallel num_threads(teamSize)
        {
            const int t = omp_get_thread_num();
            const int count = omp_get_num_threads();
            partial[t] = part(split(t, count), split(t + 1, count));
#pragma omp single
            parts = count;
        }
    });
    S sum = partial[0];
    for (int t = 1; t < parts; ++t)
        sum += partial[t];
    return sum;
}

} // namespace Iterative::kernels
