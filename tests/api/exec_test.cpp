// Plan execution: what runs without data, the result record, timings, component
// names, reuse of prepared data and generated preconditioners, the mapping of the
// solver's flag to the status, and small end-to-end solves.
#include "api_test_support.h"

#include "api/Exceptions.h"
#include "api/Texts.h"
#include "solvers/Solver.h"

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

namespace apitest {
namespace {

using namespace Iterative;

// The exact messages `last()` must equal when execution runs without data or without a configured
// solver.
const std::string nothingToRun = "nothing to run as data has not yet been set";
const std::string notConfigured = "the solver was not configured to execute";

// Formats with the stream's default six significant digits, so 0.000123456789 becomes
// "0.000123457". The summary checks below compare against this exact text.
std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Fails the test if the call does not succeed. The returned string ends at the first NUL the
// library writes into the 2048-byte buffer.
std::string resultText(vexaSparseHandle h, const vexaSparseResult& r) {
    char buf[2048];
    EXPECT_EQ(vexaSparseGetResultString(h, &r, buf, sizeof buf), vexaSparseNoError);
    return buf;
}

class Execution : public PlanTest {
protected:
    // Starts from the library's own defaults, so a test can break one field while all the others
    // stay valid.
    vexaSparseConfig defaults() {
        vexaSparseConfig c;
        EXPECT_EQ(vexaSparseConfigInit(handle, &c), vexaSparseNoError);
        return c;
    }
    DiagonalSystem<double> system;
};

// --- Without a solve ------------------------------------------------------------

TEST_F(Execution, WithoutDataReturnsZeroAndLeavesTheResultUntouched) {
    // Without data, even an invalid configuration (relative tolerance 0) and a null result return
    // no error. The data check therefore comes before both the result check and the configuration
    // check.
    vexaSparseConfig bad = defaults();
    bad.relativeTolerance = 0.0;
    for (const vexaSparseConfig* config : std::initializer_list<const vexaSparseConfig*>{nullptr, &bad}) {
        // The result is filled with garbage first, so the `memcmp` below proves that not one byte
        // was written.
        const vexaSparseResult before = garbage<vexaSparseResult>();
        vexaSparseResult result = before;
        EXPECT_EQ(vexaSparseExecutePlan(handle, plan, config, &result), vexaSparseNoError);
        EXPECT_EQ(last(), nothingToRun);
        EXPECT_EQ(std::memcmp(&result, &before, sizeof result), 0);
        EXPECT_EQ(vexaSparseExecutePlan(handle, plan, config, nullptr), vexaSparseNoError);
        EXPECT_EQ(last(), nothingToRun);
    }
}

TEST_F(Execution, NullResultIsReportedBeforeTheConfiguration) {
    // Once data are set, the null result is reported before the configuration, whether that is
    // null or invalid.
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    vexaSparseConfig bad = defaults();
    bad.maxIterations = -1;
    for (const vexaSparseConfig* config : std::initializer_list<const vexaSparseConfig*>{nullptr, &bad}) {
        EXPECT_EQ(vexaSparseExecutePlan(handle, plan, config, nullptr), vexaSparseArgumentError);
        EXPECT_EQ(last(), "argument error: result != 0");
    }
    // The rejected call must not have prepared the platform, so the checks run before preparation.
    EXPECT_FALSE(internal().getPlatform().isPrepared());
}

// --- With the default "no solver" ------------------------------------------------------------

template <typename T> class NoSolverExecution : public PlanTest {
protected:
    DiagonalSystem<T> system;
};
TYPED_TEST_SUITE(NoSolverExecution, ElementTypes);

TYPED_TEST(NoSolverExecution, ReturnsZeroWithFlag8AndLeavesXUntouched) {
    for (Form form : allForms) {
        SCOPED_TRACE(formName(form));
        const auto x0 = this->system.x;
        ASSERT_EQ(this->system.set(form, this->handle, this->plan), vexaSparseNoError);
        // Pre-filled with garbage, so every field checked below must really have been written by
        // the execution.
        vexaSparseResult result = garbage<vexaSparseResult>();
        ASSERT_EQ(vexaSparseExecutePlan(this->handle, this->plan, nullptr, &result), vexaSparseNoError)
            << this->last();
        EXPECT_EQ(this->last(), notConfigured);
        EXPECT_EQ(result.flag, vexaSparseNoSolverSelected);
        EXPECT_EQ(result.iterations, 0);
        EXPECT_EQ(result.initialResidual, 0.0);
        EXPECT_EQ(result.relativeResidual, 0.0);
        EXPECT_EQ(result.absoluteResidual, 0.0);
        // Record ids start at 1; 0 means no record was added, as the failure tests below rely on.
        EXPECT_GE(result.extendedInfoId, 1u);
        // Byte comparison of all three entries shows the solution vector was not touched.
        EXPECT_EQ(std::memcmp(this->system.x.data(), x0.data(), sizeof(TypeParam) * 3), 0);
        const std::string text = resultText(this->handle, result);
        // `rfind(..., 0) == 0` requires the text to begin with these lines; more lines may follow.
        EXPECT_EQ(text.rfind(std::string("data format:       ") + formName(form) +
                                 "\n"
                                 "platform:          host\n"
                                 "preconditioner:    no preconditioner\n"
                                 "solver:            no solver\n"
                                 "result flag:       no solver was selected\n"
                                 "iterations:        0\n",
                             0),
                  0u)
            << text;
    }
}

TEST_F(Execution, NullConfigurationRunsWithTheDefaultsAndShowsThem) {
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    vexaSparseResult result = garbage<vexaSparseResult>();
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparseNoError) << last();
    // A null configuration is replaced by the defaults, and `result.config` shows the values
    // actually used.
    EXPECT_EQ(result.config.relativeTolerance, 1e-6);
    EXPECT_EQ(result.config.absoluteTolerance, 1e-50);
    EXPECT_EQ(result.config.divergenceTolerance, 1e5);
    EXPECT_EQ(result.config.maxIterations, 10000);
    EXPECT_EQ(result.config.maxRuntime, 0.0);
    EXPECT_EQ(result.config.residualVector, nullptr);
    EXPECT_EQ(result.config.useInitialGuess, 0);
    EXPECT_EQ(result.config.useBestAnswer, 0);
    EXPECT_EQ(result.config.useStagnationCheck, 1);
    EXPECT_EQ(result.residualVector, nullptr);
}

TEST_F(Execution, ResultCopiesTheConfigurationAndItsResidualVector) {
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    // Zero-filled caller array; the checks below compare only its address, not its contents.
    double history[6] = {};
    vexaSparseConfig config = defaults();
    config.maxIterations = 5;
    config.relativeTolerance = 0.5;
    config.residualVector = history;
    vexaSparseResult result = garbage<vexaSparseResult>();
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, &config, &result), vexaSparseNoError) << last();
    EXPECT_EQ(result.config.maxIterations, 5);
    EXPECT_EQ(result.config.relativeTolerance, 0.5);
    // The result keeps the caller's pointer itself, both in its copy of the configuration and in
    // its own `residualVector` field.
    EXPECT_EQ(result.config.residualVector, history);
    EXPECT_EQ(result.residualVector, history);
}

