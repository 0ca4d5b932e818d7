// sparsolve on several processes (platform=mpi under mpirun). Rank 0 reads the files
// and scatters to every rank its block of rows, the blocks balanced by their number
// of entries; each rank solves its part through the MPI platform, and rank 0 gathers
// x, prints the report and writes the outputs. Matrix Market entries come in no
// particular row order, so a rank reading its own rows would still have to parse the
// whole file: one parse on rank 0 and a binary scatter cost less than P parses of the
// same text competing for the same disk and cores.
#pragma once

#include "vexasparse.h"

#include <vector>

namespace ranks {

// Starts MPI when the arguments ask for the MPI platform; false without MPI in the build.
bool start(int* argc, char*** argv, bool wanted);
void stop();
// Rank 0's value, on every rank (value itself when MPI is not running).
bool fromRankZero(bool value);
// Rank and number of processes of the run (0 and 1 when MPI is not running).
int rank();
int size();

// The array of v, null when v is empty (a rank with no rows passes no arrays).
template <typename T> T* orNull(std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
}
template <typename T> const T* orNull(const std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
}

// One rank's rows first .. first + rows - 1 of an n x n matrix in zero-based CSR with
// global column indices (sorted within each row), and its parts of x and b.
template <typename T> struct Block {
    int n = 0;
    int first = 0;
    int rows = 0;
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<T> values;
    std::vector<T> x, b;
};

// The row blocks of the one-based coordinate entries (row, column, value), balanced by
// entries: block r starts at the first row whose preceding entries reach r * nnz / P.
std::vector<int> balancedFirstRows(int n, const std::vector<int>& rows, int parts);

// Zero-based CSR of one-based coordinate entries, each row sorted by column
// (ILU(0) walks rows in order); duplicates stay separate entries, in file order.
template <typename T> struct SortedCsr {
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<T> values;
};
template <typename T>
SortedCsr<T> sortedCsr(int n, const std::vector<int>& rows, const std::vector<int>& columns,
                       const std::vector<T>& values);

// Rank 0's whole system (ok false when rank 0 failed to read it: every rank then
// returns false) scattered into blocks; the other ranks pass empty vectors.
template <typename T>
bool scatter(bool ok, int n, const std::vector<int>& rows, const std::vector<int>& columns,
             const std::vector<T>& values, const std::vector<T>& x, const std::vector<T>& b, Block<T>& block);
// x of every rank's block, whole on rank 0 (empty elsewhere).
template <typename T> std::vector<T> gather(const Block<T>& block);

// The block as the distributed data of the plan; its index arrays become one-based
// on the way, as the files count, so that the library names rows as they do.
vexaSparseStatus setData(vexaSparseHandle handle, vexaSparsePlan plan, Block<double>& block);
vexaSparseStatus setData(vexaSparseHandle handle, vexaSparsePlan plan, Block<vexaSparseComplexDouble>& block);

} // namespace ranks
