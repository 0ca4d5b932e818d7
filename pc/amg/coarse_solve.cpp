#include "pc/amg/coarse_solve.h"
#include "data/ScalarTypes.h"

#include "api/Exceptions.h"
#include "data/MklBlas.h"
#include "pc/amg/sparse_ops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace pc::amg {

template <typename T> Csr<T> coarseInverse(CsrView<T> A, bool& singular) {
    using R = vexa::Real<T>;
    const int n = A.m;
    singular = false;
    if (n == 0) return fromDense<T>(0, {});
    const std::vector<T> dense = toDense(A);
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    // LAPACK's bidiagonal SVD can loop without end on NaN, and no factor of a
    // non-finite matrix is of use: such a level is a preconditioner error.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (!vexa::IsFinite(dense[static_cast<std::size_t>(j) * n + i]))
                Iterative::PreconditionerException::raise("amg: row " + std::to_string(i) +
                                                          " of the coarsest level has a non-finite entry");
    const R eps = std::numeric_limits<R>::epsilon();

    std::vector<T> lu(dense);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    const int info = Iterative::HostBlas::GETRF<T>(n, lu.data(), n, ipiv.data());
    if (info < 0) Iterative::InternalException::raise("getrf rejected its arguments");
    R largest = 0, smallest = std::numeric_limits<R>::max();
    for (int i = 0; i < n; ++i) {
        const R u = vexa::abs(lu[static_cast<std::size_t>(i) * n + i]);
        largest = std::max(largest, u);
        smallest = std::min(smallest, u);
    }
    // A pivot near rounding level of the largest one: the factors would amplify
    // rounding errors without bound, so treat the matrix as singular.
    if (info == 0 && smallest > R(100) * R(n) * eps * largest) {
        std::vector<T> inverse(nn, T(0));
        for (int i = 0; i < n; ++i)
            inverse[static_cast<std::size_t>(i) * n + i] = T(1);
        if (Iterative::HostBlas::GETRS<T>(n, n, lu.data(), n, ipiv.data(), inverse.data(), n) != 0)
            Iterative::InternalException::raise("getrs rejected its arguments");
        return fromDense(n, inverse);
    }

    singular = true;
    std::vector<T> a(dense), U(nn), VT(nn);
    std::vector<R> s(static_cast<std::size_t>(n));
    if (Iterative::HostBlas::GESVD<T>(n, a.data(), n, s.data(), U.data(), n, VT.data(), n) != 0)
        Iterative::PreconditionerException::raise(
            "the singular value decomposition of the coarsest amg level "
            "did not converge");
    // A^+ = V diag(1/s) U^H over the singular values above the rounding level.
    const R cut = R(100) * R(n) * eps * s[0];
    std::vector<T> pinv(nn, T(0));
    for (int k = 0; k < n; ++k) {
        if (!(s[k] > cut)) break;
        const R inv = R(1) / s[k];
        for (int j = 0; j < n; ++j) {
            const T uj = vexa::conj(U[static_cast<std::size_t>(k) * n + j]) * T(inv);
            for (int i = 0; i < n; ++i)
                pinv[static_cast<std::size_t>(j) * n + i] +=
                    vexa::conj(VT[static_cast<std::size_t>(i) * n + k]) * uj;
        }
    }
    return fromDense(n, pinv);
}

#define VEXA_INSTANTIATE(T) template Csr<T> coarseInverse(CsrView<T>, bool&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::amg
