// The public records: the defaults written by the ...Init functions, their null
// pointer errors, and the configuration rules applied at execution.
#include "api_test_support.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace apitest {
namespace {

// Checks that every record's init function writes its documented defaults, returns success and
// sets the success text, and that a null record gives an argument error with the expected text.
// Then it checks the configuration rules that a plan with data applies when it executes. Each
// InitCase row is built by initCase and run by the RecordInit suite, and the table size is pinned
// to 22. Each ConfigCase row edits a default configuration and executes a diagonal CSR system. The
// test then checks the reported rule, the copy of the configuration, the zeroed rest of the result
// and that the platform stays unprepared.
struct InitCase {
    std::string name;
    std::string nullText;
    std::function<vexaSparseStatus(vexaSparseHandle)> initNull;
    std::function<void(vexaSparseHandle)> initAndCheck;
};

// R is deduced from the init function's pointer type, so each row keeps its own record type while
// the table holds only type-erased std::function members. The null text defaults to the
// option-record wording; only the Config row passes its own.
template <typename R, typename Check>
InitCase initCase(std::string name, vexaSparseStatus (*init)(vexaSparseHandle, R*), Check check,
                  std::string nullText = "argument error: opts != 0") {
    return {std::move(name), std::move(nullText), [init](vexaSparseHandle h) { return init(h, nullptr); },
            [init, check](vexaSparseHandle h) {
                // The record does not start from R{}: with value-initialisation, every
                // zero-default check below would pass even if init never touched the field.
                R r = garbage<R>();
                // ASSERT_EQ inside the lambda returns from it early, so check never inspects a
                // record that init failed to write.
                ASSERT_EQ(init(h, &r), vexaSparseNoError);
                EXPECT_EQ(lastText(h), "the operation completed successfully");
                check(r);
            }};
}

// Shared checkers for records whose only checked default is a single zero field, reused by several
// rows in the table.
template <typename R> auto reservedZero() {
    return [](const R& r) { EXPECT_EQ(r.reserved, 0); };
}
template <typename R> auto indexingZero() {
    return [](const R& r) { EXPECT_EQ(r.indexing, 0); };
}
// Both Ainv and Fainv records are checked for the same two zero defaults.
template <typename R> auto patternAndDropZero() {
    return [](const R& r) {
        EXPECT_EQ(r.pattern, 0);
        EXPECT_EQ(r.dropTolerance, 0.0);
    };
}

// Rows run in table order and their names become the test names. There are 22 rows: the
// configuration plus 21 option records, a count pinned by
// CoversTheConfigurationAndAllTwentyOneOptionRecords.
std::vector<InitCase> initCases() {
    return {
        initCase(
            "Config", &vexaSparseConfigInit,
            [](const vexaSparseConfig& c) {
                // Exact equality on doubles: init must store these literal values, not values
                // computed to be close to them.
                EXPECT_EQ(c.relativeTolerance, 1e-6);
                EXPECT_EQ(c.absoluteTolerance, 1e-50);
                EXPECT_EQ(c.divergenceTolerance, 100000.0);
                EXPECT_EQ(c.maxIterations, 10000);
                // A zero maxRuntime is the default, and the configuration text prints it as
                // disabled.
                EXPECT_EQ(c.maxRuntime, 0.0);
                EXPECT_EQ(c.residualVector, nullptr);
                EXPECT_EQ(c.useInitialGuess, 0);
                EXPECT_EQ(c.useBestAnswer, 0);
                // Of the three flags, only the stagnation check is enabled by default.
                EXPECT_EQ(c.useStagnationCheck, 1);
            },
            "argument error: config != 0"),
        initCase("Host", &vexaSparseHostOptionsInit,
                 [](const vexaSparseHostOptions& r) {
                     EXPECT_EQ(r.reordering, vexaSparseNoReordering);
                     EXPECT_EQ(r.debug, 0);
                 }),
        initCase("Cuda", &vexaSparseCudaOptionsInit,
                 [](const vexaSparseCudaOptions& r) {
                     EXPECT_EQ(r.reordering, vexaSparseNoReordering);
                     EXPECT_EQ(r.deviceId, 0);
                     EXPECT_EQ(r.useHybridFormat, 0);
                     EXPECT_EQ(r.debug, 0);
                 }),
        initCase("CudaDevice", &vexaSparseCudaDeviceOptionsInit,
                 [](const vexaSparseCudaDeviceOptions& r) {
                     EXPECT_EQ(r.deviceId, 0);
                     EXPECT_EQ(r.useHybridFormat, 0);
                     EXPECT_EQ(r.debug, 0);
                 }),
        initCase("Mpi", &vexaSparseMpiOptionsInit,
                 [](const vexaSparseMpiOptions& r) {
    // MPI_COMM_WORLD's handle; checked under mpirun (tests/mpi) in a build with MPI.
#if !VEXASPARSE_WITH_MPI
                     EXPECT_EQ(r.communicator, 0);
#endif
                     // threadsPerRank is checked in every build; only the communicator check
                     // depends on the MPI build.
                     EXPECT_EQ(r.threadsPerRank, 0);
                 }),
        initCase("Coo", &vexaSparseCooOptionsInit, indexingZero<vexaSparseCooOptions>()),
        initCase("Csr", &vexaSparseCsrOptionsInit, indexingZero<vexaSparseCsrOptions>()),
        initCase("Csc", &vexaSparseCscOptionsInit, indexingZero<vexaSparseCscOptions>()),
        initCase("MatrixFree", &vexaSparseMatrixFreeOptionsInit, reservedZero<vexaSparseMatrixFreeOptions>()),
        initCase("Cg", &vexaSparseCgOptionsInit, reservedZero<vexaSparseCgOptions>()),
        initCase("Bicg", &vexaSparseBicgOptionsInit,
                 [](const vexaSparseBicgOptions& r) { EXPECT_EQ(r.explicitTranspose, 0); }),
        initCase("Bicgstab", &vexaSparseBicgstabOptionsInit, reservedZero<vexaSparseBicgstabOptions>()),
        initCase("Bicgstabl", &vexaSparseBicgstablOptionsInit,
                 [](const vexaSparseBicgstablOptions& r) { EXPECT_EQ(r.l, 2); }),
        initCase("Gmres", &vexaSparseGmresOptionsInit,
                 [](const vexaSparseGmresOptions& r) { EXPECT_EQ(r.restart, 20); }),
        initCase("Minres", &vexaSparseMinresOptionsInit, reservedZero<vexaSparseMinresOptions>()),
        initCase("Empty", &vexaSparseEmptyOptionsInit, reservedZero<vexaSparseEmptyOptions>()),
        initCase("Jacobi", &vexaSparseJacobiOptionsInit, reservedZero<vexaSparseJacobiOptions>()),
        initCase("Blockjacobi", &vexaSparseBlockjacobiOptionsInit,
                 [](const vexaSparseBlockjacobiOptions& r) { EXPECT_EQ(r.blockSize, 5); }),
        initCase("Ilu0", &vexaSparseIlu0OptionsInit, reservedZero<vexaSparseIlu0Options>()),
        initCase("Ainv", &vexaSparseAinvOptionsInit, patternAndDropZero<vexaSparseAinvOptions>()),
        initCase("Fainv", &vexaSparseFainvOptionsInit, patternAndDropZero<vexaSparseFainvOptions>()),
        initCase("UserDefined", &vexaSparseUserDefinedOptionsInit,
                 [](const vexaSparseUserDefinedOptions& r) {
                     EXPECT_EQ(r.singleFunction, nullptr);
                     EXPECT_EQ(r.doubleFunction, nullptr);
                     EXPECT_EQ(r.singleComplexFunction, nullptr);
                     EXPECT_EQ(r.doubleComplexFunction, nullptr);
                 }),
    };
}

// GoogleTest calls this to print a parameter; printing the row name avoids dumping the bytes of a
// struct that holds std::function members.
void PrintTo(const InitCase& row, std::ostream* os) {
    *os << row.name;
}

// HandleTest supplies the handle that every row's lambdas receive.
class RecordInit : public HandleTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(RecordInit, WritesEveryDefault) {
    GetParam().initAndCheck(handle);
}

// Both the returned status and the handle's last status text are checked, so a row must carry the
// exact message its init function reports.
TEST_P(RecordInit, NullRecordIsArgumentError) {
    EXPECT_EQ(GetParam().initNull(handle), vexaSparseArgumentError);
    EXPECT_EQ(last(), GetParam().nullText);
}

// The test-name generator uses each row's name, so names must stay unique and consist only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllRecords, RecordInit, ::testing::ValuesIn(initCases()),
                         [](const auto& test) { return test.param.name; });

