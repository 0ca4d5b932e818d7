// The iteration framework seen through plan execution: the ordered exit tests, the
// residual history, the best iterate, stagnation, interrupts and what an execution
// leaves in the result record and the last status text. The systems are
// matrix-free, so the test owns every product and can make one slow or NaN.
#include "SolverTestSupport.h"

#include <cstring>
#include <memory>

namespace solvertest {
namespace {

constexpr double Huge = 1e18;

// diag(1, 1 ... 10) with n = 40: CG needs well over five iterations on it.
std::vector<double> spread(int n) {
    std::vector<double> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        d[i] = i == 0 ? 1.0 : 1.0 + 9.0 * (i - 1) / (n - 2);
    return d;
}

// The spread diagonal with x0 = (1e18, 0 ...) and b = (1e18, 1 ...): r0 = (0, 1 ...)
// exactly, and every update of x is negligible against ||x|| ~ 1e18, in every
// precision (1 / 1e18 < 2^-52), so the stagnation count grows by one per iteration.
template <typename T> std::unique_ptr<System<T>> stagnating() {
    const int n = 40;
    std::vector<T> b(n, T(1));
    b[0] = scalar<T>(Huge);
    auto s = std::make_unique<System<T>>(diagonal<T>(spread(n)), b);
    s->x.assign(n, T(0));
    s->x[0] = scalar<T>(Huge);
    return s;
}

template <typename T> std::unique_ptr<System<T>> identity(int n = 8) {
    return std::make_unique<System<T>>(diagonal<T>(std::vector<double>(n, 1.0)), rhs<T>(n));
}

// diag(1 ... 10) + s (e_i e_{i+1}^T - e_{i+1} e_i^T): x^T A x = x^T D x > 0, so CG
// never meets p^H A p <= 0, but its residuals are no longer monotone.
template <typename T> Csr<T> skewed(int n, double s) {
    std::vector<Entry> e;
    const std::vector<double> d = spread(n);
    for (int i = 0; i < n; ++i) {
        e.push_back({i, i, d[i]});
        if (i + 1 < n) {
            e.push_back({i, i + 1, s});
            e.push_back({i + 1, i, -s});
        }
    }
    return fromEntries<T>(n, e);
}

template <typename T> class Framework : public ::testing::Test {
protected:
    // CG without preconditioner on the host.
    Framework() { session.cg(); }

    vexaSparseStatus run(System<T>& s, const vexaSparseConfig& c) {
        EXPECT_EQ(s.attach(session, Form::MatrixFree), vexaSparseNoError) << session.lastStatus();
        return session.execute(c, result);
    }
    // The status and last text every finished execution must leave.
    void expectOutcome(vexaSparseStatus status) {
        const bool success = result.flag == vexaSparseRelativeConvergence ||
                             result.flag == vexaSparseAbsoluteConvergence ||
                             result.flag == vexaSparseNoSolverSelected;
        EXPECT_EQ(status, success ? vexaSparseNoError : vexaSparseNonConvergence);
        // With the best answer kept, a clause naming the best iterate follows.
        const std::string text = session.lastStatus();
        const std::string expected = summary("cg", "no preconditioner", result);
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        if (text.size() > expected.size()) {
            EXPECT_EQ(text.substr(expected.size(), 26), "; x is the best iterate, f");
        }
        lastText = text;
    }
    std::string lastText;

    Session session;
    vexaSparseResult result{};
};
TYPED_TEST_SUITE(Framework, Precisions);

struct OrderCase {
    const char* name;
    bool stagnatingSystem;
    void (*configure)(vexaSparseConfig&);
    int slowCall; // product call that takes 60 ms (iteration k makes call k + 1)
    int nanFrom;
    vexaSparseFlag flag;
    int iterations;
};

// When several exit tests hold at one convergence step the first in order wins:
// relative, absolute, divergence, iterations, stagnation, runtime, interrupt.
const OrderCase orderCases[] = {
    {"relative_before_absolute", false,
     [](vexaSparseConfig& c) {
         c.relativeTolerance = 1.0;
         c.absoluteTolerance = 1e300;
     },
     0, 0, vexaSparseRelativeConvergence, 0},
    {"absolute_before_divergence", false,
     [](vexaSparseConfig& c) {
         c.relativeTolerance = 0.5;
         c.absoluteTolerance = 1e300;
         c.divergenceTolerance = 1.0;
     },
     0, 0, vexaSparseAbsoluteConvergence, 0},
    {"divergence_before_iterations", false,
     [](vexaSparseConfig& c) {
         c.relativeTolerance = 0.5;
         c.divergenceTolerance = 1.0;
         c.maxIterations = 0;
     },
     0, 0, vexaSparseDivergence, 0},
    {"iterations_before_stagnation", true, [](vexaSparseConfig& c) { c.maxIterations = 5; }, 0, 0,
     vexaSparseMaxIterationsReached, 5},
    {"stagnation_after_five_negligible_updates", true, [](vexaSparseConfig&) {}, 0, 0, vexaSparseStagnation,
     5},
    {"stagnation_before_runtime", true, [](vexaSparseConfig& c) { c.maxRuntime = 0.05; }, 6, 0,
     vexaSparseStagnation, 5},
    {"runtime_stops_at_the_first_step_after_the_limit", true,
     [](vexaSparseConfig& c) {
         c.maxRuntime = 0.05;
         c.useStagnationCheck = 0;
     },
     3, 0, vexaSparseMaxRuntimeExceeded, 2},
    {"nan_residual_meets_no_residual_test", false, [](vexaSparseConfig& c) { c.maxIterations = 0; }, 0, 1,
     vexaSparseMaxIterationsReached, 0},
};

TYPED_TEST(Framework, exit_tests_in_order) {
    using T = TypeParam;
    for (const OrderCase& c : orderCases) {
        SCOPED_TRACE(c.name);
        auto s = c.stagnatingSystem ? stagnating<T>() : identity<T>();
        s->product.slowCall = c.slowCall;
        s->product.slowSeconds = 0.06;
        s->product.nanFrom = c.nanFrom;
        vexaSparseConfig config = this->session.config();
        config.useInitialGuess = 1;
        c.configure(config);
        const vexaSparseStatus status = this->run(*s, config);
        EXPECT_EQ(this->result.flag, c.flag);
        EXPECT_EQ(this->result.iterations, c.iterations);
        this->expectOutcome(status);
    }
}

TYPED_TEST(Framework, without_the_check_a_stagnating_solve_goes_on) {
    using T = TypeParam;
    auto s = stagnating<T>();
    vexaSparseConfig config = this->session.config();
    config.useInitialGuess = 1;
    config.useStagnationCheck = 0;
    config.relativeTolerance = reachable<T>();
    this->expectOutcome(this->run(*s, config));
    EXPECT_EQ(this->result.flag, vexaSparseRelativeConvergence);
    EXPECT_GT(this->result.iterations, 5);
}

// A count left at 5 by one execution must not end the next one at iteration 0.
TYPED_TEST(Framework, each_execution_starts_with_a_zero_stagnation_count) {
    using T = TypeParam;
    auto s = stagnating<T>();
    vexaSparseConfig config = this->session.config();
    config.useInitialGuess = 1;
    this->run(*s, config);
    ASSERT_EQ(this->result.flag, vexaSparseStagnation);

    std::fill(s->x.begin(), s->x.end(), T(0));
    s->x[0] = scalar<T>(Huge);
    config.maxIterations = 2;
    this->expectOutcome(this->session.execute(config, this->result));
    EXPECT_EQ(this->result.flag, vexaSparseMaxIterationsReached);
    EXPECT_EQ(this->result.iterations, 2);
}

// A request made before an execution belongs to it: the earlier exit tests come first,
// and when one of them ends the execution the request ends with it.
TYPED_TEST(Framework, interrupt_yields_to_the_earlier_tests_and_ends_with_its_execution) {
    using T = TypeParam;
    auto s = identity<T>();
    s->product.slowCall = 1;
    s->product.slowSeconds = 0.06;
    vexaSparseConfig config = this->session.config();
    config.useInitialGuess = 1;
    config.maxRuntime = 0.05;
    this->session.interrupt();
    this->expectOutcome(this->run(*s, config));
    EXPECT_EQ(this->result.flag, vexaSparseMaxRuntimeExceeded);
    EXPECT_EQ(this->result.iterations, 0);

    config.maxRuntime = 0;
    this->expectOutcome(this->session.execute(config, this->result));
    EXPECT_EQ(this->result.flag, vexaSparseRelativeConvergence);
    EXPECT_EQ(this->result.iterations, 1);

    config.useInitialGuess = 0; // the previous x would meet the tolerance at once
    this->session.interrupt();
    this->expectOutcome(this->session.execute(config, this->result));
    EXPECT_EQ(this->result.flag, vexaSparseUserInterrupted);
    EXPECT_EQ(this->result.iterations, 0);
}

// Element k of the history is ||r_k|| / ||r_0||: checked against conjugate gradients
// run in double, and nothing past the last iteration is written.
TYPED_TEST(Framework, residual_history_holds_every_iteration_and_no_more) {
    using T = TypeParam;
    const int n = 40;
    System<T> s(diagonal<T>(spread(n)), rhs<T>(n));
    vexaSparseConfig config = this->session.config();
    config.relativeTolerance = reachable<T>();
    config.maxIterations = 60;
    std::vector<double> history(static_cast<size_t>(config.maxIterations) + 1, -7.0);
    config.residualVector = history.data();
    this->expectOutcome(this->run(s, config));
    ASSERT_EQ(this->result.flag, vexaSparseRelativeConvergence);
    EXPECT_EQ(this->result.residualVector, history.data());
    EXPECT_EQ(this->result.config.residualVector, history.data());
    const int k = this->result.iterations;
    const Reference ref = referenceCg(s.A, s.b, k);
    ASSERT_EQ(ref.history.size(), static_cast<size_t>(k) + 1);
    EXPECT_EQ(history[0], 1.0);
    for (int i = 1; i <= k; ++i)
        EXPECT_NEAR(history[i], ref.history[i], tolerance<T>(20.0 * i)) << "iteration " << i;
    EXPECT_EQ(history[k], this->result.relativeResidual);
    for (size_t i = static_cast<size_t>(k) + 1; i < history.size(); ++i)
        EXPECT_EQ(history[i], -7.0);
    EXPECT_LE(s.residual(), this->result.relativeResidual + tolerance<T>(100));
}

// With the best answer the history and the iteration count run to the last
// iteration performed, while x and the residuals are those of the best iterate.
// The best iterate is reported with its residual b - A x, which its recurrence
// residual matches up to rounding.
TYPED_TEST(Framework, best_answer_returns_the_smallest_residual_seen) {
    using T = TypeParam;
    const int n = 40;
    System<T> s(skewed<T>(n, 2.0), rhs<T>(n));
    vexaSparseConfig config = this->session.config();
    config.maxIterations = 30;
    config.useStagnationCheck = 0;
    std::vector<double> last(31), best(31);
    config.residualVector = last.data();
    this->run(s, config);
    ASSERT_EQ(this->result.flag, vexaSparseMaxIterationsReached);
    const int k = static_cast<int>(std::min_element(last.begin(), last.end()) - last.begin());
    ASSERT_LT(k, 30) << "the residuals of this system were expected to rise again";

    config.useBestAnswer = 1;
    config.residualVector = best.data();
    this->expectOutcome(this->session.execute(config, this->result));
    EXPECT_EQ(this->result.flag, vexaSparseMaxIterationsReached);
    EXPECT_EQ(this->result.iterations, 30); // reported: the best iterate's index, 3, stood here
    // The texts give the iterations performed and, apart, the best iterate's index.
    const std::string status = this->lastText;
    EXPECT_NE(status.find("at iteration 30 "), std::string::npos) << status;
    EXPECT_NE(status.find("; x is the best iterate, from iteration " + std::to_string(k)), std::string::npos)
        << status;
    char text[1024];
    ASSERT_EQ(vexaSparseGetResultString(this->session.handle, &this->result, text, sizeof text),
              vexaSparseNoError);
    const std::string bestLine = "best iterate:      " + std::to_string(k) + "\n";
    EXPECT_NE(std::string(text).find("iterations:        30\n" + bestLine), std::string::npos) << text;
    EXPECT_NEAR(this->result.relativeResidual, last[k], tolerance<T>(100));
    EXPECT_NEAR(this->result.relativeResidual, s.residual(), tolerance<T>(100));
    // The histories agree but for the last entry: a solve that ends unconverged
    // without the best answer records there the true residual of its last x.
    EXPECT_EQ(std::vector<double>(best.begin(), best.end() - 1),
              std::vector<double>(last.begin(), last.end() - 1));
    EXPECT_NEAR(best.back(), last.back(), tolerance<T>(100) * last.back());
    const std::vector<T> bestX = s.x;

    // The same solve stopped at iteration k leaves the same x.
    config.useBestAnswer = 0;
    config.residualVector = nullptr;
    config.maxIterations = k;
    this->session.execute(config, this->result);
    EXPECT_LE(distance(bestX, s.x), tolerance<T>(10));
    ASSERT_EQ(vexaSparseGetResultString(this->session.handle, &this->result, text, sizeof text),
              vexaSparseNoError);
    EXPECT_EQ(std::string(text).find("best iterate:"), std::string::npos) << text;
}

// The best iterate of one execution must not stand in for the next: when no
// residual of an execution was finite, the last iterate stands.
TYPED_TEST(Framework, best_iterate_is_not_carried_into_the_next_execution) {
    using T = TypeParam;
    System<T> s(diagonal<T>(spread(12)), rhs<T>(12));
    vexaSparseConfig config = this->session.config();
    config.useBestAnswer = 1;
    this->run(s, config);
    ASSERT_EQ(this->result.flag, vexaSparseRelativeConvergence);

    const std::vector<T> start(12, scalar<T>(3.0));
    s.x = start;
    s.product.nanFrom = s.product.calls + 1;
    config.useInitialGuess = 1;
    this->run(s, config);
    EXPECT_EQ(this->result.flag, vexaSparseBreakdown);
    EXPECT_EQ(this->result.iterations, 0);
    EXPECT_TRUE(std::isnan(this->result.absoluteResidual)) << this->result.absoluteResidual;
    EXPECT_EQ(distance(s.x, start), 0.0);
}

// The same with new data of a larger order: the old best iterate is too short
// to stand in for x at all.
TYPED_TEST(Framework, best_iterate_of_a_smaller_system_is_not_copied_into_a_larger_one) {
    using T = TypeParam;
    System<T> small(diagonal<T>(spread(6)), rhs<T>(6));
    vexaSparseConfig config = this->session.config();
    config.useBestAnswer = 1;
    this->run(small, config);
    ASSERT_EQ(this->result.flag, vexaSparseRelativeConvergence);

    System<T> large(diagonal<T>(spread(48)), rhs<T>(48));
    const std::vector<T> start(48, scalar<T>(3.0));
    large.x = start;
    large.product.nanFrom = 1;
    config.useInitialGuess = 1;
    this->run(large, config);
    EXPECT_EQ(this->result.flag, vexaSparseBreakdown);
    EXPECT_EQ(distance(large.x, start), 0.0);
}

TYPED_TEST(Framework, zero_right_hand_side_converges_at_iteration_0_with_x_0) {
    using T = TypeParam;
    System<T> s(diagonal<T>(spread(6)), std::vector<T>(6, T(0)));
    s.x.assign(6, scalar<T>(5.0, 1.0));
    const vexaSparseConfig config = this->session.config();
    this->expectOutcome(this->run(s, config));
    EXPECT_EQ(this->result.flag, vexaSparseRelativeConvergence);
    EXPECT_EQ(this->result.iterations, 0);
    EXPECT_EQ(this->result.initialResidual, 0.0);
    EXPECT_EQ(this->result.relativeResidual, 0.0);
    EXPECT_EQ(norm(s.x), 0.0);
}

TYPED_TEST(Framework, no_iterations_allowed_stops_at_iteration_0_with_x_0) {
    using T = TypeParam;
    System<T> s(diagonal<T>(spread(6)), rhs<T>(6));
    s.x.assign(6, scalar<T>(5.0));
    vexaSparseConfig config = this->session.config();
    config.maxIterations = 0;
    std::vector<double> history{-7.0, -7.0};
    config.residualVector = history.data();
    this->expectOutcome(this->run(s, config));
    EXPECT_EQ(this->result.flag, vexaSparseMaxIterationsReached);
    EXPECT_EQ(this->result.iterations, 0);
    EXPECT_EQ(this->result.relativeResidual, 1.0);
    EXPECT_NEAR(this->result.initialResidual, norm(s.b), tolerance<T>(10) * norm(s.b));
    EXPECT_EQ(history, (std::vector<double>{1.0, -7.0}));
    EXPECT_EQ(norm(s.x), 0.0);
    EXPECT_EQ(s.product.calls, 0);
}

TYPED_TEST(Framework, no_solver_leaves_x_untouched) {
    using T = TypeParam;
    ASSERT_EQ(vexaSparseSetNoSolver(this->session.handle, this->session.plan, nullptr), vexaSparseNoError);
    System<T> s(diagonal<T>(spread(6)), rhs<T>(6));
    const std::vector<T> start(6, scalar<T>(5.0, -2.0));
    s.x = start;
    EXPECT_EQ(this->run(s, this->session.config()), vexaSparseNoError);
    EXPECT_EQ(this->result.flag, vexaSparseNoSolverSelected);
    EXPECT_EQ(this->session.lastStatus(), "the solver was not configured to execute");
    EXPECT_EQ(this->result.iterations, 0);
    EXPECT_EQ(this->result.absoluteResidual, 0.0);
    EXPECT_EQ(distance(s.x, start), 0.0);
    EXPECT_EQ(s.product.calls, 0);
    EXPECT_GT(this->result.extendedInfoId, 0u);
}

// What one execution writes besides the solve itself.
class Execution : public ::testing::Test {
protected:
    Session session;
    System<double> system{diagonal<double>(spread(10)), rhs<double>(10)};
    vexaSparseResult result{};
};

TEST_F(Execution, without_data_returns_0_and_leaves_the_result_alone) {
    std::memset(static_cast<void*>(&result), 0x5a, sizeof result);
    vexaSparseResult before;
    std::memcpy(static_cast<void*>(&before), &result, sizeof result);
    EXPECT_EQ(vexaSparseExecutePlan(session.handle, session.plan, nullptr, &result), vexaSparseNoError);
    EXPECT_EQ(session.lastStatus(), "nothing to run as data has not yet been set");
    EXPECT_EQ(std::memcmp(&before, &result, sizeof result), 0);
}

TEST_F(Execution, null_configuration_runs_with_the_defaults) {
    session.cg();
    system.attach(session, Form::MatrixFree);
    EXPECT_EQ(vexaSparseExecutePlan(session.handle, session.plan, nullptr, &result), vexaSparseNoError);
    const vexaSparseConfig defaults = session.config();
    EXPECT_EQ(std::memcmp(&result.config, &defaults, sizeof defaults), 0);
    EXPECT_EQ(result.flag, vexaSparseRelativeConvergence);
}

// The configuration is checked before anything is prepared: bad COO indices would
// fail preparation with status 4, but the argument error comes first.
TEST_F(Execution, bad_configuration_is_rejected_before_preparation) {
    session.cg();
    const int rowInd[] = {1, 7}, colInd[] = {1, 2};
    const double a[] = {1, 1};
    std::vector<double> x(2), b(2, 1.0);
    ASSERT_EQ(vexaSparseSetDcooData(session.handle, session.plan, nullptr, 2, 2, a, rowInd, colInd, x.data(),
                                    b.data()),
              vexaSparseNoError);
    vexaSparseConfig config = session.config();
    config.relativeTolerance = 2.0;
    EXPECT_EQ(session.execute(config, result), vexaSparseArgumentError);
    EXPECT_EQ(session.lastStatus(), "argument error: config.relativeTolerance <= 1.0");
    EXPECT_EQ(result.config.relativeTolerance, 2.0);
    EXPECT_EQ(result.extendedInfoId, 0u);

    config.relativeTolerance = 1e-6;
    EXPECT_EQ(session.execute(config, result), vexaSparseDataFormatError);
}

TEST_F(Execution, times_add_up_and_each_run_adds_one_record) {
    session.cg();
    system.attach(session, Form::MatrixFree);
    const vexaSparseConfig config = session.config();
    ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
    const unsigned first = result.extendedInfoId;
    EXPECT_EQ(result.totalTime, result.overheadTime + result.preconditionerTime + result.solverTime);
    ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
    EXPECT_EQ(result.extendedInfoId, first + 1);
    EXPECT_EQ(result.totalTime, result.overheadTime + result.preconditionerTime + result.solverTime);
    EXPECT_GE(result.solverTime, 0.0);
    EXPECT_GE(result.overheadTime, 0.0);
}

} // namespace
} // namespace solvertest
