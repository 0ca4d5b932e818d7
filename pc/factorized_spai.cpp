/*
 * Builds, row by row and in parallel, the values of a factorized sparse approximate inverse on a
 * given pattern. A is first given strictly ascending rows (AscendingRows), and then each row's
 * diagonal position is found (get_aDiagPtr). For output row i, whose columns are i followed by J,
 * factorized_spai_fill gathers the submatrix D of A on J and the vector r of A's row i on J.
 * factorized_spai_solve then writes g = 1/sqrt(a - r^H D^-1 r) on the diagonal and -g D^-1 r after
 * it. Each thread reuses one RowBuffers across its rows.
 */
#include "pc/factorized_spai.h"

#include "api/Exceptions.h"
#include "data/Complex.h"
#include "data/HostArray.h"
#include "data/MklBlas.h"
#include "pc/failure_record.h"
#include "pc/scalar.h"

#include <omp.h>

#include "data/ScalarTypes.h"
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace pc::host {

namespace {

using Iterative::HostArray;
using Iterative::PreconditionerException;

// A with every row's columns strictly ascending: the matrix itself when it is
// already so, otherwise a sorted copy with repeated columns summed.
template <typename T> class AscendingRows {
public:
    // Keeps pointers to the caller's arrays when every row already ascends; only otherwise does it
    // build its own copy and repoint at it.
    AscendingRows(int n, const T* values, const int* rowPtr, const int* colInd)
        : values_(values), rowPtr_(rowPtr), colInd_(colInd) {
        bool ascending = true;
        for (int i = 0; i < n && ascending; ++i)
            for (int p = rowPtr[i] + 1; p < rowPtr[i + 1]; ++p)
                if (colInd[p - 1] >= colInd[p]) {
                    ascending = false;
                    break;
                }
        if (ascending) return;
        ownRowPtr_.assign(static_cast<std::size_t>(n) + 1, 0);
        ownColInd_.reserve(static_cast<std::size_t>(rowPtr[n]));
        ownValues_.reserve(static_cast<std::size_t>(rowPtr[n]));
        std::vector<std::pair<int, int>> row; // (column, position)
        for (int i = 0; i < n; ++i) {
            row.clear();
            for (int p = rowPtr[i]; p < rowPtr[i + 1]; ++p)
                row.emplace_back(colInd[p], p);
            // A stable sort keeps repeated columns in storage order, so they are summed in that
            // order: columns (3, 1, 3) with values (a, b, c) become columns 1, 3 with values b, a
            // + c.
            std::stable_sort(row.begin(), row.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t e = 0; e < row.size(); ++e) {
                if (e > 0 && row[e].first == row[e - 1].first)
                    ownValues_.back() += values[row[e].second];
                else {
                    ownColInd_.push_back(row[e].first);
                    ownValues_.push_back(values[row[e].second]);
                }
            }
            ownRowPtr_[i + 1] = static_cast<int>(ownColInd_.size());
        }
        values_ = ownValues_.data();
        rowPtr_ = ownRowPtr_.data();
        colInd_ = ownColInd_.data();
    }
    // Copying is deleted because a copy's pointers would still point into the source's own
    // vectors.
    AscendingRows(const AscendingRows&) = delete;
    AscendingRows& operator=(const AscendingRows&) = delete;

    const T* values() const { return values_; }
    const int* rowPtr() const { return rowPtr_; }
    const int* colInd() const { return colInd_; }

private:
    const T* values_;
    const int* rowPtr_;
    const int* colInd_;
    std::vector<T> ownValues_;
    std::vector<int> ownRowPtr_;
    std::vector<int> ownColInd_;
};

// The per-thread buffers of the row loop.
template <typename T> struct RowBuffers {
    // marker starts all -1, which factorized_spai_fill expects and restores; D, r and y start with
    // room for d = 16.
    explicit RowBuffers(int n) : marker(static_cast<std::size_t>(n), -1), D(16 * 16), r(16), y(16) {}
    // Buffers only grow, so one thread's largest row sets their size.
    void reserve(int d) {
        const std::size_t square = Iterative::hostArrayCount(d, d);
        if (D.size() < square) D.resize(square);
        if (r.size() < static_cast<std::size_t>(d)) {
            r.resize(static_cast<std::size_t>(d));
            y.resize(static_cast<std::size_t>(d));
        }
    }
    std::vector<int> marker;
    HostArray<T> D;
    HostArray<T> r;
    HostArray<T> y;
};

} // namespace

std::vector<int> get_aDiagPtr(int n, const int* rowPtr, const int* colInd) {
    std::vector<int> diag(static_cast<std::size_t>(n));
    FailureRecord failures;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        const int* first = colInd + rowPtr[i];
        const int* last = colInd + rowPtr[i + 1];
        // lower_bound needs the ascending columns that AscendingRows guarantees; diag keeps the
        // absolute position of the diagonal in colInd.
        const int* d = std::lower_bound(first, last, i);
        if (d != last && *d == i) {
            diag[i] = static_cast<int>(d - colInd);
            continue;
        }
        // An exception must not leave the OpenMP loop, so it is caught within the iteration and
        // handed to failures for row i, and failures.raise() is called after the loop.
        try {
            PreconditionerException::raise("input matrix is missing diagonal");
        } catch (...) {
            failures.record(i);
        }
    }
    failures.raise();
    return diag;
}

