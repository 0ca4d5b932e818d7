/*
 * Builds the MPI platform. It checks the caller's communicator and MPI's thread level, splits each
 * rank's distributed CSR rows into a diagonal block and an off-process block, and builds the
 * distributed matrix and vectors on one shared row layout. Steps that can fail on a single rank
 * run inside agree, so every rank raises the same failure. Operators and vectors need the layout
 * that prepareDistributed sets. Each solve runs between beforeSolve_ and afterSolve_, which set
 * and restore the OpenMP thread count.
 */
#include "platform/mpi/MpiPlatform.h"

#include "data/ScalarTypes.h"

#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "data/MatrixFree.h"
#include "platform/PlatformChecks.h"
#include "platform/mpi/MpiBlockDiagonal.h"
#include "platform/mpi/MpiCsrMatrix.h"
#include "platform/mpi/MpiVector.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace Iterative {

// The rank's rows split into the diagonal block (its own columns, renumbered from 0,
// zero-based) and the off-process block (ghost columns, numbered in increasing global
// order); entries keep their order within a row.
template <typename T> struct RowSplit {
    // Zero-based block, rows x rows, of the entries whose column this rank owns, with columns
    // shifted down by firstRow.
    std::shared_ptr<HostCsrMatrixAlloc<T>> diag;
    // Holds only rows with a ghost entry: off.rows lists their local indices, and off.rowPtr
    // starts at 0 with one more entry than off.rows.
    OffProcessBlock<T> off;
    // Global column of each ghost index, sorted and without duplicates; the halo plan is built
    // from it.
    std::vector<int> ghosts;
};

namespace {

MPI_Comm checkedCommunicator(const vexaSparseMpiOptions& options) {
    // A count of 0 leaves OpenMP's thread count as it is during solves.
    if (options.threadsPerRank < 0) ArgumentException::raise("platformOpts.threadsPerRank >= 0");
    int initialized = 0, finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    if (!initialized || finalized)
        ArgumentException::raise("MPI is not initialised (call MPI_Init_thread first)");
    // Every call of the library runs on the handle's worker thread, not the caller's.
    int level = MPI_THREAD_SINGLE;
    MPI_Query_thread(&level);
    if (level < MPI_THREAD_SERIALIZED)
        ArgumentException::raise(
            "MPI must be initialised with MPI_Init_thread at MPI_THREAD_SERIALIZED or higher: "
            "the library calls MPI from the handle's worker thread");
    // options.communicator holds a Fortran handle, which MPI_Comm_f2c converts.
    const MPI_Comm comm = MPI_Comm_f2c(static_cast<MPI_Fint>(options.communicator));
    // An unknown handle may convert to anything: ask MPI about it with errors returned
    // (they go to MPI_COMM_WORLD's handler) rather than fatal.
    MPI_Errhandler saved;
    MPI_Comm_get_errhandler(MPI_COMM_WORLD, &saved);
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    int size = 0;
    const bool valid = comm != MPI_COMM_NULL && MPI_Comm_size(comm, &size) == MPI_SUCCESS;
    // The saved handler is put back whatever the check found, and the handle that
    // MPI_Comm_get_errhandler returned is freed.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, saved);
    MPI_Errhandler_free(&saved);
    if (!valid) ArgumentException::raise("platformOpts.communicator names no communicator");
    return comm;
}

[[noreturn]] void rankFault(int rank, const std::string& fault) {
    DataFormatException::raise("rank " + std::to_string(rank) + ": " + fault);
}

// Row pointers are checked only when the rank has rows. Column indices are checked against 0..n-1
// after base is removed, and values are checked for finiteness in the second pass.
template <typename T> RowSplit<T> split(const DistributedCsrData<T>& d, int n, int base, int rank) {
    const int rows = d.localRows, first = d.firstRow;
    const int* rp = d.rowPtr;
    if (rows > 0) {
        if (rp[0] != base) rankFault(rank, "rowPtr[0] must be the index base");
        for (int i = 0; i < rows; ++i)
            if (rp[i + 1] < rp[i]) rankFault(rank, "row pointers must not decrease");
        if (rp[rows] - base != d.localNnz)
            rankFault(rank, "rowPtr[localRows] must be localNnz + the index base");
    }
    const auto own = [&](int c) { return c >= first && c < first + rows; };
    std::vector<int> ghosts;
    int diagNnz = 0;
    for (int k = 0; k < d.localNnz; ++k) {
        const int c = d.colInd[k] - base;
        if (c < 0 || c >= n) rankFault(rank, "column index out of range 0.." + std::to_string(n - 1));
        if (own(c))
            ++diagNnz;
        else
            ghosts.push_back(c);
    }
    // Example: a rank owns rows 4..7 of n = 12 with base 0, and one row has columns 9, 5, 2.
    // Column 5 goes to the diagonal block as column 1. ghosts becomes {2, 9}, so column 2 gets
    // ghost index 0 and column 9 gets ghost index 1.
    std::sort(ghosts.begin(), ghosts.end());
    ghosts.erase(std::unique(ghosts.begin(), ghosts.end()), ghosts.end());

    RowSplit<T> s;
    s.diag = std::make_shared<HostCsrMatrixAlloc<T>>(rows, rows, diagNnz, IndexType::ZeroBased);
    OffProcessBlock<T>& off = s.off;
    off.rowPtr.push_back(0);
    int* dp = s.diag->rowPtr();
    int kd = 0;
    for (int i = 0; i < rows; ++i) {
        dp[i] = kd;
        // A row that adds no ghost entry gets no entry in off.rows.
        const std::size_t offBefore = off.ghost.size();
        for (int k = rp[i] - base; k < rp[i + 1] - base; ++k) {
            const int c = d.colInd[k] - base;
            if (!vexa::IsFinite(d.a[k]))
                rankFault(rank,
                          nonFiniteValueFault(static_cast<long long>(first) + i + base, c + base, base));
            if (own(c)) {
                s.diag->colInd()[kd] = c - first;
                s.diag->val()[kd++] = d.a[k];
            } else {
                off.ghost.push_back(
                    static_cast<int>(std::lower_bound(ghosts.begin(), ghosts.end(), c) - ghosts.begin()));
                off.values.push_back(d.a[k]);
            }
        }
        if (off.ghost.size() > offBefore) {
            off.rows.push_back(i);
            off.rowPtr.push_back(static_cast<int>(off.ghost.size()));
        }
    }
    dp[rows] = kd;
    s.ghosts = std::move(ghosts);
    return s;
}

} // namespace

