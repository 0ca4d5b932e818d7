// The caller's monitors: called once per residual test with the numbers the history
// records, able to stop the solve, removed by null; the iterate monitor's x in the
// caller's ordering, checked against the returned x and against a residual
// recomputed from it.
#include "api_test_support.h"

#include "api/Texts.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace apitest {
namespace {

// The five-point Laplacian on a k x k grid in CSR, with a right-hand side that is
// complex-valued for the complex types. AMD reorders it, so a wrong permutation of
// the iterate shows in its residual.
template <typename T> struct Laplacian {
    using P = Precision<T>;
    int k, n;
    std::vector<int> rowPtr{0}, colInd;
    std::vector<T> values, b, x;

    explicit Laplacian(int k_) : k(k_), n(k_ * k_) {
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) {
                auto add = [&](int r, int c, double v) {
                    if (r < 0 || r >= k || c < 0 || c >= k) return;
                    colInd.push_back(r * k + c);
                    values.push_back(scalar<T>(v));
                };
                add(i - 1, j, -1.0);
                add(i, j - 1, -1.0);
                add(i, j, 4.0);
                add(i, j + 1, -1.0);
                add(i + 1, j, -1.0);
                rowPtr.push_back(static_cast<int>(colInd.size()));
            }
        for (int i = 0; i < n; ++i)
            b.push_back(scalar<T>(1.0 + std::sin(0.3 * i), std::cos(0.7 * i)));
        x.assign(n, scalar<T>(0.0));
    }

    vexaSparseStatus attach(vexaSparseHandle h, vexaSparsePlan p) {
        return P::csr(h, p, nullptr, n, static_cast<int>(values.size()), values.data(), rowPtr.data(),
                      colInd.data(), x.data(), b.data());
    }

    // ||b - A y||, in double from the arrays.
    double residualNorm(const T* y) const {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            std::complex<double> r = value(b[i]);
            for (int q = rowPtr[i]; q < rowPtr[i + 1]; ++q)
                r -= value(values[q]) * value(y[colInd[q]]);
            sum += std::norm(r);
        }
        return std::sqrt(sum);
    }
};

struct Call {
    int iteration;
    double residual;
    bool finiteIterate = true;
};

// Records every call; returns non-zero from iteration stopAt on.
struct Recorder {
    std::vector<Call> calls;
    int stopAt = std::numeric_limits<int>::max();

    static int monitor(void* self, int iteration, double residual) {
        auto* r = static_cast<Recorder*>(self);
        r->calls.push_back({iteration, residual});
        return iteration >= r->stopAt;
    }
};

// Keeps every iterate it is shown, with its true relative residual.
template <typename T> struct IterateRecorder {
    const Laplacian<T>* system = nullptr;
    double initial = 0.0; // ||b||: every solve here starts from x = 0
    std::vector<Call> calls;
    std::vector<double> trueResiduals;
    std::vector<T> last;
    int stopAt = std::numeric_limits<int>::max();

    static int monitor(void* self, int iteration, double residual, const void* x) {
        auto* r = static_cast<IterateRecorder*>(self);
        const T* v = static_cast<const T*>(x);
        r->calls.push_back({iteration, residual});
        r->last.assign(v, v + r->system->n);
        r->trueResiduals.push_back(r->system->residualNorm(v) / r->initial);
        return iteration >= r->stopAt;
    }
};

template <typename T> class Monitors : public PlanTest {
protected:
    using Real = typename Precision<T>::Real;

    void SetUp() override {
        PlanTest::SetUp();
        ASSERT_EQ(system.attach(handle, plan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError);
        config = defaults();
        history.assign(config.maxIterations + 1, -1.0);
        config.residualVector = history.data();
        iterates.system = &system;
        iterates.initial = system.residualNorm(std::vector<T>(system.n, scalar<T>(0.0)).data());
    }

    vexaSparseConfig defaults() {
        vexaSparseConfig c;
        EXPECT_EQ(vexaSparseConfigInit(handle, &c), vexaSparseNoError);
        c.relativeTolerance = 100 * std::numeric_limits<Real>::epsilon();
        c.maxIterations = 500;
        return c;
    }

    vexaSparseStatus run() { return vexaSparseExecutePlan(handle, plan, &config, &result); }

    void useAmd() {
        vexaSparseHostOptions o;
        ASSERT_EQ(vexaSparseHostOptionsInit(handle, &o), vexaSparseNoError);
        o.reordering = vexaSparseAmdReordering;
        ASSERT_EQ(vexaSparseSetHostPlatform(handle, plan, &o), vexaSparseNoError);
    }

    // The iterate shown at each call has the relative residual reported with it, up
    // to the rounding that separates a method's recurrence from b - A x: far below
    // the O(1) error of an iterate in the wrong order.
    void expectIteratesMatchTheirResiduals() {
        const double tolerance = std::sqrt(static_cast<double>(std::numeric_limits<Real>::epsilon()));
        ASSERT_EQ(iterates.calls.size(), iterates.trueResiduals.size());
        for (size_t i = 0; i < iterates.calls.size(); ++i)
            EXPECT_NEAR(iterates.trueResiduals[i], iterates.calls[i].residual, tolerance) << "call " << i;
    }

    // The last iterate shown is, bit for bit, the x the solve returned.
    void expectLastIterateIsTheAnswer() {
        ASSERT_EQ(iterates.last.size(), system.x.size());
        for (int i = 0; i < system.n; ++i)
            EXPECT_EQ(value(iterates.last[i]), value(system.x[i])) << i;
    }

    Laplacian<T> system{6};
    vexaSparseConfig config{};
    vexaSparseResult result{};
    std::vector<double> history;
    Recorder recorder;
    IterateRecorder<T> iterates;
};

TYPED_TEST_SUITE(Monitors, ElementTypes);

TYPED_TEST(Monitors, CalledOncePerIterationWithTheRecordedResidual) {
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    EXPECT_EQ(this->last(), "the operation completed successfully");
    ASSERT_EQ(this->run(), vexaSparseNoError);
    EXPECT_EQ(this->result.flag, vexaSparseRelativeConvergence);
    const auto& calls = this->recorder.calls;
    ASSERT_EQ(calls.size(), static_cast<size_t>(this->result.iterations) + 1);
    ASSERT_GT(this->result.iterations, 3);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].iteration, static_cast<int>(i));
        EXPECT_EQ(calls[i].residual, this->history[i]) << i;
    }
    EXPECT_EQ(calls.back().residual, this->result.relativeResidual);
}