TEST_F(Execution, TotalTimeIsExactlyTheSumOfThePhases) {
    ASSERT_EQ(system.set(Form::Coo, handle, plan), vexaSparseNoError);
    // Two runs: the second reuses the prepared data, and its total must still be the exact sum.
    for (int run = 0; run < 2; ++run) {
        vexaSparseResult result = garbage<vexaSparseResult>();
        ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparseNoError) << last();
        EXPECT_GE(result.overheadTime, 0.0);
        EXPECT_GE(result.preconditionerTime, 0.0);
        EXPECT_GE(result.solverTime, 0.0);
        // Exact equality, not a tolerance, so the total must be computed as this very sum of the
        // three phases.
        EXPECT_EQ(result.totalTime, result.overheadTime + result.preconditionerTime + result.solverTime);
    }
}

// Each execution that finishes adds one record of component names; one that
// fails its configuration check adds none. The names are those of the plan at
// the time of that execution.
TEST_F(Execution, ExtendedInfoIdGrowsByOnePerFinishedExecution) {
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    vexaSparseResult first{}, second{}, third{};
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &first), vexaSparseNoError) << last();
    vexaSparseConfig bad = defaults();
    bad.absoluteTolerance = -1.0;
    vexaSparseResult failed{};
    // `failed` was zero-filled, so an id still 0 afterwards means the rejected execution added no
    // record.
    EXPECT_EQ(vexaSparseExecutePlan(handle, plan, &bad, &failed), vexaSparseArgumentError);
    EXPECT_EQ(failed.extendedInfoId, 0u);
    // A user-defined preconditioner with every function null can still be set; here it only
    // changes the name recorded in the result.
    const vexaSparseUserDefinedOptions user{nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(handle, plan, &user, nullptr), vexaSparseNoError);
    ASSERT_EQ(system.set(Form::MatrixFree, handle, plan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &second), vexaSparseNoError) << last();
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &third), vexaSparseNoError) << last();
    // The ids are consecutive across the failed call, which consumed none.
    EXPECT_EQ(second.extendedInfoId, first.extendedInfoId + 1);
    EXPECT_EQ(third.extendedInfoId, second.extendedInfoId + 1);
    // The first record still shows csr and no preconditioner after the plan changed, so each
    // record keeps the names from its own execution.
    EXPECT_NE(resultText(handle, first).find("data format:       csr\n"), std::string::npos);
    EXPECT_NE(resultText(handle, first).find("preconditioner:    no preconditioner\n"), std::string::npos);
    EXPECT_NE(resultText(handle, second).find("data format:       matrix free\n"), std::string::npos);
    EXPECT_NE(resultText(handle, second).find("preconditioner:    user defined\n"), std::string::npos);
}

