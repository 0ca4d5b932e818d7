// Shared pieces of the MPI platform tests: the world's rank and size, row blocks of a
// shared matrix for this rank, one distributed solve through the exported interface
// with x gathered back whole, and checks that every rank saw the same thing.
#pragma once

#include "krylov/KrylovTestSupport.h"

#include <mpi.h>

#include <numeric>
#include <string>
#include <vector>

namespace mpitest {

using namespace krylovtest;

inline int rank() {
    int r = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    return r;
}
inline int size() {
    int s = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &s);
    return s;
}

// How the rows are dealt: evenly, unevenly (rank r gets a share growing with r, the
// last rank the rest), or with rank 0 (and every second rank) owning no row.
enum class Blocks { Even, Uneven, EmptyRanks };

inline std::vector<int> blockSizes(int n, Blocks how) {
    const int p = size();
    std::vector<int> rows(static_cast<std::size_t>(p), 0);
    if (how == Blocks::Even) {
        for (int r = 0; r < p; ++r)
            rows[r] = n / p + (r < n % p ? 1 : 0);
    } else if (how == Blocks::Uneven) {
        int left = n;
        for (int r = 0; r + 1 < p; ++r)
            left -= rows[r] = n * (r + 1) / (p * (p + 1));
        rows[p - 1] = left;
    } else {
        // Ranks 0, 2, ... own nothing, unless that leaves no rank at all with rows.
        std::vector<int> owners;
        for (int r = 0; r < p; ++r)
            if (r % 2 == 1 || p == 1) owners.push_back(r);
        for (std::size_t k = 0; k < owners.size(); ++k)
            rows[owners[k]] = n / static_cast<int>(owners.size()) +
                              (static_cast<int>(k) < n % static_cast<int>(owners.size()) ? 1 : 0);
    }
    return rows;
}

inline int firstRowOf(const std::vector<int>& rows, int r) {
    return std::accumulate(rows.begin(), rows.begin() + r, 0);
}

// The exported distributed setter of each precision.
template <typename T> struct DistApi;
template <> struct DistApi<float> { static constexpr auto set = &vexaSparseSetSdistributedcsrData; };
template <> struct DistApi<double> { static constexpr auto set = &vexaSparseSetDdistributedcsrData; };
template <> struct DistApi<vexa::Complex<float>> {
    static constexpr auto set = &vexaSparseSetCdistributedcsrData;
};
template <> struct DistApi<vexa::Complex<double>> {
    static constexpr auto set = &vexaSparseSetZdistributedcsrData;
};

// This rank's rows first .. first + rows - 1 of A, with global column indices.
template <typename T> struct Block {
    int first = 0;
    int rows = 0;
    std::vector<int> rowPtr{0};
    std::vector<int> colInd;
    std::vector<T> val;
    int nnz() const { return static_cast<int>(colInd.size()); }
};

template <typename T> Block<T> blockOf(const Csr<T>& A, int first, int rows, int base = 0) {
    Block<T> b;
    b.first = first;
    b.rows = rows;
    b.rowPtr.assign(1, base);
    for (int i = first; i < first + rows; ++i) {
        for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k) {
            b.colInd.push_back(A.colInd[k] + base);
            b.val.push_back(A.val[k]);
        }
        b.rowPtr.push_back(static_cast<int>(b.colInd.size()) + base);
    }
    return b;
}

inline vexaSparseStatus setMpi(Session& s, int threads = 1) {
    vexaSparseMpiOptions o{};
    vexaSparseMpiOptionsInit(s.handle, &o);
    o.threadsPerRank = threads;
    return vexaSparseSetMpiPlatform(s.handle, s.plan, &o);
}

// Sets this rank's block and parts of x and b on a plan of the MPI platform.
template <typename T>
vexaSparseStatus setBlock(Session& s, Block<T>& blk, std::vector<T>& x, const std::vector<T>& b,
                          int indexing = 0) {
    const vexaSparseCsrOptions o{indexing};
    return DistApi<T>::set(s.handle, s.plan, &o, blk.first, blk.rows, blk.nnz(), pub(blk.val.data()),
                           blk.rowPtr.data(), blk.colInd.data(), pub(x.data() + blk.first),
                           pub(b.data() + blk.first));
}