// options_ is declared before comm_, so it is filled before checkedCommunicator reads it.
MpiPlatform::MpiPlatform(const Context& context, const vexaSparseMpiOptions* options)
    : PlatformBase(context), options_(copyOrDefault(options)),
      comm_(std::make_shared<const MpiComm>(checkedCommunicator(options_))) {}

template <typename Format> void MpiPlatform::prepare_(const Format&) {
    NotImplementedException::raise("the mpi platform takes distributed csr data only");
}

template <typename T> void MpiPlatform::prepareDistributed(const DistributedCsrDataFormat<T>& f) {
    const DistributedCsrData<T>& d = f.data;
    const MpiComm& comm = *comm_;
    order_ = nullptr;

    // The blocks must follow each other in rank order from row 0: every rank sees all
    // of them and reaches the same verdict.
    const std::vector<long long> firsts = comm.gather(d.firstRow), counts = comm.gather(d.localRows);
    auto layout = std::make_shared<MpiLayout>();
    layout->comm = comm_;
    layout->first.assign(static_cast<std::size_t>(comm.size()) + 1, 0);
    // Example: three ranks with firstRow 0, 5, 5 and localRows 5, 0, 7 give first = {0, 5, 5, 12}
    // and n = 12. Every rank checks the same gathered values, so a raise happens on all of them
    // without an agreement.
    long long next = 0;
    for (int r = 0; r < comm.size(); ++r) {
        if (firsts[r] != next)
            DataFormatException::raise("the row blocks must tile 0..n-1 in rank order: rank " +
                                       std::to_string(r) + " starts at row " + std::to_string(firsts[r]) +
                                       ", expected " + std::to_string(next));
        next += counts[r];
        // The running total is a long long, so the check comes before it is narrowed to int.
        if (next > INT_MAX)
            DataFormatException::raise("the row blocks hold more than 2147483647 rows in all");
        layout->first[r + 1] = static_cast<int>(next);
    }
    layout->n = static_cast<int>(next);

    RowSplit<T> s;
    // An indexing of 1 means one-based; any other value is taken as zero-based. Bad rows on one
    // rank make every rank raise that rank's fault.
    comm.agree([&] { s = split(d, layout->n, f.options.indexing == 1 ? 1 : 0, comm.rank()); });
    std::shared_ptr<Matrix<T>> A;
    // Building the matrix also builds its halo plan, so this step is agreed too.
    comm.agree([&] { A = std::make_shared<MpiCsrMatrix<T>>(layout, s.diag, std::move(s.off), s.ghosts); });
    A_.get<T>() = A;
    x_.get<T>() = std::make_shared<MpiVector<T>>(layout, d.x);
    b_.get<T>() = std::make_shared<MpiVector<T>>(layout, static_cast<const T*>(d.b));
    // layout_ is set last; adopt_, rankOperator_ and makeVector_ raise until it exists.
    layout_ = layout;
}