// The platform prepares data once and the preconditioner is generated once;
// new data, a new platform or a new preconditioner make them happen again, a new
// solver and failing setters do not.
TEST_F(Execution, PreparationAndGenerationAreReusedUntilDataPlatformOrPreconditionerChange) {
    ASSERT_EQ(system.set(Form::Coo, handle, plan), vexaSparseNoError);
    vexaSparseResult result{};
    // The `ASSERT` sits inside a lambda that returns void, because Google Test's `ASSERT` macros
    // can only be used in functions that return void.
    auto execute = [&] {
        ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparseNoError) << last();
    };
    auto prepared = [&] { return internal().getPlatform().isPrepared(); };
    auto generated = [&] { return internal().getPreconditioner().isInit(); };

    EXPECT_FALSE(prepared());
    EXPECT_FALSE(generated());
    execute();
    EXPECT_TRUE(prepared());
    EXPECT_TRUE(generated());
    // Keeps the prepared matrix's address to show that the next execution reuses the same object
    // instead of preparing it again.
    const Matrix<double>* A = internal().getPlatform().matrix<double>().get();
    execute();
    EXPECT_EQ(internal().getPlatform().matrix<double>().get(), A);

    // Changing the solver, twice, must not invalidate the prepared data or the generated
    // preconditioner.
    ASSERT_EQ(vexaSparseSetBicgSolver(handle, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetNoSolver(handle, plan, nullptr), vexaSparseNoError);
    const vexaSparseGmresOptions badGmres{-1};
    const vexaSparseHostOptions badHost{0, 2};
    // Each of these setters fails its argument checks and must leave the prepared state exactly as
    // it was.
    EXPECT_EQ(vexaSparseSetGmresSolver(handle, plan, &badGmres), vexaSparseArgumentError);
    EXPECT_EQ(vexaSparseSetHostPlatform(handle, plan, &badHost), vexaSparseArgumentError);
    EXPECT_EQ(vexaSparseSetDcooData(handle, plan, nullptr, 3, 3, nullptr, nullptr, nullptr, nullptr, nullptr),
              vexaSparseArgumentError);
    const vexaSparseCudaOptions badCuda{vexaSparseNoReordering, -1, 0, 0};
    EXPECT_EQ(vexaSparseSetCudaPlatform(handle, plan, &badCuda), vexaSparseArgumentError);
    EXPECT_TRUE(prepared());
    EXPECT_TRUE(generated());

    const vexaSparseUserDefinedOptions user{nullptr, nullptr, nullptr, nullptr};
    // A new preconditioner drops only the generated state; the prepared data stay.
    ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(handle, plan, &user, nullptr), vexaSparseNoError);
    EXPECT_TRUE(prepared());
    EXPECT_FALSE(generated());
    execute();
    EXPECT_TRUE(generated());

    // Setting the same data again still invalidates both the preparation and the generation.
    ASSERT_EQ(system.set(Form::Coo, handle, plan), vexaSparseNoError);
    EXPECT_FALSE(prepared());
    EXPECT_FALSE(generated());
    execute();
    EXPECT_TRUE(prepared());
    EXPECT_TRUE(generated());

    // Selecting the host platform again, though it is already the current kind, drops both the
    // preparation and the generation.
    ASSERT_EQ(vexaSparseSetHostPlatform(handle, plan, nullptr), vexaSparseNoError);
    EXPECT_FALSE(prepared());
    EXPECT_FALSE(generated());
    execute();
    EXPECT_TRUE(prepared());
}

