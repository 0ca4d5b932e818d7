// The MPI-free half of the rank helpers: how the rows are dealt and how a block is
// cut from the coordinate entries.
#include "sparsolve_ranks.h"

#include <algorithm>
#include <numeric>

namespace ranks {

std::vector<int> balancedFirstRows(int n, const std::vector<int>& rows, int parts) {
    std::vector<long long> perRow(static_cast<std::size_t>(n) + 1, 0);
    for (int r : rows)
        ++perRow[static_cast<std::size_t>(r)]; // one-based: row r counts at r, prefix below
    std::partial_sum(perRow.begin(), perRow.end(), perRow.begin());
    const long long nnz = perRow[static_cast<std::size_t>(n)];
    std::vector<int> first(static_cast<std::size_t>(parts) + 1, n);
    first[0] = 0;
    for (int p = 1; p < parts; ++p) {
        const long long target = nnz * p / parts;
        // The first row i whose preceding entries (perRow[i]) reach the target.
        first[p] = static_cast<int>(std::lower_bound(perRow.begin(), perRow.end(), target) - perRow.begin());
        first[p] = std::clamp(first[p], first[p - 1], n);
    }
    return first;
}

template <typename T>
SortedCsr<T> sortedCsr(int n, const std::vector<int>& rows, const std::vector<int>& columns,
                       const std::vector<T>& values) {
    const std::size_t nnz = rows.size();
    SortedCsr<T> csr;
    csr.rowPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int r : rows)
        ++csr.rowPtr[static_cast<std::size_t>(r)];
    std::partial_sum(csr.rowPtr.begin(), csr.rowPtr.end(), csr.rowPtr.begin());
    std::vector<int> order(nnz), next(csr.rowPtr.begin(), csr.rowPtr.end() - 1);
    for (std::size_t k = 0; k < nnz; ++k)
        order[static_cast<std::size_t>(next[rows[k] - 1]++)] = static_cast<int>(k);
    for (int i = 0; i < n; ++i)
        std::stable_sort(order.begin() + csr.rowPtr[i], order.begin() + csr.rowPtr[i + 1],
                         [&](int a, int c) { return columns[a] < columns[c]; });
    csr.colInd.resize(nnz);
    csr.values.resize(nnz);
    for (std::size_t k = 0; k < nnz; ++k) {
        csr.colInd[k] = columns[order[k]] - 1;
        csr.values[k] = values[order[k]];
    }
    return csr;
}

template SortedCsr<double> sortedCsr(int, const std::vector<int>&, const std::vector<int>&,
                                     const std::vector<double>&);
template SortedCsr<vexaSparseComplexDouble> sortedCsr(int, const std::vector<int>&, const std::vector<int>&,
                                                      const std::vector<vexaSparseComplexDouble>&);

namespace {

// Handed over one-based, as the files number rows and columns: the library's texts
// about the data (a value that is not finite) then count as the files do.
template <typename T> const vexaSparseCsrOptions* oneBased(Block<T>& k) {
    static const vexaSparseCsrOptions options{1};
    for (int& p : k.rowPtr)
        ++p;
    for (int& c : k.colInd)
        ++c;
    return &options;
}

} // namespace

// Without MPI in the library these report that it was built without it.
vexaSparseStatus setData(vexaSparseHandle handle, vexaSparsePlan plan, Block<double>& k) {
    return vexaSparseSetDdistributedcsrData(handle, plan, oneBased(k), k.first, k.rows,
                                            static_cast<int>(k.colInd.size()), orNull(k.values),
                                            k.rowPtr.data(), orNull(k.colInd), orNull(k.x), orNull(k.b));
}

vexaSparseStatus setData(vexaSparseHandle handle, vexaSparsePlan plan, Block<vexaSparseComplexDouble>& k) {
    return vexaSparseSetZdistributedcsrData(handle, plan, oneBased(k), k.first, k.rows,
                                            static_cast<int>(k.colInd.size()), orNull(k.values),
                                            k.rowPtr.data(), orNull(k.colInd), orNull(k.x), orNull(k.b));
}

} // namespace ranks