// Catches a row dropped from, or added to, initCases; the expected count must change whenever a
// record init function is added.
TEST(RecordInitTable, CoversTheConfigurationAndAllTwentyOneOptionRecords) {
    EXPECT_EQ(initCases().size(), 22u);
}

// --- Configuration rules, checked when a plan with data executes ----------------------

const double nan = std::numeric_limits<double>::quiet_NaN();
// Infinity passes the greater-than-zero rules but fails relativeTolerance <= 1.0, while it is
// accepted as a divergence tolerance.
const double inf = std::numeric_limits<double>::infinity();

// A ConfigCase edits a configuration that already holds the defaults plus the test's own
// maxIterations and residual vector. message is the rule text expected after "argument error: ".
struct ConfigCase {
    std::string name;
    std::function<void(vexaSparseConfig&)> change;
    const char* message; // null: accepted
};

// The rows show the rule order: relative > 0, relative <= 1, absolute > 0, divergence >= 1,
// maxIterations >= 0, maxRuntime >= 0. NaN fails whichever of these it reaches, because every
// comparison with NaN is false. For example, a NaN relative tolerance is reported as "> 0.0", not
// as "<= 1.0".
std::vector<ConfigCase> configCases() {
    return {
        {"RelativeZero", [](auto& c) { c.relativeTolerance = 0.0; }, "config.relativeTolerance > 0.0"},
        {"RelativeNegative", [](auto& c) { c.relativeTolerance = -1e-6; }, "config.relativeTolerance > 0.0"},
        {"RelativeNaN", [](auto& c) { c.relativeTolerance = nan; }, "config.relativeTolerance > 0.0"},
        {"RelativeAboveOne", [](auto& c) { c.relativeTolerance = 1.5; }, "config.relativeTolerance <= 1.0"},
        {"RelativeInfinite", [](auto& c) { c.relativeTolerance = inf; }, "config.relativeTolerance <= 1.0"},
        {"AbsoluteZero", [](auto& c) { c.absoluteTolerance = 0.0; }, "config.absoluteTolerance > 0.0"},
        {"AbsoluteNaN", [](auto& c) { c.absoluteTolerance = nan; }, "config.absoluteTolerance > 0.0"},
        {"DivergenceBelowOne", [](auto& c) { c.divergenceTolerance = 0.999; },
         "config.divergenceTolerance >= 1.0"},
        {"DivergenceNaN", [](auto& c) { c.divergenceTolerance = nan; }, "config.divergenceTolerance >= 1.0"},
        {"MaxIterationsNegative", [](auto& c) { c.maxIterations = -1; }, "config.maxIterations >= 0"},
        {"MaxRuntimeNegative", [](auto& c) { c.maxRuntime = -0.5; }, "config.maxRuntime >= 0"},
        {"MaxRuntimeNaN", [](auto& c) { c.maxRuntime = nan; }, "config.maxRuntime >= 0"},
        // Several bad fields: only the first rule in table order is reported.
        {"RelativeBeforeAbsolute",
         [](auto& c) {
             // 2.0 passes > 0.0 but fails <= 1.0, and that rule comes before the bad absolute
             // tolerance and the negative iteration count.
             c.relativeTolerance = 2.0;
             c.absoluteTolerance = 0.0;
             c.maxIterations = -1;
         },
         "config.relativeTolerance <= 1.0"},
        {"AbsoluteBeforeDivergence",
         [](auto& c) {
             // The negative absolute tolerance is reported, even though the divergence tolerance
             // of 0.0 also breaks its rule.
             c.absoluteTolerance = -1.0;
             c.divergenceTolerance = 0.0;
         },
         "config.absoluteTolerance > 0.0"},
        {"DivergenceBeforeIterations",
         [](auto& c) {
             // NaN fails divergence >= 1.0, which is checked before both the iteration and the
             // runtime rules.
             c.divergenceTolerance = nan;
             c.maxIterations = -5;
             c.maxRuntime = -1.0;
         },
         "config.divergenceTolerance >= 1.0"},
        {"IterationsBeforeRuntime",
         [](auto& c) {
             // maxIterations is checked before maxRuntime, so the NaN runtime goes unreported.
             c.maxIterations = -1;
             c.maxRuntime = nan;
         },
         "config.maxIterations >= 0"},
        {"AllNaN",
         [](auto& c) {
             // Every double is NaN, so the very first rule, relative > 0, is the one reported.
             c.relativeTolerance = c.absoluteTolerance = c.divergenceTolerance = c.maxRuntime = nan;
         },
         "config.relativeTolerance > 0.0"},
        // Boundary values that are accepted.
        {"RelativeExactlyOne", [](auto& c) { c.relativeTolerance = 1.0; }, nullptr},
        {"AbsoluteTiny", [](auto& c) { c.absoluteTolerance = 1e-300; }, nullptr},
        {"DivergenceExactlyOne", [](auto& c) { c.divergenceTolerance = 1.0; }, nullptr},
        {"DivergenceInfinite", [](auto& c) { c.divergenceTolerance = inf; }, nullptr},
        {"ZeroIterationsAndRuntime",
         [](auto& c) {
             // Zero is the inclusive boundary of both >= 0 rules, so it is accepted.
             c.maxIterations = 0;
             c.maxRuntime = 0.0;
         },
         nullptr},
        {"FlagsAnyValue",
         [](auto& c) {
             // The three flags are not checked, so any int value is accepted, including negatives.
             c.useInitialGuess = -3;
             c.useBestAnswer = 7;
             c.useStagnationCheck = 0;
         },
         nullptr},
    };
}

