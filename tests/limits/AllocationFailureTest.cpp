// Allocation failure anywhere inside a call: this program's operator new can be
// told to fail the k-th allocation from now on. For every k up to the number of
// allocations a call makes, the call must return status 5 (or its normal status,
// where the library could do without that allocation), leak nothing, and leave
// the handle and the plan working.
#include "limits/LimitsSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// 0: no failure planned; k > 0: the k-th allocation from now fails.
std::atomic<long> failAt{0};
std::atomic<bool> failed{false};

void* allocate(std::size_t size) {
    if (failAt.load(std::memory_order_relaxed) > 0 && failAt.fetch_sub(1) == 1) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using namespace limitstest;

// The calls made between arm(k) and disarm() meet a failure at their k-th allocation.
void arm(long k) {
    failed = false;
    failAt = k;
}
bool disarm() {
    failAt = 0;
    return failed.exchange(false);
}

// Runs call(k) for k = 1, 2, ... until a run makes fewer than k allocations between
// its arm and disarm; check(status, whether the failure struck, k) judges each run.
// Returns how many runs met a failure.
template <typename Call, typename Check> int failEachAllocation(Call call, Check check) {
    for (long k = 1;; ++k) {
        const vexaSparseStatus s = call(k);
        const bool struck = disarm();
        check(s, struck, k);
        if (!struck) return static_cast<int>(k - 1);
    }
}

struct Combination {
    int solver;
    int preconditioner;
};

// Every method once, every preconditioner once, in both stored forms the platform
// converts or wraps.
std::vector<Combination> combinations() {
    std::vector<Combination> all;
    for (int s = 0; s < 6; ++s)
        all.push_back({s, 1});
    for (int p = 0; p < 6; ++p)
        all.push_back({0, p});
    all.push_back({4, 3});
    return all;
}

TEST_F(HandleFixture, allocation_failure_in_an_execution_is_status_5_and_the_plan_still_solves) {
    for (const Combination& c : combinations())
        for (bool coo : {false, true}) {
            const Named& solver = solvers()[c.solver];
            const Named& preconditioner = preconditioners()[c.preconditioner];
            const std::string what =
                std::string(solver.name) + "+" + preconditioner.name + (coo ? " coo" : " csr");
            LaplaceSystem system(4, c.solver);
            std::vector<int> rows;
            for (int i = 0; i < system.n; ++i)
                for (int p = system.rowPtr[i]; p < system.rowPtr[i + 1]; ++p)
                    rows.push_back(i);
            vexaSparsePlan plan = nullptr;
            ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
            ASSERT_EQ(solver.set(h, plan), vexaSparseNoError);
            ASSERT_EQ(preconditioner.set(h, plan), vexaSparseNoError);
            const int nnz = static_cast<int>(system.values.size());
            const auto attach = [&] {
                return coo ? vexaSparseSetDcooData(h, plan, nullptr, system.n, nnz, system.values.data(),
                                                   rows.data(), system.colInd.data(), system.x.data(),
                                                   system.b.data())
                           : system.attach(h, plan);
            };
            const vexaSparseConfig config = defaultConfig();
            const int struck = failEachAllocation(
                [&](long k) {
                    // Each run starts from new data, so that preparation and generation run again.
                    if (attach() != vexaSparseNoError) return vexaSparseInternalError;
                    vexaSparseResult result{};
                    arm(k);
                    const vexaSparseStatus s = vexaSparseExecutePlan(h, plan, &config, &result);
                    failAt = 0;
                    return s;
                },
                [&](vexaSparseStatus s, bool hit, long k) {
                    if (hit)
                        EXPECT_TRUE(s == vexaSparseInsufficientMemory || s == vexaSparseNoError)
                            << what << ", allocation " << k << ": status " << s;
                    else
                        EXPECT_EQ(s, vexaSparseNoError) << what;
                    // Whatever happened, the same plan solves the system afterwards.
                    vexaSparseResult result{};
                    EXPECT_EQ(vexaSparseExecutePlan(h, plan, &config, &result), vexaSparseNoError)
                        << what << ", after allocation " << k << " failed: " << last();
                    EXPECT_LT(system.relativeResidual(), 1e-8) << what << ", after allocation " << k;
                });
            EXPECT_GT(struck, 0) << what;
            EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        }
}

// The calls before an execution: plan creation, the setters, the texts.
TEST_F(HandleFixture, allocation_failure_in_setup_calls_is_status_5) {
    LaplaceSystem system(3, 0);
    const int struck = failEachAllocation(
        [&](long k) {
            vexaSparsePlan plan = nullptr;
            arm(k);
            vexaSparseStatus s = vexaSparseCreatePlan(h, &plan);
            if (s != vexaSparseNoError) return s;
            for (const Named* n : {&solvers()[4], &preconditioners()[3]})
                if ((s = n->set(h, plan)) != vexaSparseNoError) break;
            if (s == vexaSparseNoError) s = system.attach(h, plan);
            char buf[256];
            if (s == vexaSparseNoError) s = vexaSparseGetPlanString(h, plan, buf, sizeof buf);
            failAt = 0;
            vexaSparseDestroyPlan(plan);
            return s;
        },
        [&](vexaSparseStatus s, bool hit, long k) {
            // A failure while keeping the success text costs only the text.
            if (hit)
                EXPECT_TRUE(s == vexaSparseInsufficientMemory || s == vexaSparseNoError)
                    << "allocation " << k;
            else
                EXPECT_EQ(s, vexaSparseNoError);
            expectUsable();
        });
    EXPECT_GT(struck, 0);
}

// Handle creation itself: 12 (an exception of the handle-less calls) or success,
// never a crash or a half-made handle.
TEST(AllocationFailure, handle_creation) {
    const int struck = failEachAllocation(
        [](long k) {
            vexaSparseHandle h = nullptr;
            arm(k);
            const vexaSparseStatus s = vexaSparseCreate(&h);
            failAt = 0;
            if (s == vexaSparseNoError) {
                expectSolves(h);
                vexaSparseDestroy(h);
            }
            return s;
        },
        [](vexaSparseStatus s, bool hit, long k) {
            EXPECT_EQ(s, hit ? vexaSparseUnspecifiedError : vexaSparseNoError) << "allocation " << k;
        });
    EXPECT_GT(struck, 0);
}

} // namespace