TYPED_TEST(Monitors, NonZeroReturnStopsAtThatIterationWithTheInterruptFlag) {
    this->recorder.stopAt = 3;
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNonConvergence);
    EXPECT_EQ(this->result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(this->result.iterations, 3);
    EXPECT_EQ(this->recorder.calls.size(), 4u);
    EXPECT_EQ(this->last(), "cg with no preconditioner stopped at iteration 3 with a relative residual of " +
                                Iterative::formatNumber(this->result.relativeResidual) +
                                " because the solver was interrupted by the user");
    // The x written back is the iterate the solve stopped at.
    EXPECT_NEAR(this->system.residualNorm(this->system.x.data()) / this->iterates.initial,
                this->result.relativeResidual,
                std::sqrt(static_cast<double>(std::numeric_limits<typename TestFixture::Real>::epsilon())));
}

TYPED_TEST(Monitors, StopAtIterationZero) {
    this->recorder.stopAt = 0;
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNonConvergence);
    EXPECT_EQ(this->result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(this->result.iterations, 0);
    ASSERT_EQ(this->recorder.calls.size(), 1u);
    EXPECT_EQ(this->recorder.calls[0].residual, 1.0);
}

// A test that ends the solve outranks the monitor's request, as it does an interrupt.
TYPED_TEST(Monitors, ConvergenceOutranksTheMonitorsRequest) {
    this->recorder.stopAt = 0;
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    this->system.b.assign(this->system.n, scalar<TypeParam>(0.0));
    ASSERT_EQ(this->run(), vexaSparseNoError);
    EXPECT_EQ(this->result.flag, vexaSparseRelativeConvergence);
    EXPECT_EQ(this->recorder.calls.size(), 1u);
}

TYPED_TEST(Monitors, NullRemovesThem) {
    this->recorder.stopAt = 0;
    this->iterates.stopAt = 0;
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetIterateMonitor(this->handle, this->plan, &IterateRecorder<TypeParam>::monitor,
                                          &this->iterates),
              vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, nullptr, &this->recorder), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetIterateMonitor(this->handle, this->plan, nullptr, nullptr), vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNoError);
    EXPECT_EQ(this->result.flag, vexaSparseRelativeConvergence);
    EXPECT_TRUE(this->recorder.calls.empty());
    EXPECT_TRUE(this->iterates.calls.empty());
}