// --- The solver's outcome and the status ------------------------------------------------------

// A solver whose iteration is a script: it ends the way the test says.
class ScriptedSolver : public SolverBase<ScriptedSolver> {
public:
    explicit ScriptedSolver(std::function<void(Solver&)> script) : script_(std::move(script)) {}
    // Accepts every configuration, so execution always reaches the script.
    void parameterCheck() const override {}
    // The solver name that appears in the summary message.
    std::string name() const override { return "scripted"; }
    template <typename T>
    void details_(const Platform&, const Preconditioner&, const Matrix<T>&, const Vector<T>&, Vector<T>&) {
        script_(*this);
    }

private:
    std::function<void(Solver&)> script_;
};

// One expected outcome of an execution: how the script ends, and the status and flag the caller
// must see.
struct Outcome {
    std::string name;
    std::optional<int> flag; // thrown flag; none: details returns normally
    // The status `vexaSparseExecutePlan` must return.
    vexaSparseStatus status;
    // The value `result.flag` must hold afterwards.
    int storedFlag;
};

std::vector<Outcome> outcomes() {
    std::vector<Outcome> rows;
    // Flags 0 to 9 are thrown one per row. Only 0, 1 and 8 count as success; every other flag
    // gives non-convergence, and the thrown flag is stored unchanged.
    for (int f = 0; f < 10; ++f) {
        const bool good = f == 0 || f == 1 || f == 8;
        rows.push_back(
            {"Flag" + std::to_string(f), f, good ? vexaSparseNoError : vexaSparseNonConvergence, f});
    }
    // A solver that returns without throwing a flag counts as non-convergence and stores the
    // unknown-iteration flag.
    rows.push_back(
        {"ReturnsNormally", std::nullopt, vexaSparseNonConvergence, vexaSparseUnknownIterationError});
    return rows;
}

void PrintTo(const Outcome& row, std::ostream* os) {
    *os << row.name;
}

class SolverOutcome : public Execution, public ::testing::WithParamInterface<Outcome> {};

