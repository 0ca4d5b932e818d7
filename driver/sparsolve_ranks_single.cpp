// The rank helpers in a build without MPI: one process, rank 0 of 1, which owns the
// whole system. (platform=mpi stops earlier there: the library refuses the platform.)
#include "sparsolve_ranks.h"

#include <numeric>

namespace ranks {

// Returns false when the MPI platform is asked for, since this build cannot start MPI, and true
// otherwise.
bool start(int*, char***, bool wanted) {
    return !wanted;
}
void stop() {}
bool fromRankZero(bool value) {
    return value;
}
int rank() {
    return 0;
}
int size() {
    return 1;
}

template <typename T>
bool scatter(bool ok, int n, const std::vector<int>& rows, const std::vector<int>& columns,
             const std::vector<T>& values, const std::vector<T>& x, const std::vector<T>& b,
             Block<T>& block) {
    // A failed read returns false here, as it does on several ranks.
    if (!ok) return false;
    SortedCsr<T> csr = sortedCsr(n, rows, columns, values);
    // The whole system becomes one block that starts at row 0 and holds all n rows.
    block.n = block.rows = n;
    block.first = 0;
    block.rowPtr = std::move(csr.rowPtr);
    block.colInd = std::move(csr.colInd);
    block.values = std::move(csr.values);
    // x and b are copied, so writes to the block's x leave the caller's x unchanged.
    block.x = x;
    block.b = b;
    return true;
}

// The single block covers every row, so its x is the whole solution.
template <typename T> std::vector<T> gather(const Block<T>& block) {
    return block.x;
}

template bool scatter(bool, int, const std::vector<int>&, const std::vector<int>&, const std::vector<double>&,
                      const std::vector<double>&, const std::vector<double>&, Block<double>&);
template bool scatter(bool, int, const std::vector<int>&, const std::vector<int>&,
                      const std::vector<vexaSparseComplexDouble>&,
                      const std::vector<vexaSparseComplexDouble>&,
                      const std::vector<vexaSparseComplexDouble>&, Block<vexaSparseComplexDouble>&);
template std::vector<double> gather(const Block<double>&);
template std::vector<vexaSparseComplexDouble> gather(const Block<vexaSparseComplexDouble>&);

} // namespace ranks