// Compares the object representations. A NaN copied unchanged therefore matches itself, which ==
// never allows, while 0.0 and -0.0 differ.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compares field by field, so any padding between fields takes no part in the result.
void expectSameConfig(const vexaSparseConfig& got, const vexaSparseConfig& want) {
    EXPECT_TRUE(sameBits(got.relativeTolerance, want.relativeTolerance));
    EXPECT_TRUE(sameBits(got.absoluteTolerance, want.absoluteTolerance));
    EXPECT_TRUE(sameBits(got.divergenceTolerance, want.divergenceTolerance));
    EXPECT_EQ(got.maxIterations, want.maxIterations);
    EXPECT_TRUE(sameBits(got.maxRuntime, want.maxRuntime));
    EXPECT_EQ(got.residualVector, want.residualVector);
    EXPECT_EQ(got.useInitialGuess, want.useInitialGuess);
    EXPECT_EQ(got.useBestAnswer, want.useBestAnswer);
    EXPECT_EQ(got.useStagnationCheck, want.useStagnationCheck);
}

void PrintTo(const ConfigCase& row, std::ostream* os) {
    *os << row.name;
}

// PlanTest supplies the handle and plan; system is the data set into the plan before execution.
class ConfigRules : public PlanTest, public ::testing::WithParamInterface<ConfigCase> {
protected:
    DiagonalSystem<double> system;
};

