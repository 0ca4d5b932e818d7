#include "pc/spai.h"

#include "api/Exceptions.h"
#include "data/Complex.h"
#include "data/HostArray.h"
#include "data/HostCsrTranspose.h"
#include "data/MklBlas.h"
#include "pc/failure_record.h"

#include <omp.h>

#include "data/ScalarTypes.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pc::host {

namespace {

// The transpose of a pattern, each entry remembering where it came from, so the
// columns of M solved as rows of M^T go back into M without a search.
struct TransposedPattern {
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<int> source;
};

TransposedPattern transposePattern(int rows, int cols, const int* rowPtr, const int* colInd) {
    TransposedPattern t;
    const int entries = rowPtr[rows];
    t.rowPtr.assign(static_cast<std::size_t>(cols) + 1, 0);
    t.colInd.resize(static_cast<std::size_t>(entries));
    t.source.resize(static_cast<std::size_t>(entries));
    for (int q = 0; q < entries; ++q)
        ++t.rowPtr[colInd[q] + 1];
    for (int c = 0; c < cols; ++c)
        t.rowPtr[c + 1] += t.rowPtr[c];
    std::vector<int> cursor(t.rowPtr.begin(), t.rowPtr.end() - 1);
    for (int i = 0; i < rows; ++i)
        for (int q = rowPtr[i]; q < rowPtr[i + 1]; ++q) {
            const int at = cursor[colInd[q]]++;
            t.colInd[at] = i;
            t.source[at] = q;
        }
    return t;
}

// The per-thread state of the column loop, reused from column to column.
template <typename T> class ColumnSolver {
public:
    explicit ColumnSolver(int rows) : marker_(static_cast<std::size_t>(rows), -1) {}

    // Writes the nj values of column k (rows J) into out.
    void solve(int k, const int* J, int nj, const Iterative::HostArray<T>& atValues,
               const std::vector<int>& atRowPtr, const std::vector<int>& atColInd, T* out) {
        using Iterative::PreconditionerException;
        if (nj == 0) return;
        // The markers of the reached rows are cleared however this column ends.
        struct Unmark {
            std::vector<int>& marker;
            std::vector<int>& rows;
            ~Unmark() {
                for (const int i : rows)
                    marker[i] = -1;
                rows.clear();
            }
        } unmark{marker_, rows_};

        for (int c = 0; c < nj; ++c)
            for (int p = atRowPtr[J[c]]; p < atRowPtr[J[c] + 1]; ++p) {
                const int i = atColInd[p];
                if (marker_[i] == -1) {
                    marker_[i] = static_cast<int>(rows_.size());
                    rows_.push_back(i);
                }
            }
        const int ni = static_cast<int>(rows_.size());
        if (ni < nj) PreconditionerException::raise("malformed a matrix");
        const std::size_t size = Iterative::hostArrayCount(ni, nj);

        // A(I, J) column-major with leading dimension |I|; duplicates add up.
        dense_.assign(size, T(0));
        for (int c = 0; c < nj; ++c)
            for (int p = atRowPtr[J[c]]; p < atRowPtr[J[c] + 1]; ++p)
                dense_[static_cast<std::size_t>(c) * ni + marker_[atColInd[p]]] += atValues[p];
        const int unit = marker_[k];
        if (unit < 0) {
            for (int c = 0; c < nj; ++c)
                out[c] = T(0);
            return;
        }
        rhs_.assign(static_cast<std::size_t>(ni), T(0));
        rhs_[unit] = T(1);
        if (Iterative::HostBlas::GELS(ni, nj, dense_.data(), ni, rhs_.data(), ni) != 0)
            PreconditionerException::raise("gels failure");
        for (int c = 0; c < nj; ++c)
            out[c] = rhs_[c];
    }

private:
    std::vector<int> marker_;
    std::vector<int> rows_;
    Iterative::HostArray<T> dense_;
    Iterative::HostArray<T> rhs_;
};

} // namespace

template <typename T>
void spai(int m, int n, int, int base, const T* values, const int* rowPtr, const int* colInd, T* outValues,
          const int* outRowPtr, const int* outColInd) {
    if (base != 0) Iterative::NotImplementedException::raise("spai preconditioning");
    // Row j of A^T lists the rows i and values A(i, j) of column j of A.
    const int entries = rowPtr[m];
    std::vector<int> atRowPtr(static_cast<std::size_t>(n) + 1);
    std::vector<int> atColInd(static_cast<std::size_t>(entries));
    Iterative::HostArray<T> atValues(static_cast<std::size_t>(entries));
    Iterative::HostCsrTranspose(m, n, entries, 0, values, rowPtr, colInd, atValues.data(), atRowPtr.data(),
                                atColInd.data(), false);
    // Row k of M^T holds the rows J_k of column k of M, ascending.
    const TransposedPattern mt = transposePattern(n, m, outRowPtr, outColInd);
    Iterative::HostArray<T> mtValues(mt.colInd.size());

    parallelForEach(
        m, [m] { return std::make_unique<ColumnSolver<T>>(m); },
        [&](int k, ColumnSolver<T>& solver) {
            const int first = mt.rowPtr[k];
            solver.solve(k, mt.colInd.data() + first, mt.rowPtr[k + 1] - first, atValues, atRowPtr, atColInd,
                         mtValues.data() + first);
        });

    const std::int64_t total = static_cast<std::int64_t>(mt.colInd.size());
#pragma omp parallel for schedule(static)
    for (std::int64_t q = 0; q < total; ++q)
        outValues[mt.source[q]] = mtValues[q];
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void spai(int, int, int, int, const T*, const int*, const int*, T*, const int*, const int*);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace pc::host
