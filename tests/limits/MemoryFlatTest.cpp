// Repeated create / plan / execute / destroy cycles keep the resident memory of the
// process flat once the allocator has warmed up. Sanitizer builds hold freed
// memory back on purpose (and check for leaks themselves), so they skip this.
#include "limits/LimitsSupport.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXASPARSE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEXASPARSE_TEST_SANITIZED 1
#endif
#endif

namespace {

using namespace limitstest;

long residentBytes() {
    long size = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// One whole life of a handle: every method and preconditioner takes its turn over
// the cycles, and the COO form makes the platform allocate its own matrix.
void cycle(int i) {
    vexaSparseHandle h = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    vexaSparsePlan plan = nullptr;
    ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
    ASSERT_EQ(solvers()[i % 6].set(h, plan), vexaSparseNoError);
    ASSERT_EQ(preconditioners()[(i / 6) % 6].set(h, plan), vexaSparseNoError);
    LaplaceSystem system(20, i);
    std::vector<int> rows;
    for (int r = 0; r < system.n; ++r)
        for (int p = system.rowPtr[r]; p < system.rowPtr[r + 1]; ++p)
            rows.push_back(r);
    ASSERT_EQ(vexaSparseSetDcooData(h, plan, nullptr, system.n, static_cast<int>(system.values.size()),
                                    system.values.data(), rows.data(), system.colInd.data(), system.x.data(),
                                    system.b.data()),
              vexaSparseNoError);
    const vexaSparseConfig config = defaultConfig();
    vexaSparseResult result{};
    EXPECT_EQ(vexaSparseExecutePlan(h, plan, &config, &result), vexaSparseNoError) << lastStatus(h);
    EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

TEST(MemoryFlat, resident_memory_stays_flat_over_200_handle_lifetimes) {
#ifdef VEXASPARSE_TEST_SANITIZED
    GTEST_SKIP() << "sanitizers keep freed memory in quarantine";
#endif
    constexpr int warmup = 36, cycles = 200;
    for (int i = 0; i < warmup; ++i)
        cycle(i);
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    for (int i = warmup; i < cycles; ++i)
        cycle(i);
    const long after = residentBytes();
    const long growth = after - before;
    std::printf("resident memory: %ld KiB after %d warm-up cycles, %ld KiB after %d cycles (%+ld KiB)\n",
                before / 1024, warmup, after / 1024, cycles, growth / 1024);
    // One leaked copy of the matrix per cycle would add about 4 MiB here.
    EXPECT_LT(growth, 1024 * 1024);
}

} // namespace
