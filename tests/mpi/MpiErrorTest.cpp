// Failures on the MPI platform end every rank alike: the same status and the same
// text on every rank, whichever rank found the fault, and no rank left waiting. Stop
// requests (an interrupt on rank 0's handle, a monitor of rank 0) stop every rank at
// the same iteration.
#include "mpi/MpiTestSupport.h"

#include <atomic>

#include <omp.h>

namespace mpitest {
namespace {

struct Failure {
    vexaSparseStatus status;
    std::string text;
};

// Runs CG with `pc` on the Laplacian after `spoil` has had its way with this rank's
// block; returns this rank's status and text.
template <typename Spoil> Failure runSpoiled(Spoil&& spoil, void (*pc)(Session&) = noPreconditioner) {
    const Csr<double> A = poisson2D<double>(12);
    const std::vector<double> b = rhs<double>(A.n);
    const std::vector<int> rows = blockSizes(A.n, Blocks::Even);
    Session s;
    EXPECT_EQ(setMpi(s), vexaSparseNoError) << s.lastStatus();
    s.cg();
    pc(s);
    Block<double> blk = blockOf(A, firstRowOf(rows, rank()), rows[rank()]);
    std::vector<double> x(static_cast<std::size_t>(A.n), 0.0);
    spoil(blk);
    EXPECT_EQ(setBlock(s, blk, x, b), vexaSparseNoError) << s.lastStatus();
    vexaSparseResult r{};
    const vexaSparseConfig c = s.config();
    const vexaSparseStatus status = s.execute(c, r);
    return {status, s.lastStatus()};
}

void ilu0(Session& s) {
    ASSERT_EQ(vexaSparseSetIlu0Preconditioner(s.handle, s.plan, nullptr), vexaSparseNoError);
}

TEST(MpiErrors, blocks_that_do_not_tile_the_rows_are_refused_on_every_rank) {
    const int last = size() - 1;
    // The last rank starts one row late: a gap (or, alone, a block not starting at 0).
    const Failure f = runSpoiled([&](Block<double>& blk) {
        if (rank() == last) ++blk.first;
    });
    EXPECT_EQ(f.status, vexaSparseDataFormatError) << f.text;
    EXPECT_NE(f.text.find("the row blocks must tile 0..n-1 in rank order: rank " + std::to_string(last)),
              std::string::npos)
        << f.text;
    EXPECT_TRUE(sameOnAllRanks(f.text)) << f.text;
}

TEST(MpiErrors, a_bad_column_on_one_rank_fails_every_rank_with_its_text) {
    const int last = size() - 1;
    const Failure f = runSpoiled([&](Block<double>& blk) {
        if (rank() == last) blk.colInd.back() = 144; // n is 144
    });
    EXPECT_EQ(f.status, vexaSparseDataFormatError) << f.text;
    EXPECT_EQ(f.text, "error: rank " + std::to_string(last) + ": column index out of range 0..143");
    EXPECT_TRUE(sameOnAllRanks(f.text)) << f.text;
}

TEST(MpiErrors, bad_row_pointers_on_one_rank_fail_every_rank) {
    const Failure f = runSpoiled([&](Block<double>& blk) {
        if (rank() == 0) blk.rowPtr[1] = blk.rowPtr[2] + 1;
    });
    EXPECT_EQ(f.status, vexaSparseDataFormatError) << f.text;
    EXPECT_EQ(f.text, "error: rank 0: row pointers must not decrease");
    EXPECT_TRUE(sameOnAllRanks(f.text)) << f.text;
}

// A missing diagonal entry in the last rank's block only: ILU(0) fails there alone.
TEST(MpiErrors, a_preconditioner_failing_on_one_rank_fails_every_rank) {
    const int last = size() - 1;
    const Failure f = runSpoiled(
        [&](Block<double>& blk) {
            if (rank() != last) return;
            for (int k = blk.rowPtr[0]; k < blk.rowPtr[1]; ++k)
                if (blk.colInd[k] == blk.first) blk.val[k] = 0.0;
        },
        ilu0);
    EXPECT_EQ(f.status, vexaSparsePreconditionerError) << f.text;
    EXPECT_TRUE(sameOnAllRanks(f.text)) << f.text;
}

int recordThreads(void* seen, int, double) {
    *static_cast<int*>(seen) = omp_get_max_threads();
    return 0;
}

// A solve that ends in an error after the platform set the worker's thread count
// gives the worker its own count back: a later plan of the handle that leaves the
// count to OpenMP runs with it.
TEST(MpiErrors, a_failed_solve_gives_the_worker_its_thread_count_back) {
    const Csr<double> A = poisson2D<double>(12);
    const std::vector<double> b = rhs<double>(A.n);
    const std::vector<int> rows = blockSizes(A.n, Blocks::Even);
    const int own = omp_get_max_threads(); // a new thread starts with the process's count
    Session s;
    ASSERT_EQ(setMpi(s, own + 2), vexaSparseNoError) << s.lastStatus();
    s.cg();
    ilu0(s);
    Block<double> spoiled = blockOf(A, firstRowOf(rows, rank()), rows[rank()]);
    for (int k = spoiled.rowPtr[0]; k < spoiled.rowPtr[1]; ++k)
        if (spoiled.colInd[k] == spoiled.first) spoiled.val[k] = 0.0;
    std::vector<double> x(static_cast<std::size_t>(A.n), 0.0);
    ASSERT_EQ(setBlock(s, spoiled, x, b), vexaSparseNoError) << s.lastStatus();
    vexaSparseResult r{};
    ASSERT_EQ(s.execute(s.config(), r), vexaSparsePreconditionerError) << s.lastStatus();

    const vexaSparsePlan failed = s.plan;
    ASSERT_EQ(vexaSparseCreatePlan(s.handle, &s.plan), vexaSparseNoError);
    ASSERT_EQ(setMpi(s, 0), vexaSparseNoError) << s.lastStatus();
    s.cg();
    Block<double> blk = blockOf(A, firstRowOf(rows, rank()), rows[rank()]);
    ASSERT_EQ(setBlock(s, blk, x, b), vexaSparseNoError) << s.lastStatus();
    int seen = -1;
    ASSERT_EQ(vexaSparseSetMonitor(s.handle, s.plan, recordThreads, &seen), vexaSparseNoError);
    EXPECT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(seen, own);
    EXPECT_EQ(vexaSparseDestroyPlan(failed), vexaSparseNoError);
}

// y = x on each rank's part.
void identity(char, const double* x, double* y, void* rows) {
    for (int i = 0; i < *static_cast<int*>(rows); ++i)
        y[i] = x[i];
}

// A user preconditioner is called on each rank with its parts of x and y; a rank
// without the function fails every rank before the solve, not itself alone in it.
TEST(MpiErrors, a_user_preconditioner_missing_on_one_rank_fails_every_rank) {
    static int rows = 0;
    const Failure ok = runSpoiled(
        [](Block<double>& blk) { rows = blk.rows; },
        [](Session& s) {
            vexaSparseUserDefinedOptions o{nullptr, identity, nullptr, nullptr};
            ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(s.handle, s.plan, &o, &rows), vexaSparseNoError);
        });
    EXPECT_EQ(ok.status, vexaSparseNoError) << ok.text;
    const Failure f = runSpoiled(
        [](Block<double>& blk) { rows = blk.rows; },
        [](Session& s) {
            vexaSparseUserDefinedOptions o{nullptr, rank() == size() - 1 ? nullptr : identity, nullptr,
                                           nullptr};
            ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(s.handle, s.plan, &o, &rows), vexaSparseNoError);
        });
    EXPECT_EQ(f.status, vexaSparsePreconditionerError) << f.text;
    EXPECT_EQ(f.text,
              "preconditioner error: invalid function pointer to double precision application function");
    EXPECT_TRUE(sameOnAllRanks(f.text)) << f.text;
}

