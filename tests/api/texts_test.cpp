// The configuration and result texts, the flag texts, the summary sentences, the
// number format and the buffer rules shared by every text function.
#include "api_test_support.h"

#include "api/Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

namespace apitest {
namespace {

using Iterative::formatNumber;
using Iterative::resultSummary;

// Checks the library's text output: the number format, its independence from the global locale,
// the six-line configuration text, the flag texts, the twelve-line result text and the
// one-sentence summaries. It ends with the buffer rules shared by eight text functions.
// configText, resultText and defaults wrap the C calls for the fixed-record tests. The TextBuffer
// suite runs each TextFunction row against a plan and a result prepared in SetUp. The buffer cases
// cover truncation to bufsize minus one and filling the rest with NUL. They also cover the
// argument checks, in the order record, then buf, then bufsize, with the buffer left untouched on
// failure.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The text is built from the buffer up to its first NUL; 1024 bytes is assumed to be enough for
// the six lines.
std::string configText(vexaSparseHandle h, const vexaSparseConfig& c) {
    char buf[1024];
    EXPECT_EQ(vexaSparseGetConfigString(h, &c, buf, sizeof buf), vexaSparseNoError);
    return buf;
}

// Twice the configuration buffer, for the twelve-line result text.
std::string resultText(vexaSparseHandle h, const vexaSparseResult& r) {
    char buf[2048];
    EXPECT_EQ(vexaSparseGetResultString(h, &r, buf, sizeof buf), vexaSparseNoError);
    return buf;
}

vexaSparseConfig defaults(vexaSparseHandle h) {
    vexaSparseConfig c;
    EXPECT_EQ(vexaSparseConfigInit(h, &c), vexaSparseNoError);
    return c;
}

// This is %g-style formatting with precision 6. Scientific notation is used when the decimal
// exponent is below -4 or at least 6. So 100000 (exponent 5) stays fixed, 1234567 (exponent 6)
// becomes 1.23457e+06, and 0.000123456789 (exponent -4) stays fixed, rounded to 0.000123457. By
// contrast, 1e-6 (exponent -6) becomes 1e-06, with a two-digit exponent.
TEST(NumberFormat, GeneralNotationWithSixSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1e-6, "1e-06"},      {1e-50, "1e-50"},
        {100000.0, "100000"}, {0.000123456789, "0.000123457"},
        {1.5e10, "1.5e+10"},  {1234567.0, "1.23457e+06"},
        {0.0, "0"},           {-2.5, "-2.5"},
        {8.1e-07, "8.1e-07"}, {0.0123, "0.0123"},
        {nan, "nan"},         {inf, "inf"},
        {-inf, "-inf"},       {10000.0, "10000"},
        {0.1, "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
}

// A caller's program may set a global locale with a decimal comma; the library's
// texts must not follow it.
struct CommaDecimal : std::numpunct<char> {
    // Swaps '.' and ',', and groups digits in threes, so 123456 would print as 123.456 if the
    // library followed this locale.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(HandleTest, number_format_ignores_global_locale) {
    // The locale takes ownership of the new facet. The previous global locale is restored before
    // any expectation runs, so later tests see the original locale.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    vexaSparseConfig c = defaults(handle);
    c.maxRuntime = 2.5;
    c.maxIterations = 123456;
    const std::string text = configText(handle, c);
    std::locale::global(previous);
    EXPECT_NE(text.find("max runtime:          2.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("max iterations:       123456\n"), std::string::npos) << text;
    EXPECT_NE(text.find("divergence tolerance: 100000\n"), std::string::npos) << text;
}

// --- Configuration text -------------------------------------------------------------

TEST_F(HandleTest, ConfigTextOfTheDefaults) {
    // A zero maxRuntime and a null residual vector both print as disabled, while the tolerances
    // use the general number format.
    EXPECT_EQ(configText(handle, defaults(handle)), "relative tolerance:   1e-06\n"
                                                    "absolute tolerance:   1e-50\n"
                                                    "divergence tolerance: 100000\n"
                                                    "max iterations:       10000\n"
                                                    "max runtime:          disabled\n"
                                                    "residual vector:      disabled\n");
}

// The text shows values exactly as stored, including negatives and NaN that execution would
// reject, and always keeps six lines.
TEST_F(HandleTest, ConfigTextPrintsValuesWithoutApplyingTheRules) {
    // Only the address is used: a non-null residual vector prints as enabled.
    double history[1];
    struct Case {
        std::function<void(vexaSparseConfig&)> change;
        const char* line;
    };
    const Case cases[] = {
        {[](auto& c) { c.maxRuntime = 2.5; }, "max runtime:          2.5\n"},
        {[](auto& c) { c.maxRuntime = -0.5; }, "max runtime:          -0.5\n"},
        {[](auto& c) { c.maxRuntime = nan; }, "max runtime:          nan\n"},
        {[&](auto& c) { c.residualVector = history; }, "residual vector:      enabled\n"},
        {[](auto& c) { c.relativeTolerance = 0.000123456789; }, "relative tolerance:   0.000123457\n"},
        {[](auto& c) { c.relativeTolerance = nan; }, "relative tolerance:   nan\n"},
        {[](auto& c) { c.absoluteTolerance = -1.0; }, "absolute tolerance:   -1\n"},
        {[](auto& c) { c.divergenceTolerance = inf; }, "divergence tolerance: inf\n"},
        {[](auto& c) { c.divergenceTolerance = 1.5e10; }, "divergence tolerance: 1.5e+10\n"},
        {[](auto& c) { c.maxIterations = -7; }, "max iterations:       -7\n"},
    };
    for (const auto& c : cases) {
        vexaSparseConfig config = defaults(handle);
        c.change(config);
        const std::string text = configText(handle, config);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // Six newlines: every change replaces a line's value, never adds or removes a line.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    }
}

// --- Flag texts and the result text --------------------------------------------------

const char* const flagTexts[] = {
    "the solver converged to the relative tolerance",
    "the solver converged to the absolute tolerance",
    "the solver diverged by the divergence tolerance",
    "the maximum number of iterations was reached",
    "the maximum runtime was exceeded",
    "the solver has stagnated",
    "the solver has broken down",
    "the solver was interrupted by the user",
    "no solver was selected",
    "an unknown iteration error has occurred",
};

// Flags 0 to 9 index flagTexts in order; 10, 12 and 15 fall back to the same text.
TEST(FlagText, EveryFlagHasItsTextAndOtherValuesHaveNone) {
    for (int f = 0; f < 10; ++f)
        EXPECT_EQ(Iterative::flagMessages(static_cast<vexaSparseFlag>(f)), flagTexts[f]);
    for (int f : {10, 12, 15})
        EXPECT_EQ(Iterative::flagMessages(static_cast<vexaSparseFlag>(f)), "no flag string available") << f;
}

class ResultText : public HandleTest {
protected:
    // Builds a record by hand with distinct values. Its extended-info id names data format,
    // platform, preconditioner and solver, which the result text prints as its first four lines.
    vexaSparseResult handMade() {
        vexaSparseResult r{};
        r.flag = vexaSparseMaxIterationsReached;
        r.iterations = 100;
        r.relativeResidual = 0.0123;
        r.absoluteResidual = 4.56e-07;
        r.overheadTime = 0.25;
        r.preconditionerTime = 1.5e-05;
        r.solverTime = 2.0;
        r.totalTime = 3.5;
        r.extendedInfoId = context().addExtendedInfo({"csr", "host", "jacobi", "gmres(20)"});
        return r;
    }
};

// The four times are printed with a trailing " s", while residuals and iterations are not.
TEST_F(ResultText, TwelveLabelledLines) {
    EXPECT_EQ(resultText(handle, handMade()),
              "data format:       csr\n"
              "platform:          host\n"
              "preconditioner:    jacobi\n"
              "solver:            gmres(20)\n"
              "result flag:       the maximum number of iterations was reached\n"
              "iterations:        100\n"
              "relative residual: 0.0123\n"
              "absolute residual: 4.56e-07\n"
              "overhead time:     0.25 s\n"
              "precond. time:     1.5e-05 s\n"
              "solver time:       2 s\n"
              "total time:        3.5 s\n");
}

TEST_F(ResultText, FlagLineForEveryValue) {
    vexaSparseResult r = handMade();
    for (int f = 0; f <= 15; ++f) {
        r.flag = static_cast<vexaSparseFlag>(f);
        // Values 10 to 15 expect the fallback text.
        const std::string expected = f >= 0 && f < 10 ? flagTexts[f] : "no flag string available";
        EXPECT_NE(resultText(handle, r).find("result flag:       " + expected + "\n"), std::string::npos)
            << f;
    }
}

// A C caller may store any 32-bit value in the flag field of a hand-made record,
// also values outside the range of the C++ enumeration; reading them must not be
// undefined behaviour (a sanitizer build reports the load).
TEST_F(ResultText, flag_outside_the_enumeration_range_is_read_without_undefined_behaviour) {
    // Guarantees that copying four bytes fills the whole flag field.
    static_assert(sizeof(vexaSparseFlag) == sizeof(std::uint32_t));
    vexaSparseResult r = handMade();
    // These raw values lie outside 0 to 15, one of them with every bit set.
    for (std::uint32_t raw : {0xFFFFFFFFu, 16u, 1u << 30}) {
        std::memcpy(&r.flag, &raw, sizeof raw);
        EXPECT_NE(resultText(handle, r).find("result flag:       no flag string available\n"),
                  std::string::npos)
            << raw;
        // An out-of-range flag gives the same unknown-error sentence as flag 9.
        EXPECT_EQ(
            resultSummary("cg", "jacobi", &r),
            "cg with jacobi solver stopped at iteration 100 with a relative residual of 0.0123 due to an "
            "unknown error")
            << raw;
    }
}

TEST_F(ResultText, ResultNeverFilledByAnExecutionSaysSo) {
    // A value-initialised record gives this single line instead of the twelve labelled ones.
    const vexaSparseResult zero{};
    EXPECT_EQ(resultText(handle, zero), "error: solver did not successfully execute\n");
}

TEST_F(ResultText, IdNotIssuedByThisHandleGivesUnknownNames) {
    const vexaSparseResult r = handMade(); // id 1 of this handle
    vexaSparseHandle other = nullptr;
    ASSERT_EQ(vexaSparseCreate(&other), vexaSparseNoError);
    vexaSparseResult past = r;
    // Seven was never issued by this handle, which has issued only one id.
    past.extendedInfoId = 7;
    // Covers both ways to miss: a valid id read through another handle, and an unissued id on the
    // issuing handle.
    for (const auto& [h, result] : {std::pair{other, r}, std::pair{handle, past}}) {
        const std::string text = resultText(h, result);
        EXPECT_EQ(text.rfind("data format:       Unknown\n"
                             "platform:          Unknown\n"
                             "preconditioner:    Unknown\n"
                             "solver:            Unknown\n"
                             "result flag:       ",
                             0),
                  0u)
            << text;
        // The four unknown names still leave the text at twelve lines.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
    }
    EXPECT_EQ(vexaSparseDestroy(other), vexaSparseNoError);
}

// --- Summary sentences ------------------------------------------------------------------

struct SummaryCase {
    // An int rather than the enum, so the row for 12 can carry a value with no named flag.
    int flag;
    const char* solver;
    const char* preconditioner;
    int iterations;
    double relative;
    double absolute;
    const char* sentence;
};

// The flag picks the sentence. Flag 0 reports the relative residual and flag 1 the absolute one,
// and flags 2 to 7 each add their own ending. Flag 8 ignores the names entirely. Flag 9, and
// unknown values such as 12, add "solver" after the preconditioner. Residuals use the general
// number format, so 0.1234567 prints as 0.123457.
TEST(Summary, OneSentencePerFlag) {
    const SummaryCase cases[] = {
        {0, "cg", "jacobi", 42, 8.1e-07, 3e-9,
         "cg with jacobi converged at iteration 42 to a relative residual of 8.1e-07"},
        {1, "bicg", "ilu0", 7, 0.5, 1e-51,
         "bicg with ilu0 converged at iteration 7 to an absolute residual of 1e-51"},
        {2, "bicgstab", "no preconditioner", 3, 2e5, 1.0,
         "bicgstab with no preconditioner diverged at iteration 3 with a relative residual of 200000"},
        {3, "gmres(20)", "no preconditioner", 100, 0.0123, 1.0,
         "gmres(20) with no preconditioner stopped at iteration 100 with a relative residual of 0.0123 "
         "because the "
         "maximum number of iterations was reached"},
        {4, "minres", "jacobi", 5, 0.25, 1.0,
         "minres with jacobi stopped at iteration 5 with a relative residual of 0.25 because the maximum "
         "execution "
         "time was reached"},
        {5, "cg", "block jacobi (n=5)", 9, 1e-3, 1.0,
         "cg with block jacobi (n=5) stopped at iteration 9 with a relative residual of 0.001 because "
         "stagnation "
         "has occurred"},
        {6, "bicgstabl(2)", "user defined", 0, 1.0, 1.0,
         "bicgstabl(2) with user defined stopped at iteration 0 with a relative residual of 1 because "
         "algorithmic "
         "breakdown occurred"},
        {7, "cg", "ilu0", 11, 0.1234567, 1.0,
         "cg with ilu0 stopped at iteration 11 with a relative residual of 0.123457 because the solver was "
         "interrupted by the user"},
        {8, "no solver", "jacobi", 0, 0.0, 0.0, "the solver was not configured to execute"},
        {9, "cg", "jacobi", 4, 0.5, 1.0,
         "cg with jacobi solver stopped at iteration 4 with a relative residual of 0.5 due to an unknown "
         "error"},
        {12, "cg", "jacobi", 4, nan, 1.0,
         "cg with jacobi solver stopped at iteration 4 with a relative residual of nan due to an unknown "
         "error"},
    };
    for (const auto& c : cases) {
        vexaSparseResult r{};
        r.flag = static_cast<vexaSparseFlag>(c.flag);
        r.iterations = c.iterations;
        r.relativeResidual = c.relative;
        r.absoluteResidual = c.absolute;
        EXPECT_EQ(resultSummary(c.solver, c.preconditioner, &r), c.sentence) << "flag " << c.flag;
    }
}

// --- Argument checks and buffer rules shared by the text functions --------------------------

struct TextFunction {
    std::string name;
    // Calls the function with the given buffer; record: whether to pass the record
    // (config or result) or null.
    std::function<vexaSparseStatus(vexaSparseHandle, vexaSparsePlan, const vexaSparseResult&, bool record,
                                   char*, int)>
        call;
    // The buffer test adds its two null-record cases only when this text is set.
    const char* nullRecordText; // null: the function takes no record
};

// Adapts a plan text function to the shared call signature, ignoring the result and the record
// choice.
TextFunction planTextFunction(std::string name, PlanTextFn fn) {
    return {std::move(name),
            [fn](vexaSparseHandle h, vexaSparsePlan p, const vexaSparseResult&, bool, char* buf, int size) {
                return fn(h, p, buf, size);
            },
            nullptr};
}

// Eight functions: three taking a handle only, and five taking a plan.
std::vector<TextFunction> textFunctions() {
    return {
        {"Config",
         [](vexaSparseHandle h, vexaSparsePlan, const vexaSparseResult& r, bool record, char* buf, int size) {
             // With record false, null is passed in place of the configuration.
             return vexaSparseGetConfigString(h, record ? &r.config : nullptr, buf, size);
         },
         "argument error: config != 0"},
        {"Result",
         [](vexaSparseHandle h, vexaSparsePlan, const vexaSparseResult& r, bool record, char* buf, int size) {
             return vexaSparseGetResultString(h, record ? &r : nullptr, buf, size);
         },
         "argument error: result != 0"},
        {"LastStatus",
         [](vexaSparseHandle h, vexaSparsePlan, const vexaSparseResult&, bool, char* buf, int size) {
             return vexaSparseGetLastStatusString(h, buf, size);
         },
         nullptr},
        planTextFunction("Plan", &vexaSparseGetPlanString),
        planTextFunction("Platform", &vexaSparseGetPlatformString),
        planTextFunction("Solver", &vexaSparseGetPlanSolverString),
        planTextFunction("Preconditioner", &vexaSparseGetPlanPreconditionerString),
        planTextFunction("DataFormat", &vexaSparseGetDataFormatString),
    };
}

void PrintTo(const TextFunction& row, std::ostream* os) {
    *os << row.name;
}

class TextBuffer : public PlanTest, public ::testing::WithParamInterface<TextFunction> {
protected:
    // Gives the plan a GMRES solver and matrix-free data so the plan text functions have content.
    // Gives the result a configuration, a flag, an iteration count and names, so every function
    // produces a non-trivial text.
    void SetUp() override {
        PlanTest::SetUp();
        ASSERT_EQ(vexaSparseSetGmresSolver(handle, plan, nullptr), vexaSparseNoError);
        ASSERT_EQ(system.set(Form::MatrixFree, handle, plan), vexaSparseNoError);
        // result.config starts from the defaults so the Config row prints real values.
        ASSERT_EQ(vexaSparseConfigInit(handle, &result.config), vexaSparseNoError);
        result.flag = vexaSparseStagnation;
        result.iterations = 17;
        result.extendedInfoId = context().addExtendedInfo({"coo", "host", "ilu0", "cg"});
    }
    vexaSparseStatus call(bool record, char* buf, int size) {
        return GetParam().call(handle, plan, result, record, buf, size);
    }
    vexaSparseResult result{};
    DiagonalSystem<double> system;
};

TEST_P(TextBuffer, CutsToBufsizeMinusOneAndFillsTheRestWithNul) {
    char big[4096];
    // Once primed, the last status text is that of the previous successful call.
    ASSERT_EQ(call(true, big, sizeof big), vexaSparseNoError);
    // The second call's last status text is that of the first, which succeeded. Each later call in
    // the loop also follows a successful call, so every call sees the same full text.
    ASSERT_EQ(call(true, big, sizeof big), vexaSparseNoError);
    const std::string full = big;
    const int len = static_cast<int>(full.size());
    // The sizes surround the full length. The check at the top of the loop body only skips sizes
    // below 1, which can only come from len - 1 with a one-character text.
    for (int bufsize : {1, 2, 5, 10, len - 1, len, len + 1, len + 40}) {
        if (bufsize < 1) continue;
        // Eight '#' guard bytes past bufsize reveal any write beyond the stated size.
        std::vector<char> buf(static_cast<size_t>(bufsize) + 8, '#');
        ASSERT_EQ(call(true, buf.data(), bufsize), vexaSparseNoError) << bufsize;
        // At most bufsize - 1 characters are kept. For example, bufsize 1 keeps none and writes
        // only a NUL, and len + 40 keeps the whole text.
        const size_t kept = std::min(full.size(), static_cast<size_t>(bufsize) - 1);
        EXPECT_EQ(std::string(buf.data(), kept), full.substr(0, kept)) << bufsize;
        // Every byte from the cut to bufsize - 1 must be NUL, not just the first terminator.
        for (size_t i = kept; i < static_cast<size_t>(bufsize); ++i)
            EXPECT_EQ(buf[i], '\0') << bufsize << "/" << i;
        for (size_t i = bufsize; i < buf.size(); ++i)
            EXPECT_EQ(buf[i], '#') << bufsize << "/" << i;
    }
}

// The record is checked first, then buf, then bufsize; a failed call writes
// nothing into the buffer.
TEST_P(TextBuffer, ChecksRecordThenBufThenBufsize) {
    struct Case {
        bool record;
        bool nullBuf;
        int bufsize;
        const char* text;
    };
    const char* nullRecord = GetParam().nullRecordText;
    // A null buf is reported even when bufsize is also bad, so buf is checked before bufsize.
    std::vector<Case> cases = {
        {true, true, 8, "argument error: buf != 0"},
        {true, true, 0, "argument error: buf != 0"},
        {true, false, 0, "argument error: bufsize > 0"},
        {true, false, -5, "argument error: bufsize > 0"},
    };
    // A null record wins over both a null buf and a valid buffer, so it is checked first.
    if (nullRecord) {
        cases.push_back({false, true, 0, nullRecord});
        cases.push_back({false, false, 8, nullRecord});
    }
    for (const auto& c : cases) {
        char buf[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
        EXPECT_EQ(call(c.record, c.nullBuf ? nullptr : buf, c.bufsize), vexaSparseArgumentError);
        EXPECT_EQ(last(), c.text);
        // All eight '#' bytes survive, so a failed call writes nothing into the buffer.
        EXPECT_EQ(std::string(buf, 8), "########");
    }
}

INSTANTIATE_TEST_SUITE_P(AllTextFunctions, TextBuffer, ::testing::ValuesIn(textFunctions()),
                         [](const auto& test) { return test.param.name; });

TEST_F(ResultText, Bufsize10GivesTheFirstNineCharacters) {
    const vexaSparseResult r = handMade();
    char buf[10];
    // With bufsize 10, nine characters of the first label are kept, followed by a NUL.
    ASSERT_EQ(vexaSparseGetResultString(handle, &r, buf, 10), vexaSparseNoError);
    EXPECT_EQ(std::string(buf), "data form");
}

} // namespace
} // namespace apitest