// The plan keeps its monitors when its solver, preconditioner and platform change.
TYPED_TEST(Monitors, KeptAcrossComponentChanges) {
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetBicgstabSolver(this->handle, this->plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetJacobiPreconditioner(this->handle, this->plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetHostPlatform(this->handle, this->plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNoError);
    EXPECT_EQ(this->recorder.calls.size(), static_cast<size_t>(this->result.iterations) + 1);
}

TYPED_TEST(Monitors, IterateIsTheReturnedAnswerAtTheLastIteration) {
    ASSERT_EQ(vexaSparseSetIterateMonitor(this->handle, this->plan, &IterateRecorder<TypeParam>::monitor,
                                          &this->iterates),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNoError);
    ASSERT_EQ(this->iterates.calls.size(), static_cast<size_t>(this->result.iterations) + 1);
    for (size_t i = 0; i < this->iterates.calls.size(); ++i) {
        EXPECT_EQ(this->iterates.calls[i].iteration, static_cast<int>(i));
        EXPECT_EQ(this->iterates.calls[i].residual, this->history[i]);
    }
    this->expectIteratesMatchTheirResiduals();
    this->expectLastIterateIsTheAnswer();
}

TYPED_TEST(Monitors, IterateIsInTheCallersOrderWhenTheHostPlatformReorders) {
    this->useAmd();
    ASSERT_EQ(vexaSparseSetIterateMonitor(this->handle, this->plan, &IterateRecorder<TypeParam>::monitor,
                                          &this->iterates),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNoError);
    ASSERT_GT(this->iterates.calls.size(), 3u);
    this->expectIteratesMatchTheirResiduals();
    this->expectLastIterateIsTheAnswer();
}

// GMRES shows the iterate at the end of each restart cycle, its unit of iteration.
TYPED_TEST(Monitors, GmresShowsTheIterateOfEveryRestartCycle) {
    vexaSparseGmresOptions o;
    ASSERT_EQ(vexaSparseGmresOptionsInit(this->handle, &o), vexaSparseNoError);
    o.restart = 4;
    ASSERT_EQ(vexaSparseSetGmresSolver(this->handle, this->plan, &o), vexaSparseNoError);
    this->useAmd();
    ASSERT_EQ(vexaSparseSetIterateMonitor(this->handle, this->plan, &IterateRecorder<TypeParam>::monitor,
                                          &this->iterates),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNoError);
    ASSERT_EQ(this->iterates.calls.size(), static_cast<size_t>(this->result.iterations) + 1);
    ASSERT_GT(this->result.iterations, 2);
    this->expectIteratesMatchTheirResiduals();
    this->expectLastIterateIsTheAnswer();
}

// Both monitors see every iteration; a request of either one stops the solve.
TYPED_TEST(Monitors, BothAreCalledAndEitherStops) {
    this->iterates.stopAt = 2;
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetIterateMonitor(this->handle, this->plan, &IterateRecorder<TypeParam>::monitor,
                                          &this->iterates),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNonConvergence);
    EXPECT_EQ(this->result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(this->result.iterations, 2);
    EXPECT_EQ(this->recorder.calls.size(), 3u);
    EXPECT_EQ(this->iterates.calls.size(), 3u);
    this->expectLastIterateIsTheAnswer();
}

// Monitors belong to their plan: another plan of the handle runs without them.
TYPED_TEST(Monitors, BelongToTheirPlan) {
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &Recorder::monitor, &this->recorder),
              vexaSparseNoError);
    Laplacian<TypeParam> other(4);
    vexaSparsePlan second = nullptr;
    ASSERT_EQ(vexaSparseCreatePlan(this->handle, &second), vexaSparseNoError);
    ASSERT_EQ(other.attach(this->handle, second), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetCgSolver(this->handle, second, nullptr), vexaSparseNoError);
    vexaSparseConfig c = this->defaults();
    ASSERT_EQ(vexaSparseExecutePlan(this->handle, second, &c, &this->result), vexaSparseNoError);
    EXPECT_TRUE(this->recorder.calls.empty());
    EXPECT_EQ(vexaSparseDestroyPlan(second), vexaSparseNoError);
}

// A monitor may interrupt its own handle; any other call on the handle, busy with
// the execution that called the monitor, is refused instead of waiting for ever.
struct CallingBack {
    vexaSparseHandle handle;
    int versionStatus = -1;
    int interruptStatus = -1;

    static int monitor(void* self, int iteration, double) {
        auto* c = static_cast<CallingBack*>(self);
        int version = 0;
        c->versionStatus = vexaSparseGetVersion(c->handle, &version);
        if (iteration == 2) c->interruptStatus = vexaSparseInterrupt(c->handle);
        return 0;
    }
};

TYPED_TEST(Monitors, CallsOnTheBusyHandleAreRefusedButInterruptWorks) {
    CallingBack calling{this->handle};
    ASSERT_EQ(vexaSparseSetMonitor(this->handle, this->plan, &CallingBack::monitor, &calling),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNonConvergence);
    EXPECT_EQ(calling.versionStatus, vexaSparseArgumentError);
    EXPECT_EQ(calling.interruptStatus, vexaSparseNoError);
    EXPECT_EQ(this->result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(this->result.iterations, 2);
    // The execution's own outcome is the text that stays.
    EXPECT_EQ(this->last().find("cg with no preconditioner stopped at iteration 2"), 0u) << this->last();
}

// On the CUDA platform the iterate comes back from the device, in the caller's order
// also when the platform reorders. Skipped without a GPU back end or device.
TYPED_TEST(Monitors, IterateIsCopiedFromTheDevice) {
    vexaSparseCudaOptions o;
    ASSERT_EQ(vexaSparseCudaOptionsInit(this->handle, &o), vexaSparseNoError);
    o.reordering = vexaSparseAmdReordering;
    if (vexaSparseSetCudaPlatform(this->handle, this->plan, &o) != vexaSparseNoError)
        GTEST_SKIP() << this->last();
    ASSERT_EQ(vexaSparseSetIterateMonitor(this->handle, this->plan, &IterateRecorder<TypeParam>::monitor,
                                          &this->iterates),
              vexaSparseNoError);
    ASSERT_EQ(this->run(), vexaSparseNoError);
    ASSERT_EQ(this->iterates.calls.size(), static_cast<size_t>(this->result.iterations) + 1);
    this->expectIteratesMatchTheirResiduals();
    this->expectLastIterateIsTheAnswer();
}

} // namespace
} // namespace apitest