// The worker thread runs the solve: its OpenMP count is the one the kernels use.
template <typename T> void MpiPlatform::beforeSolve_(const CallerVectors<T>&) {
    if (options_.threadsPerRank <= 0) return;
    // The worker thread's own count is saved so that afterSolve_ or abandonSolve can restore it.
    savedThreads_ = omp_get_max_threads();
    omp_set_num_threads(options_.threadsPerRank);
}

template <typename T> void MpiPlatform::afterSolve_(const CallerVectors<T>&) {
    restoreThreads();
}

void MpiPlatform::restoreThreads() noexcept {
    if (options_.threadsPerRank > 0 && savedThreads_ > 0) omp_set_num_threads(savedThreads_);
    // Clearing savedThreads_ makes any later restore do nothing until the next beforeSolve_.
    savedThreads_ = 0;
}

template <typename T>
std::shared_ptr<const HostCsrMatrix<T>> MpiPlatform::hostCsr_(const Matrix<T>& A) const {
    const auto* D = dynamic_cast<const MpiCsrMatrix<T>*>(&A);
    if (!D) InternalException::raise("the mpi platform's matrix is no distributed csr matrix");
    return D->diagonalBlock();
}

template <typename T>
std::shared_ptr<Matrix<T>> MpiPlatform::adopt_(std::shared_ptr<HostCsrMatrix<T>> M) const {
    if (!layout_) InternalException::raise("an operator adopted before the data were prepared");
    return std::make_shared<MpiBlockDiagonal<T>>(layout_, std::move(M));
}

template <typename T>
std::shared_ptr<Matrix<T>> MpiPlatform::rankOperator_(std::shared_ptr<Matrix<T>> local) const {
    if (!layout_) InternalException::raise("an operator adopted before the data were prepared");
    // The local operator must be square with this rank's row count, since it is applied to the
    // rank's parts of x and y.
    if (local->m() != layout_->localRows() || local->n() != layout_->localRows())
        InternalException::raise("a rank's operator of another size than its rows");
    return std::make_shared<MpiBlockDiagonal<T>>(layout_, std::move(local));
}

template <typename T> std::shared_ptr<Vector<T>> MpiPlatform::makeVector_(T*, int n) const {
    // The pointer only selects T; n must equal the global row count, and the storage comes from
    // the layout.
    if (!layout_ || n != layout_->n)
        InternalException::raise("vector length other than the distributed system's");
    std::shared_ptr<Vector<T>> v;
    // Every rank makes its vectors at the same points: a rank out of memory fails them all.
    comm_->agree([&] { v = std::make_shared<MpiVector<T>>(layout_); });
    return v;
}

template <typename T> std::shared_ptr<Matrix<T>> MpiPlatform::makeCsrMatrix_(T*, int, int, IndexType) const {
    NotImplementedException::raise("a csr matrix of the mpi platform");
}

void MpiPlatform::copyFromDistributed(void* host, const void* local, std::size_t elementBytes) const {
    // Only this rank's localRows elements are copied; with no layout or no rows, nothing is.
    const std::size_t bytes = elementBytes * static_cast<std::size_t>(layout_ ? layout_->localRows() : 0);
    if (bytes > 0) std::memcpy(host, local, bytes);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void MpiPlatform::prepare_(const CooDataFormat<T>&);                                            \
    template void MpiPlatform::prepare_(const CsrDataFormat<T>&);                                            \
    template void MpiPlatform::prepare_(const CscDataFormat<T>&);                                            \
    template void MpiPlatform::prepare_(const MatrixFreeDataFormat<T>&);                                     \
    template void MpiPlatform::prepareDistributed(const DistributedCsrDataFormat<T>&);                       \
    template std::shared_ptr<Vector<T>> MpiPlatform::makeVector_(T*, int) const;                             \
    template std::shared_ptr<Matrix<T>> MpiPlatform::makeCsrMatrix_(T*, int, int, IndexType) const;          \
    template std::shared_ptr<const HostCsrMatrix<T>> MpiPlatform::hostCsr_(const Matrix<T>&) const;          \
    template std::shared_ptr<Matrix<T>> MpiPlatform::adopt_(std::shared_ptr<HostCsrMatrix<T>>) const;        \
    template std::shared_ptr<Matrix<T>> MpiPlatform::rankOperator_(std::shared_ptr<Matrix<T>>) const;        \
    template void MpiPlatform::beforeSolve_(const CallerVectors<T>&);                                        \
    template void MpiPlatform::afterSolve_(const CallerVectors<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