TEST_P(SolverOutcome, FlagDecidesTheStatusAndTheSummaryBecomesTheText) {
    const Outcome& o = GetParam();
    vexaSparseResult result{};
    const Solver* seenSolver = nullptr;
    internal().setSolver(std::make_shared<ScriptedSolver>([&](Solver& s) {
        seenSolver = &s;
        // The solver works directly on the caller's result and on its embedded configuration copy,
        // not on internal copies.
        EXPECT_EQ(s.config(), &result.config);
        EXPECT_EQ(s.result(), &result);
        EXPECT_EQ(s.ctx(), &context());
        // Written before the throw; the checks below show these values survive into the caller's
        // result.
        s.result()->iterations = 12;
        s.result()->relativeResidual = 0.25;
        s.result()->absoluteResidual = 0.5;
        if (o.flag) throw static_cast<vexaSparseFlag>(*o.flag);
    }));
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), o.status) << last();
    ASSERT_NE(seenSolver, nullptr);
    EXPECT_EQ(result.flag, o.storedFlag);
    EXPECT_EQ(result.iterations, 12);
    EXPECT_GE(result.extendedInfoId, 1u);
    // The last message is exactly the summary built from the solver name, the preconditioner name
    // and the final result.
    EXPECT_EQ(last(), resultSummary("scripted", "no preconditioner", &result));
}

INSTANTIATE_TEST_SUITE_P(Rows, SolverOutcome, ::testing::ValuesIn(outcomes()),
                         [](const auto& test) { return test.param.name; });

// A failure inside the iteration ends the execution with its own status; the
// finishing steps do not run.
TEST_F(Execution, FailureDuringTheIterationLeavesNoExtendedInfo) {
    internal().setSolver(
        std::make_shared<ScriptedSolver>([](Solver&) { ArgumentException::raise("scripted"); }));
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    vexaSparseResult result = garbage<vexaSparseResult>();
    EXPECT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: scripted");
    // The result was garbage-filled, so these zeros show that execution cleared the fields before
    // iterating and that the finishing steps never filled them.
    EXPECT_EQ(result.flag, 0);
    EXPECT_EQ(result.solverTime, 0.0);
    EXPECT_EQ(result.totalTime, 0.0);
    EXPECT_EQ(result.extendedInfoId, 0u);
    EXPECT_EQ(resultText(handle, result), "error: solver did not successfully execute\n");
}

// --- Small solves through the exported interface ------------------------------------------------

template <typename T> class CgExecution : public PlanTest {
protected:
    DiagonalSystem<T> system;
};
TYPED_TEST_SUITE(CgExecution, ElementTypes);

// CG on diag(1, 2, 4) converges in at most three iterations; the solution is
// written back into the caller's x and the summary names the method.
TYPED_TEST(CgExecution, ConvergesToTheKnownSolution) {
    using Real = typename Precision<TypeParam>::Real;
    // Machine epsilon of the element's real type, so the tolerance scales with the precision:
    // about 1.2e-4 for float and 2.2e-13 for double.
    const double eps = std::numeric_limits<Real>::epsilon();
    const double tolerance = 1000 * eps;
    for (Form form : allForms) {
        SCOPED_TRACE(formName(form));
        ASSERT_EQ(vexaSparseSetCgSolver(this->handle, this->plan, nullptr), vexaSparseNoError);
        ASSERT_EQ(this->system.set(form, this->handle, this->plan), vexaSparseNoError);
        vexaSparseConfig config;
        ASSERT_EQ(vexaSparseConfigInit(this->handle, &config), vexaSparseNoError);
        config.relativeTolerance = tolerance;
        vexaSparseResult result{};
        ASSERT_EQ(vexaSparseExecutePlan(this->handle, this->plan, &config, &result), vexaSparseNoError)
            << this->last();
        EXPECT_EQ(result.flag, vexaSparseRelativeConvergence);
        EXPECT_GE(result.iterations, 1);
        EXPECT_LE(result.iterations, 3);
        EXPECT_LE(result.relativeResidual, tolerance);
        double error = 0, norm = 0;
        for (int i = 0; i < 3; ++i) {
            // `std::norm` gives the squared magnitude, so `error` and `norm` are sums of squares;
            // their square roots are taken below.
            error += std::norm(value(this->system.x[i]) - this->system.solution(i));
            norm += std::norm(this->system.solution(i));
        }
        // cond(A) = 4 bounds the error by the residual, with room for rounding.
        EXPECT_LE(std::sqrt(error), 8 * tolerance * std::sqrt(norm));
        // The message names the solver and preconditioner and repeats the iteration count and
        // residual, the residual formatted as `number` does.
        EXPECT_EQ(this->last(), "cg with no preconditioner converged at iteration " +
                                    std::to_string(result.iterations) + " to a relative residual of " +
                                    number(result.relativeResidual));
        // Refills x with values that are not the solution, so the next form passes only if its own
        // solve writes x again.
        this->system.x = {scalar<TypeParam>(7.0), scalar<TypeParam>(8.0), scalar<TypeParam>(9.0)};
    }
}