TEST_P(ConfigRules, FirstViolatedRuleIsReportedWithTheResultZeroedButHoldingTheConfig) {
    const ConfigCase& c = GetParam();
    // The plan needs data before executing, because only then are the configuration rules applied.
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    // Four entries: one more than the three iterations allowed below.
    double history[4] = {};
    vexaSparseConfig config;
    ASSERT_EQ(vexaSparseConfigInit(handle, &config), vexaSparseNoError);
    // These are set before c.change, so a row such as ZeroIterationsAndRuntime can still override
    // them.
    config.maxIterations = 3;
    config.residualVector = history;
    c.change(config);
    // The record is pre-filled with garbage so that the zero-byte check below proves the execution
    // wrote the zeros.
    vexaSparseResult result = garbage<vexaSparseResult>();

    const vexaSparseStatus status = vexaSparseExecutePlan(handle, plan, &config, &result);

    // Accepted rows only check that no argument error occurred: neither in the status nor as a
    // last text with the "argument error" prefix (rfind at position 0 tests the prefix). The solve
    // itself may end in any other way.
    if (c.message == nullptr) {
        EXPECT_NE(status, vexaSparseArgumentError) << last();
        EXPECT_EQ(last().rfind("argument error", 0), std::string::npos) << last();
        return;
    }
    EXPECT_EQ(status, vexaSparseArgumentError);
    EXPECT_EQ(last(), std::string("argument error: ") + c.message);
    // On rejection the result still holds the configuration as passed, NaN bit patterns included.
    expectSameConfig(result.config, config);
    // Everything after the configuration is zero, the residual vector included:
    // it is copied only after the checks.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&result);
    // Scans from the flag member to the end of the record. This relies on flag being the first
    // member after config.
    for (size_t i = offsetof(vexaSparseResult, flag); i < sizeof result; ++i)
        EXPECT_EQ(bytes[i], 0u) << "byte " << i;
    // A rejected configuration must leave the platform unprepared.
    EXPECT_FALSE(internal().getPlatform().isPrepared());
}

// Each test is named after its row, as in the RecordInit suite.
INSTANTIATE_TEST_SUITE_P(Rows, ConfigRules, ::testing::ValuesIn(configCases()),
                         [](const auto& test) { return test.param.name; });

} // namespace
} // namespace apitest
