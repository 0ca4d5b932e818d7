// Many executions on one long-lived handle, with monitors, interrupt requests from
// another thread and plans made and destroyed as it goes: every execution ends with
// an honest status and the heap stays flat. VEXASPARSE_SOAK_EXECUTIONS sets the
// number of executions (the suite runs a short soak; 100000 for a long manual one).
#include "concurrency/LaplaceSystem.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes count the heap they serve (gcc ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <cstdlib>
#include <malloc.h>
#include <new>

// Without a sanitizer's allocator to ask, this program counts the bytes its C++
// allocations hold (the library's records are C++ objects). glibc's own statistics
// would miss the worker thread's arena.
namespace {
std::atomic<long long> cxxHeapBytes{0};
}
void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    cxxHeapBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    cxxHeapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
#endif

namespace {

using namespace concurrencytest;

// Bytes of heap in use, as the allocator in force counts them.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return static_cast<std::size_t>(cxxHeapBytes.load());
#endif
}

int soakExecutions() {
    const char* text = std::getenv("VEXASPARSE_SOAK_EXECUTIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 20000;
}

int countingMonitor(void* calls, int, double) {
    ++*static_cast<long*>(calls);
    return 0;
}

TEST(Soak, many_executions_on_one_handle_keep_memory_flat) {
    const int executions = soakExecutions();
    LaplaceSystem system(6, 3);
    vexaSparseHandle h = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    long monitorCalls = 0;
    vexaSparsePlan plan = nullptr;
    auto newPlan = [&] {
        if (plan) {
            ASSERT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        }
        ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetCgSolver(h, plan, nullptr), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetJacobiPreconditioner(h, plan, nullptr), vexaSparseNoError);
        ASSERT_EQ(system.attach(h, plan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetMonitor(h, plan, &countingMonitor, &monitorCalls), vexaSparseNoError);
    };
    newPlan();

    std::atomic<bool> stop{false};
    std::thread interrupter([&] {
        std::mt19937 random(7);
        while (!stop.load()) {
            EXPECT_EQ(vexaSparseInterrupt(h), vexaSparseNoError);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
    });

    const vexaSparseConfig config = defaultConfig();
    int converged = 0, interrupted = 0;
    std::size_t heapAfterWarmUp = 0;
    const int warmUp = executions / 5;
    withinSeconds(600, [&] {
        for (int i = 0; i < executions; ++i) {
            if (i % 97 == 96) newPlan();
            vexaSparseResult result{};
            const vexaSparseStatus status = vexaSparseExecutePlan(h, plan, &config, &result);
            if (status == vexaSparseNoError) {
                ++converged;
                ASSERT_LT(system.relativeResidual(), 1e-9) << "execution " << i;
            } else {
                ASSERT_EQ(status, vexaSparseNonConvergence) << "execution " << i;
                ASSERT_EQ(result.flag, vexaSparseUserInterrupted) << "execution " << i;
                ++interrupted;
            }
            if (i + 1 == warmUp) heapAfterWarmUp = heapInUse();
        }
    });
    stop = true;
    interrupter.join();
    const std::size_t heapAtEnd = heapInUse();
    EXPECT_GT(converged, 0);
    EXPECT_GT(monitorCalls, executions);
    // Records that grew with each execution (about 130 bytes each) would show here.
    EXPECT_LT(static_cast<double>(heapAtEnd), static_cast<double>(heapAfterWarmUp) + 32.0 * 1024)
        << "heap after warm-up " << heapAfterWarmUp << ", at the end " << heapAtEnd << " (" << converged
        << " converged, " << interrupted << " interrupted)";
    EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

} // namespace
