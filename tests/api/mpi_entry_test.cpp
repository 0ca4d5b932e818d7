// The MPI entry points in a process that has not started MPI (and in a build without
// MPI): they check their arguments first, then report why they cannot go on, and a
// refused call leaves the plan as it was. The platform itself is tested under mpirun
// (tests/mpi).
#include "api_test_support.h"

namespace apitest {
namespace {

#if VEXASPARSE_WITH_MPI
// In an MPI build the platform setter passes its option checks and then stops because this process
// never called MPI_Init_thread, while the distributed data setter does not need a running MPI and
// succeeds on valid arguments.
const vexaSparseStatus platformStatus = vexaSparseArgumentError;
const char* const platformText = "argument error: MPI is not initialised (call MPI_Init_thread first)";
const vexaSparseStatus dataStatus = vexaSparseNoError;
const char* const dataText = "the operation completed successfully";
#else
// Without MPI both setters end in the missing-feature status, but only after their own argument
// checks, so the bad-argument cases below expect the same argument errors in either build.
const vexaSparseStatus platformStatus = vexaSparseFeatureNotImplemented;
const char* const platformText = "feature not implemented: the library was built without MPI";
const vexaSparseStatus dataStatus = vexaSparseFeatureNotImplemented;
const char* const dataText = platformText;
#endif

TEST_F(PlanTest, MpiPlatformChecksItsOptionsThenNeedsMpi) {
    vexaSparseMpiOptions o = garbage<vexaSparseMpiOptions>();
    ASSERT_EQ(vexaSparseMpiOptionsInit(handle, &o), vexaSparseNoError);
    // A negative thread count is refused by the option check in both builds, before MPI is looked
    // at, so the two expected texts differ only once the options are valid.
    o.threadsPerRank = -1;
    EXPECT_EQ(vexaSparseSetMpiPlatform(handle, plan, &o), vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: platformOpts.threadsPerRank >= 0");
    o.threadsPerRank = 2;
    EXPECT_EQ(vexaSparseSetMpiPlatform(handle, plan, &o), platformStatus);
    EXPECT_EQ(last(), platformText);
    // Null options take the defaults and still reach the MPI check; after these three refused
    // calls the plan still reports the host platform.
    EXPECT_EQ(vexaSparseSetMpiPlatform(handle, plan, nullptr), platformStatus);
    EXPECT_EQ(planText(handle, plan, &vexaSparseGetPlatformString), "host");
}

struct DistributedCase {
    const char* name;
    int indexing, firstRow, localRows, localNnz;
    bool nullValues, nullRowPtr, nullX;
    vexaSparseStatus status;
    std::string text;
};

TEST_F(PlanTest, DistributedDataAreCheckedOnTheRankThatSetsThem) {
    // Each row spoils one argument of an otherwise valid block; the last two rows are expected to
    // pass the checks, and a rank with zero rows may give any first row and null arrays.
    const std::vector<DistributedCase> cases = {
        {"indexing", 2, 0, 3, 3, false, false, false, vexaSparseArgumentError,
         "argument error: formatOpts.indexing != {0, 1}"},
        {"first row", 0, -1, 3, 3, false, false, false, vexaSparseArgumentError,
         "argument error: firstRow >= 0"},
        {"rows", 0, 0, -1, 0, false, false, false, vexaSparseArgumentError, "argument error: localRows >= 0"},
        {"entries", 0, 0, 3, -1, false, false, false, vexaSparseArgumentError,
         "argument error: localNnz >= 0"},
        {"entries without rows", 0, 0, 0, 3, false, false, false, vexaSparseArgumentError,
         "argument error: localNnz == 0 when localRows == 0"},
        {"row pointers", 0, 0, 3, 3, false, true, false, vexaSparseArgumentError,
         "argument error: rowPtr != 0"},
        {"values", 0, 0, 3, 3, true, false, false, vexaSparseArgumentError, "argument error: a != 0"},
        {"x", 0, 0, 3, 3, false, false, true, vexaSparseArgumentError, "argument error: x != 0"},
        // A rank without rows has nothing to point at.
        {"no rows, null arrays", 0, 7, 0, 0, true, true, true, dataStatus, dataText},
        {"valid block", 1, 0, 3, 3, false, false, false, dataStatus, dataText},
    };
    // The diagonal system supplies three-entry arrays, which is why the valid rows use three local
    // rows and three local entries.
    DiagonalSystem<double> s;
    for (const DistributedCase& c : cases) {
        const vexaSparseCsrOptions o{c.indexing};
        EXPECT_EQ(vexaSparseSetDdistributedcsrData(handle, plan, &o, c.firstRow, c.localRows, c.localNnz,
                                                   c.nullValues ? nullptr : s.a.data(),
                                                   c.nullRowPtr ? nullptr : s.ptr, s.ind,
                                                   c.nullX ? nullptr : s.x.data(), s.b.data()),
                  c.status)
            << c.name;
        EXPECT_EQ(last(), c.text) << c.name;
        // A refused call must not leave partial data behind, so the format stays "None"; accepted
        // rows are not checked here because they replace it.
        if (c.status != vexaSparseNoError) {
            EXPECT_EQ(planText(handle, plan, &vexaSparseGetDataFormatString), "None") << c.name;
        }
    }
}

} // namespace
} // namespace apitest