TEST(MpiErrors, other_data_formats_and_platforms_are_refused) {
    const Csr<double> A = poisson2D<double>(4);
    std::vector<double> x(16, 0.0), b = rhs<double>(16);
    {
        Session s;
        ASSERT_EQ(setMpi(s), vexaSparseNoError) << s.lastStatus();
        s.cg();
        Csr<double> copy = A;
        ASSERT_EQ(vexaSparseSetDcsrData(s.handle, s.plan, nullptr, 16, copy.nnz(), copy.val.data(),
                                        copy.rowPtr.data(), copy.colInd.data(), x.data(), b.data()),
                  vexaSparseNoError);
        vexaSparseResult r{};
        EXPECT_EQ(s.execute(s.config(), r), vexaSparseFeatureNotImplemented);
        EXPECT_EQ(s.lastStatus(),
                  "feature not implemented: the mpi platform takes distributed csr data only");
    }
    {
        Session s;
        s.cg();
        Block<double> blk = blockOf(A, 0, 16);
        ASSERT_EQ(setBlock(s, blk, x, b), vexaSparseNoError) << s.lastStatus();
        vexaSparseResult r{};
        EXPECT_EQ(s.execute(s.config(), r), vexaSparseFeatureNotImplemented);
        EXPECT_EQ(s.lastStatus(), "feature not implemented: distributed csr data need the mpi platform");
    }
}

TEST(MpiErrors, options_are_checked) {
    Session s;
    vexaSparseMpiOptions o{};
    ASSERT_EQ(vexaSparseMpiOptionsInit(s.handle, &o), vexaSparseNoError);
    EXPECT_EQ(o.communicator, static_cast<int>(MPI_Comm_c2f(MPI_COMM_WORLD)));
    EXPECT_EQ(o.threadsPerRank, 0);
    o.threadsPerRank = -1;
    EXPECT_EQ(vexaSparseSetMpiPlatform(s.handle, s.plan, &o), vexaSparseArgumentError);
    EXPECT_EQ(s.lastStatus(), "argument error: platformOpts.threadsPerRank >= 0");
    o.threadsPerRank = 0;
    o.communicator = 1 << 30;
    EXPECT_EQ(vexaSparseSetMpiPlatform(s.handle, s.plan, &o), vexaSparseArgumentError);
    EXPECT_EQ(s.lastStatus(), "argument error: platformOpts.communicator names no communicator");
    char buf[64];
    ASSERT_EQ(vexaSparseGetPlatformString(s.handle, s.plan, buf, sizeof buf), vexaSparseNoError);
    EXPECT_STREQ(buf, "host"); // a refused platform leaves the plan as it was
}