template <typename T>
void factorized_spai_fill(int i, int d, const int* J, const T* values, const int* rowPtr, const int* colInd,
                          const int* diag, int* marker, T* D, T* r) {
    // marker maps each column of J to its position in J and is set back to -1 at the end for the
    // next row.
    for (int m = 0; m < d; ++m)
        marker[J[m]] = m;
    // D and r are reused between rows, so they are cleared first; entries of J that A does not
    // store stay 0.
    std::fill(D, D + static_cast<std::size_t>(d) * d, T(0));
    std::fill(r, r + d, T(0));
    // Row j_m of A right of its diagonal meets only columns of J at positions
    // >= m: it fills column m of D on and below the diagonal.
    for (int m = 0; m < d; ++m) {
        const int j = J[m];
        for (int p = diag[j]; p < rowPtr[j + 1]; ++p) {
            const int at = marker[colInd[p]];
            if (at != -1) D[static_cast<std::size_t>(m) * d + at] = values[p];
        }
    }
    // r holds A's row i at the columns of J, read from the diagonal onward.
    for (int p = diag[i]; p < rowPtr[i + 1]; ++p) {
        const int at = marker[colInd[p]];
        if (at != -1) r[at] = values[p];
    }
    for (int m = 0; m < d; ++m)
        marker[J[m]] = -1;
}

template <typename T> void factorized_spai_solve(int d, T a, T* D, const T* r, T* y, T* out) {
    // A non-positive diagonal or a failed Cholesky solve of D y = r both mean A is not positive
    // definite.
    if (vexa::real(a) <= 0) PreconditionerException::raise("the input matrix is not positive definite");
    std::copy(r, r + d, y);
    const int ld = std::max(1, d);
    if (Iterative::HostBlas::POSV(d, D, ld, y, ld) != 0)
        PreconditionerException::raise("the input matrix is not positive definite");
    // s = a - r^H y; for Hermitian A it is real.
    const T s = a - Iterative::HostBlas::DOT(d, r, 1, y, 1);
    // With d = 1, a = 4, D = [2], r = [1]: y = 0.5, s = 3.5, g ≈ 0.5345, and the row becomes
    // (0.5345, -0.2673).
    const T g = reciprocal(vexa::sqrt(s));
    Iterative::HostBlas::SCAL(d, -g, y, 1);
    out[0] = g;
    std::copy(y, y + d, out + 1);
}

template <typename T>
void factorized_spai(int n, int, int base, const T* values, const int* rowPtr, const int* colInd,
                     T* outValues, const int* outRowPtr, const int* outColInd) {
    // Only zero-based input is handled.
    if (base != 0) Iterative::NotImplementedException::raise("factorized spai preconditioning");
    const AscendingRows<T> A(n, values, rowPtr, colInd);
    const std::vector<int> diag = get_aDiagPtr(n, A.rowPtr(), A.colInd());

    parallelForEach(
        n, [n] { return std::make_unique<RowBuffers<T>>(n); },
        [&](int i, RowBuffers<T>& buffers) {
            const int start = outRowPtr[i];
            // Every row of A holds its diagonal, so every row of a power
            // pattern of A holds it too, first among columns >= i.
            if (start == outRowPtr[i + 1] || outColInd[start] != i)
                PreconditionerException::raise("input matrix is missing diagonal");
            // d counts the row's columns after the diagonal.
            const int d = outRowPtr[i + 1] - start - 1;
            const T a = A.values()[diag[i]];
            // A row with only its diagonal gets 1/sqrt(a): a = 4 gives 0.5.
            if (d == 0) {
                outValues[start] = reciprocal(vexa::sqrt(a));
                return;
            }
            buffers.reserve(d);
            factorized_spai_fill(i, d, outColInd + start + 1, A.values(), A.rowPtr(), A.colInd(), diag.data(),
                                 buffers.marker.data(), buffers.D.data(), buffers.r.data());
            factorized_spai_solve(d, a, buffers.D.data(), buffers.r.data(), buffers.y.data(),
                                  outValues + start);
        });
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void factorized_spai(int, int, int, const T*, const int*, const int*, T*, const int*,           \
                                  const int*);                                                               \
    template void factorized_spai_fill(int, int, const int*, const T*, const int*, const int*, const int*,   \
                                       int*, T*, T*);                                                        \
    template void factorized_spai_solve(int, T, T*, const T*, T*, T*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