TEST_F(Execution, IterationLimitReturnsOneWithTheSummary) {
    ASSERT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    vexaSparseConfig config = defaults();
    // One iteration is not enough here, so CG stops with the iteration-limit flag and the status
    // reports non-convergence.
    config.maxIterations = 1;
    vexaSparseResult result{};
    EXPECT_EQ(vexaSparseExecutePlan(handle, plan, &config, &result), vexaSparseNonConvergence) << last();
    EXPECT_EQ(result.flag, vexaSparseMaxIterationsReached);
    EXPECT_EQ(result.iterations, 1);
    EXPECT_EQ(last(), "cg with no preconditioner stopped at iteration 1 with a relative residual of " +
                          number(result.relativeResidual) +
                          " because the maximum number of iterations was reached");
}

// New data are prepared again: the second system is solved, not the first.
TEST_F(Execution, NewDataAreSolvedAfterAnEarlierExecution) {
    ASSERT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(system.set(Form::Coo, handle, plan), vexaSparseNoError);
    vexaSparseResult result{};
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparseNoError) << last();
    // A second system on the same plan with every diagonal entry doubled.
    DiagonalSystem<double> doubled;
    for (int i = 0; i < 3; ++i)
        doubled.a[i] = 2 * diagonal[i];
    // Setting new data on the plan replaces the first system; the next execution solves the
    // doubled one.
    ASSERT_EQ(doubled.set(Form::Coo, handle, plan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparseNoError) << last();
    const double tolerance = 1e-6;
    for (int i = 0; i < 3; ++i) {
        // Each object's x holds its own answer: the first from the first execution, the doubled
        // one from the second.
        EXPECT_NEAR(system.x[i], system.b[i] / diagonal[i], 8 * tolerance);
        EXPECT_NEAR(doubled.x[i], doubled.b[i] / (2 * diagonal[i]), 8 * tolerance);
    }
}

// A preconditioner that fails while the solver iterates ends the execution with
// the preconditioner error and no result names.
TEST_F(Execution, user_defined_preconditioner_without_function_fails_the_solve) {
    ASSERT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError);
    const vexaSparseUserDefinedOptions none{nullptr, nullptr, nullptr, nullptr};
    // Setting a preconditioner with no functions is accepted; the failure appears only when the
    // solver applies it during execution.
    ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(handle, plan, &none, nullptr), vexaSparseNoError);
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    vexaSparseResult result{};
    EXPECT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &result), vexaSparsePreconditionerError);
    EXPECT_EQ(last().rfind("preconditioner error: ", 0), 0u) << last();
    // No record is added when the preconditioner fails, and the result text reports that the
    // solver did not finish.
    EXPECT_EQ(result.extendedInfoId, 0u);
    EXPECT_EQ(resultText(handle, result), "error: solver did not successfully execute\n");
}

} // namespace
} // namespace apitest