// A monitor that stops the solve on rank 0 only, at iteration 5.
int stopAtFive(void*, int iteration, double) {
    return iteration == 5 ? 1 : 0;
}
// A monitor on rank 0 that asks its own handle to stop at iteration 3.
int interruptAtThree(void* handle, int iteration, double) {
    if (iteration == 3) vexaSparseInterrupt(static_cast<vexaSparseHandle>(handle));
    return 0;
}

template <typename Arm> vexaSparseResult runArmed(Arm&& arm) {
    const Csr<double> A = poisson2D<double>(16);
    const std::vector<double> b = rhs<double>(A.n);
    const std::vector<int> rows = blockSizes(A.n, Blocks::Even);
    Session s;
    EXPECT_EQ(setMpi(s), vexaSparseNoError) << s.lastStatus();
    s.cg();
    Block<double> blk = blockOf(A, firstRowOf(rows, rank()), rows[rank()]);
    std::vector<double> x(static_cast<std::size_t>(A.n), 0.0);
    EXPECT_EQ(setBlock(s, blk, x, b), vexaSparseNoError) << s.lastStatus();
    if (rank() == 0) arm(s);
    vexaSparseResult r{};
    vexaSparseConfig c = s.config();
    c.relativeTolerance = 1e-12;
    EXPECT_EQ(s.execute(c, r), vexaSparseNonConvergence) << s.lastStatus();
    EXPECT_TRUE(sameOnAllRanks(s.lastStatus())) << s.lastStatus();
    return r;
}

TEST(MpiStop, a_monitor_of_rank_0_stops_every_rank_at_its_iteration) {
    const vexaSparseResult r = runArmed([](Session& s) {
        ASSERT_EQ(vexaSparseSetMonitor(s.handle, s.plan, stopAtFive, nullptr), vexaSparseNoError);
    });
    EXPECT_EQ(r.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(r.iterations, 5);
}

TEST(MpiStop, an_interrupt_on_rank_0_stops_every_rank_at_the_same_iteration) {
    const vexaSparseResult r = runArmed([](Session& s) {
        ASSERT_EQ(vexaSparseSetMonitor(s.handle, s.plan, interruptAtThree, s.handle), vexaSparseNoError);
    });
    EXPECT_EQ(r.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(r.iterations, 3);
}

// A request made before the execution is consumed by it, at iteration 0, on every rank.
TEST(MpiStop, a_pending_interrupt_on_rank_0_stops_every_rank_at_the_start) {
    const vexaSparseResult r =
        runArmed([](Session& s) { ASSERT_EQ(vexaSparseInterrupt(s.handle), vexaSparseNoError); });
    EXPECT_EQ(r.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(r.iterations, 0);
}

// The iterate monitor of each rank sees that rank's rows of x: the last x it sees is
// the rank's part of the x the execution returns.
struct LastIterate {
    int rows = 0;
    int calls = 0;
    std::vector<double> x;
    static int record(void* self, int, double, const void* x) {
        auto& me = *static_cast<LastIterate*>(self);
        const double* v = static_cast<const double*>(x);
        me.x.assign(v, v + me.rows);
        ++me.calls;
        return 0;
    }
};

TEST(MpiStop, the_iterate_monitor_sees_the_ranks_own_rows) {
    const Csr<double> A = poisson2D<double>(16);
    const std::vector<double> b = rhs<double>(A.n);
    const std::vector<int> rows = blockSizes(A.n, Blocks::Uneven);
    Session s;
    ASSERT_EQ(setMpi(s), vexaSparseNoError) << s.lastStatus();
    s.cg();
    Block<double> blk = blockOf(A, firstRowOf(rows, rank()), rows[rank()]);
    std::vector<double> x(static_cast<std::size_t>(A.n), 0.0);
    ASSERT_EQ(setBlock(s, blk, x, b), vexaSparseNoError) << s.lastStatus();
    LastIterate seen;
    seen.rows = blk.rows;
    ASSERT_EQ(vexaSparseSetIterateMonitor(s.handle, s.plan, &LastIterate::record, &seen), vexaSparseNoError);
    vexaSparseResult r{};
    ASSERT_EQ(s.execute(s.config(), r), vexaSparseNoError) << s.lastStatus();
    EXPECT_EQ(seen.calls, r.iterations + 1);
    const std::vector<double> mine(x.begin() + blk.first, x.begin() + blk.first + blk.rows);
    EXPECT_EQ(seen.x, mine);
}

} // namespace
} // namespace mpitest