// x of every rank, each rank's rows given by rows[r], into a whole vector on every rank.
template <typename T> std::vector<T> gather(const std::vector<T>& whole, const std::vector<int>& rows) {
    const int p = size();
    std::vector<int> counts(static_cast<std::size_t>(p)), starts(static_cast<std::size_t>(p));
    for (int r = 0; r < p; ++r) {
        counts[r] = rows[r] * static_cast<int>(sizeof(T));
        starts[r] = firstRowOf(rows, r) * static_cast<int>(sizeof(T));
    }
    std::vector<T> out(whole.size());
    const int me = rank();
    MPI_Allgatherv(reinterpret_cast<const char*>(whole.data()) + starts[me], counts[me], MPI_BYTE, out.data(),
                   counts.data(), starts.data(), MPI_BYTE, MPI_COMM_WORLD);
    return out;
}

// True when every rank passes the same text.
inline bool sameOnAllRanks(const std::string& text) {
    int length = static_cast<int>(text.size()), longest = 0, shortest = 0;
    MPI_Allreduce(&length, &longest, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Allreduce(&length, &shortest, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (longest != shortest) return false;
    std::string first = text;
    MPI_Bcast(first.data(), length, MPI_CHAR, 0, MPI_COMM_WORLD);
    int same = first == text ? 1 : 0, all = 0;
    MPI_Allreduce(&same, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return all != 0;
}
inline bool sameOnAllRanks(long long value) {
    return sameOnAllRanks(std::to_string(value));
}

// One distributed solve: the outcome on this rank and x gathered whole.
template <typename T> struct Outcome {
    vexaSparseStatus status = vexaSparseNoError;
    vexaSparseResult result{};
    std::string text;
    std::vector<T> x;
};

template <typename T, typename Setup>
Outcome<T> solveDistributed(const Csr<T>& A, const std::vector<T>& b, const std::vector<int>& rows,
                            const Method& m, Setup&& preconditioner, vexaSparseConfig config,
                            int indexing = 0) {
    Session s;
    Outcome<T> out;
    EXPECT_EQ(setMpi(s), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(setMethod(s, m), vexaSparseNoError) << s.lastStatus();
    preconditioner(s);
    const int me = rank();
    Block<T> blk = blockOf(A, firstRowOf(rows, me), rows[me], indexing);
    std::vector<T> x(static_cast<std::size_t>(A.n), scalar<T>(0));
    EXPECT_EQ(setBlock(s, blk, x, b, indexing), vexaSparseNoError) << s.lastStatus();
    out.status = vexaSparseExecutePlan(s.handle, s.plan, &config, &out.result);
    out.text = s.lastStatus();
    out.x = gather(x, rows);
    return out;
}

template <typename T, typename Setup>
Outcome<T> solveOnHost(const Csr<T>& A, const std::vector<T>& b, const Method& m, Setup&& preconditioner,
                       vexaSparseConfig config) {
    Session s;
    Outcome<T> out;
    EXPECT_EQ(setMethod(s, m), vexaSparseNoError) << s.lastStatus();
    preconditioner(s);
    Csr<T> copy = A;
    out.x.assign(static_cast<std::size_t>(A.n), scalar<T>(0));
    EXPECT_EQ(Api<T>::csr(s.handle, s.plan, nullptr, A.n, A.nnz(), pub(copy.val.data()), copy.rowPtr.data(),
                          copy.colInd.data(), pub(out.x.data()), pub(b.data())),
              vexaSparseNoError)
        << s.lastStatus();
    out.status = vexaSparseExecutePlan(s.handle, s.plan, &config, &out.result);
    out.text = s.lastStatus();
    return out;
}

} // namespace mpitest
