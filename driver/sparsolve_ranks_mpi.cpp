// The rank helpers with MPI: start and stop, the scatter of rank 0's system and the
// gather of x.
#include "sparsolve_ranks.h"

#include <mpi.h>

#include <algorithm>
#include <numeric>

namespace ranks {

namespace {

// Set by start only when MPI was started; while false, rank and size answer 0 and 1, fromRankZero
// returns its argument and stop does nothing.
bool running = false;

// A scalar as an MPI datatype of its own size, for counts in elements.
template <typename T> MPI_Datatype elementType() {
    // Created and committed on the first call for each T, which must come after start, and reused
    // after that; being one element wide, it keeps the Scatterv and Gatherv counts and
    // displacements in elements.
    static MPI_Datatype type = [] {
        MPI_Datatype t;
        MPI_Type_contiguous(static_cast<int>(sizeof(T)), MPI_BYTE, &t);
        MPI_Type_commit(&t);
        return t;
    }();
    return type;
}

} // namespace

bool start(int* argc, char*** argv, bool wanted) {
    // Without the MPI platform nothing starts and running stays false, so the run acts as one
    // process.
    if (!wanted) return true;
    int provided = MPI_THREAD_SINGLE;
    // The library calls MPI from its worker thread.
    MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
    running = true;
    return true;
}

// Finalizes only what start began, and clears the flag so that a second call does nothing.
void stop() {
    if (running) MPI_Finalize();
    running = false;
}

// This is a broadcast when MPI runs, so every rank must call it at the same point of the run.
bool fromRankZero(bool value) {
    if (!running) return value;
    int v = value ? 1 : 0;
    MPI_Bcast(&v, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return v != 0;
}

int rank() {
    int r = 0;
    if (running) MPI_Comm_rank(MPI_COMM_WORLD, &r);
    return r;
}

int size() {
    int s = 1;
    if (running) MPI_Comm_size(MPI_COMM_WORLD, &s);
    return s;
}

template <typename T>
bool scatter(bool ok, int n, const std::vector<int>& rows, const std::vector<int>& columns,
             const std::vector<T>& values, const std::vector<T>& x, const std::vector<T>& b,
             Block<T>& block) {
    const int p = size(), me = rank();
    // The flag and n travel in one broadcast, so the other ranks, which pass no system, learn n;
    // when rank 0 failed, every rank returns false here, before any other collective call.
    int head[2] = {ok ? 1 : 0, n};
    MPI_Bcast(head, 2, MPI_INT, 0, MPI_COMM_WORLD);
    if (!head[0]) return false;
    n = head[1];

    // Rank 0: the whole matrix in CSR, cut into the blocks.
    std::vector<int> first(static_cast<std::size_t>(p) + 1), rowLength, colInd;
    std::vector<T> sorted;
    std::vector<int> nnzOf(static_cast<std::size_t>(p), 0), nnzStart(static_cast<std::size_t>(p), 0);
    // Only rank 0 fills these; elsewhere first is just the receive buffer, and nnzOf, nnzStart and
    // the arrays stay unused. With row entries 1, 3, 1, 3 and two ranks, first is 0, 2, 4 and
    // rowPtr is 0, 1, 4, 5, 8, so nnzStart is 0, 4 and nnzOf is 4, 4.
    if (me == 0) {
        first = balancedFirstRows(n, rows, p);
        SortedCsr<T> csr = sortedCsr(n, rows, columns, values);
        const std::vector<int>& rowPtr = csr.rowPtr;
        colInd = std::move(csr.colInd);
        sorted = std::move(csr.values);
        rowLength.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            rowLength[i] = rowPtr[i + 1] - rowPtr[i];
        for (int r = 0; r < p; ++r) {
            nnzStart[r] = rowPtr[first[r]];
            nnzOf[r] = rowPtr[first[r + 1]] - rowPtr[first[r]];
        }
    }
    // With first on every rank, each block's row count follows, and first doubles as the
    // displacements of the per-row arrays because the blocks follow each other in row order.
    MPI_Bcast(first.data(), p + 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<int> rowsOf(static_cast<std::size_t>(p));
    for (int r = 0; r < p; ++r)
        rowsOf[r] = first[r + 1] - first[r];
    int localNnz = 0;
    MPI_Scatter(nnzOf.data(), 1, MPI_INT, &localNnz, 1, MPI_INT, 0, MPI_COMM_WORLD);

    block.n = n;
    block.first = first[me];
    block.rows = rowsOf[me];
    std::vector<int> lengths(static_cast<std::size_t>(block.rows));
    // Lengths are sent rather than row pointers, since rank 0's pointers count from the start of
    // the whole matrix; the partial sum below turns lengths 1, 3 into the local pointers 0, 1, 4.
    MPI_Scatterv(orNull(rowLength), rowsOf.data(), first.data(), MPI_INT, orNull(lengths), block.rows,
                 MPI_INT, 0, MPI_COMM_WORLD);
    block.rowPtr.assign(static_cast<std::size_t>(block.rows) + 1, 0);
    std::partial_sum(lengths.begin(), lengths.end(), block.rowPtr.begin() + 1);
    block.colInd.resize(static_cast<std::size_t>(localNnz));
    block.values.resize(static_cast<std::size_t>(localNnz));
    MPI_Scatterv(orNull(colInd), nnzOf.data(), nnzStart.data(), MPI_INT, orNull(block.colInd), localNnz,
                 MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Scatterv(orNull(sorted), nnzOf.data(), nnzStart.data(), elementType<T>(), orNull(block.values),
                 localNnz, elementType<T>(), 0, MPI_COMM_WORLD);
    block.x.resize(static_cast<std::size_t>(block.rows));
    block.b.resize(static_cast<std::size_t>(block.rows));
    MPI_Scatterv(orNull(x), rowsOf.data(), first.data(), elementType<T>(), orNull(block.x), block.rows,
                 elementType<T>(), 0, MPI_COMM_WORLD);
    MPI_Scatterv(orNull(b), rowsOf.data(), first.data(), elementType<T>(), orNull(block.b), block.rows,
                 elementType<T>(), 0, MPI_COMM_WORLD);
    return true;
}

// Each block's row count and first row tell rank 0 where its part of x goes; the other ranks get
// an empty vector.
template <typename T> std::vector<T> gather(const Block<T>& block) {
    const int p = size(), me = rank();
    std::vector<int> rowsOf(static_cast<std::size_t>(p)), first(static_cast<std::size_t>(p));
    MPI_Gather(&block.rows, 1, MPI_INT, rowsOf.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Gather(&block.first, 1, MPI_INT, first.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<T> x(me == 0 ? static_cast<std::size_t>(block.n) : 0);
    MPI_Gatherv(orNull(block.x), block.rows, elementType<T>(), orNull(x), rowsOf.data(), first.data(),
                elementType<T>(), 0, MPI_COMM_WORLD);
    return x;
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
