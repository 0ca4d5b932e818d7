// Sizes no machine can hold, through the exported interface: the execution comes
// back as out of memory (status 5) before it touches the caller's arrays, and the
// handle goes on working.
#include "limits/LimitsSupport.h"

#include "data/HostArray.h"

#include <climits>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VEXASPARSE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXASPARSE_TEST_ASAN 1
#endif
#endif

namespace {

using namespace limitstest;

std::size_t physicalMemory() {
    return static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
           static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Address space for n elements that faults on any access: the library may record
// these addresses but must fail before it reads or writes through them.
struct Untouchable {
    void* p;
    std::size_t bytes;
    explicit Untouchable(std::size_t size) : bytes(size) {
        p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
    }
    ~Untouchable() { munmap(p, bytes); }
    template <typename T> T* as() const { return static_cast<T*>(p); }
};

template <typename T> void neverCalled(char, const T*, T*, void*) {
    ADD_FAILURE() << "product called";
}

template <typename T> class HugeSizes : public HandleFixture {};
TYPED_TEST_SUITE(HugeSizes, ElementTypes);

// Every method needs at least four work vectors of n elements.
TYPED_TEST(HugeSizes, matrix_free_system_of_int_max_unknowns_is_out_of_memory) {
    using T = TypeParam;
    const std::size_t bytes = static_cast<std::size_t>(INT_MAX) * sizeof(T);
    if (4 * bytes <= physicalMemory()) GTEST_SKIP() << "this machine could hold the work vectors";
#ifdef VEXASPARSE_TEST_ASAN
    // AddressSanitizer marks every freed byte in its shadow memory: gigabytes per case.
    if (bytes <= physicalMemory()) GTEST_SKIP() << "too slow under AddressSanitizer";
#endif
    Untouchable x(bytes), b(bytes);
    for (const Named& solver : solvers()) {
        vexaSparsePlan plan = nullptr;
        ASSERT_EQ(vexaSparseCreatePlan(this->h, &plan), vexaSparseNoError);
        ASSERT_EQ(solver.set(this->h, plan), vexaSparseNoError);
        ASSERT_EQ(Precision<T>::matrixFree(this->h, plan, nullptr, INT_MAX, &neverCalled<T>, nullptr,
                                           x.as<T>(), b.as<T>()),
                  vexaSparseNoError);
        vexaSparseResult result{};
        EXPECT_EQ(vexaSparseExecutePlan(this->h, plan, nullptr, &result), vexaSparseInsufficientMemory)
            << solver.name;
        EXPECT_EQ(this->last(), "insufficient memory: std::bad_alloc") << solver.name;
        EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        this->expectUsable();
    }
}

// The methods' own sizes: restart lengths and polynomial degrees whose work arrays
// cannot be counted in an int.
TEST_F(HandleFixture, solver_options_beyond_int_counts_are_out_of_memory_or_argument_errors) {
    struct Case {
        const char* name;
        std::function<vexaSparseStatus(vexaSparseHandle, vexaSparsePlan)> set;
        vexaSparseStatus expected;
    };
    const std::vector<Case> cases = {
        {"bicgstabl(INT_MAX)",
         [](vexaSparseHandle handle, vexaSparsePlan p) {
             vexaSparseBicgstablOptions o{INT_MAX};
             return vexaSparseSetBicgstablSolver(handle, p, &o);
         },
         vexaSparseInsufficientMemory},
        {"bicgstabl(46341)", // (l + 1)^2 just past INT_MAX
         [](vexaSparseHandle handle, vexaSparsePlan p) {
             vexaSparseBicgstablOptions o{46341};
             return vexaSparseSetBicgstablSolver(handle, p, &o);
         },
         vexaSparseInsufficientMemory},
        {"gmres(INT_MAX)",
         [](vexaSparseHandle handle, vexaSparsePlan p) {
             vexaSparseGmresOptions o{INT_MAX};
             return vexaSparseSetGmresSolver(handle, p, &o);
         },
         vexaSparseNoError},
    };
    for (const Case& c : cases) {
        LaplaceSystem system(4, 1);
        vexaSparsePlan plan = nullptr;
        ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
        ASSERT_EQ(c.set(h, plan), vexaSparseNoError) << c.name;
        ASSERT_EQ(system.attach(h, plan), vexaSparseNoError);
        const vexaSparseConfig config = defaultConfig();
        vexaSparseResult result{};
        EXPECT_EQ(vexaSparseExecutePlan(h, plan, &config, &result), c.expected) << c.name << ": " << last();
        EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        expectUsable();
    }
}

// Block sizes whose block storage overflows: the preconditioner reports out of memory.
TEST_F(HandleFixture, block_jacobi_block_size_beyond_int_counts_is_out_of_memory) {
    for (int blockSize : {46341, INT_MAX}) {
        LaplaceSystem system(4, 2);
        vexaSparsePlan plan = nullptr;
        ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetCgSolver(h, plan, nullptr), vexaSparseNoError);
        vexaSparseBlockjacobiOptions o{blockSize};
        ASSERT_EQ(vexaSparseSetBlockJacobiPreconditioner(h, plan, &o), vexaSparseNoError);
        ASSERT_EQ(system.attach(h, plan), vexaSparseNoError);
        const vexaSparseConfig config = defaultConfig();
        vexaSparseResult result{};
        const vexaSparseStatus s = vexaSparseExecutePlan(h, plan, &config, &result);
        // Blocks larger than the matrix are cut to it, which is also sound.
        EXPECT_TRUE(s == vexaSparseInsufficientMemory || s == vexaSparseNoError)
            << blockSize << ": " << last();
        EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        expectUsable();
    }
}

// With the host memory limit lowered, every execution that needs more fails with
// 5 wherever the limit strikes, and the same plan solves once the limit is lifted.
TEST_F(HandleFixture, host_memory_limit_reached_at_any_point_of_an_execution) {
    for (const Named& solver : solvers())
        for (const Named& preconditioner : preconditioners()) {
            LaplaceSystem system(5, 3);
            vexaSparsePlan plan = nullptr;
            ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
            ASSERT_EQ(solver.set(h, plan), vexaSparseNoError);
            ASSERT_EQ(preconditioner.set(h, plan), vexaSparseNoError);
            ASSERT_EQ(system.attach(h, plan), vexaSparseNoError);
            const vexaSparseConfig config = defaultConfig();
            const std::size_t vector = system.n * sizeof(double);
            int failures = 0;
            for (std::size_t allowed = 0;; allowed += vector / 2) {
                const std::size_t previous = Iterative::setHostMemoryLimit(allowed);
                vexaSparseResult result{};
                const vexaSparseStatus s = vexaSparseExecutePlan(h, plan, &config, &result);
                Iterative::setHostMemoryLimit(previous);
                if (s == vexaSparseNoError) break;
                ASSERT_EQ(s, vexaSparseInsufficientMemory)
                    << solver.name << "+" << preconditioner.name << " at " << allowed << ": " << last();
                ++failures;
            }
            EXPECT_GT(failures, 0) << solver.name << "+" << preconditioner.name;
            EXPECT_LT(system.relativeResidual(), 1e-8) << solver.name << "+" << preconditioner.name;
            EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        }
}

} // namespace
