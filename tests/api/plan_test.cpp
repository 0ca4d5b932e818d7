// Plans: the new plan, component names, the setters with their checks, the data
// setters' check order, and null plans.
#include "api_test_support.h"

#include "platform/HostPlatform.h"

#include <climits>

namespace apitest {
namespace {

using namespace Iterative;

// The whole plan text has four "name : value" lines and no newline after the last one, the solver
// line; the component-name test relies on that layout when it searches for a value.
const std::string newPlanText = "Data Format    : None\n"
                                "Platform       : host\n"
                                "Preconditioner : no preconditioner\n"
                                "Solver         : no solver";

// A new plan is checked both through its texts and through its internal parts, so a text that is
// right by accident cannot hide a prepared platform or an initialised preconditioner.
TEST_F(PlanTest, NewPlanHoldsNoDataHostNoPreconditionerAndNoSolver) {
    EXPECT_EQ(text(&vexaSparseGetPlanString), newPlanText);
    EXPECT_EQ(text(&vexaSparseGetDataFormatString), "None");
    EXPECT_EQ(text(&vexaSparseGetPlatformString), "host");
    EXPECT_EQ(text(&vexaSparseGetPlanPreconditionerString), "no preconditioner");
    EXPECT_EQ(text(&vexaSparseGetPlanSolverString), "no solver");
    // An empty format reports 0 for both its data type and its storage format, unlike the non-zero
    // codes the data setters produce.
    EXPECT_EQ(internal().getDataFormat().dataType(), 0);
    EXPECT_EQ(internal().getDataFormat().storageFormat(), 0);
    EXPECT_FALSE(internal().getPlatform().isPrepared());
    EXPECT_FALSE(internal().getPreconditioner().isInit());
}

// A buffer of 5 holds four characters and the terminator, so the plan text is cut to "Data" and
// the call still reports success rather than an error for the short buffer.
TEST_F(PlanTest, PlanTextWithBufsize5IsData) {
    char buf[5];
    ASSERT_EQ(vexaSparseGetPlanString(handle, plan, buf, 5), vexaSparseNoError);
    EXPECT_EQ(std::string(buf), "Data");
}

TEST_F(HandleTest, NullPlanOutPointerIsArgumentError) {
    EXPECT_EQ(vexaSparseCreatePlan(handle, nullptr), vexaSparseArgumentError);
    // The stored text names the parameter that failed, in the same "argument error: check" form
    // the data setters use.
    EXPECT_EQ(last(), "argument error: plan != 0");
}

// Every function that takes a plan reports a null plan as the plan error, once
// its other arguments are fine.
TEST_F(HandleTest, NullPlanIsPlanErrorInEveryPlanFunction) {
    Sinks sinks{};
    int checked = 0;
    for (const auto& c : handleBasedCalls(sinks)) {
        // Only calls marked as taking a plan are tried, each with a valid handle, so the null plan
        // is the one argument that can fail.
        if (!c.takesPlan) continue;
        ++checked;
        EXPECT_EQ(c.call(handle, nullptr), vexaSparsePlanError) << c.name;
        EXPECT_EQ(last(), "plan error: null plan") << c.name;
    }
    // The count guards the table itself: a plan function whose takesPlan flag is wrong, or that is
    // missing from handleBasedCalls, changes this number.
    EXPECT_EQ(checked, 46);
}

TEST_F(HandleTest, DestroyPlanOfNullIsUnspecifiedAndStoresNoText) {
    // This call leaves a known text behind so the next one can be shown to store nothing.
    EXPECT_EQ(vexaSparseGetVersion(handle, nullptr), vexaSparseArgumentError);
    // Destroying a null plan gives the unspecified status, not the plan error every other plan
    // function reports, and the text from the previous call stays.
    EXPECT_EQ(vexaSparseDestroyPlan(nullptr), vexaSparseUnspecifiedError);
    EXPECT_EQ(last(), "argument error: version != 0");
}

// --- Component names ------------------------------------------------------------

struct NameCase {
    // Each row pairs a setter call with the text function that shows its component and the text
    // expected after the call.
    std::string name;
    std::function<vexaSparseStatus(vexaSparseHandle, vexaSparsePlan)> set;
    PlanTextFn text;
    std::string expected;
};

// with captures the options by value, so the setter receives a pointer to the lambda's own copy,
// which lives as long as the std::function holding it; defaultsOf passes null to select the
// setter's defaults.
template <typename R, typename F> auto with(F setter, R options) {
    return [setter, options](vexaSparseHandle h, vexaSparsePlan p) { return setter(h, p, &options); };
}
template <typename F> auto defaultsOf(F setter) {
    return [setter](vexaSparseHandle h, vexaSparsePlan p) { return setter(h, p, nullptr); };
}

std::vector<NameCase> nameCases() {
    const PlanTextFn solver = &vexaSparseGetPlanSolverString;
    const PlanTextFn precond = &vexaSparseGetPlanPreconditionerString;
    const PlanTextFn platform = &vexaSparseGetPlatformString;
    // A user-defined preconditioner with four null function pointers is accepted at set time; only
    // a null options record is refused, as a failing-setter row shows.
    const vexaSparseUserDefinedOptions noFunctions{nullptr, nullptr, nullptr, nullptr};
    // Options that look out of range, such as a bicg flag of -7, an approximate-inverse pattern of
    // -5 with drop -1, or a fainv pattern of 4, are accepted; a fainv pattern of 4 gets the plain
    // name, as the defaults do.
    return {
        {"NoSolver", defaultsOf(&vexaSparseSetNoSolver), solver, "no solver"},
        {"Cg", defaultsOf(&vexaSparseSetCgSolver), solver, "cg"},
        {"Bicg", defaultsOf(&vexaSparseSetBicgSolver), solver, "bicg"},
        {"BicgAnyTransposeFlag", with(&vexaSparseSetBicgSolver, vexaSparseBicgOptions{-7}), solver, "bicg"},
        {"Bicgstab", defaultsOf(&vexaSparseSetBicgstabSolver), solver, "bicgstab"},
        {"BicgstablDefault", defaultsOf(&vexaSparseSetBicgstablSolver), solver, "bicgstabl(2)"},
        {"BicgstablZero", with(&vexaSparseSetBicgstablSolver, vexaSparseBicgstablOptions{0}), solver,
         "bicgstabl(0)"},
        {"Bicgstabl7", with(&vexaSparseSetBicgstablSolver, vexaSparseBicgstablOptions{7}), solver,
         "bicgstabl(7)"},
        {"GmresDefault", defaultsOf(&vexaSparseSetGmresSolver), solver, "gmres(20)"},
        {"Gmres30", with(&vexaSparseSetGmresSolver, vexaSparseGmresOptions{30}), solver, "gmres(30)"},
        {"GmresZero", with(&vexaSparseSetGmresSolver, vexaSparseGmresOptions{0}), solver, "gmres(0)"},
        {"Minres", defaultsOf(&vexaSparseSetMinresSolver), solver, "minres"},
        {"NoPreconditioner", defaultsOf(&vexaSparseSetNoPreconditioner), precond, "no preconditioner"},
        {"Jacobi", defaultsOf(&vexaSparseSetJacobiPreconditioner), precond, "jacobi"},
        {"BlockJacobiDefault", defaultsOf(&vexaSparseSetBlockJacobiPreconditioner), precond,
         "block jacobi (n=5)"},
        {"BlockJacobi4", with(&vexaSparseSetBlockJacobiPreconditioner, vexaSparseBlockjacobiOptions{4}),
         precond, "block jacobi (n=4)"},
        {"BlockJacobi1", with(&vexaSparseSetBlockJacobiPreconditioner, vexaSparseBlockjacobiOptions{1}),
         precond, "block jacobi (n=1)"},
        {"Ilu0", defaultsOf(&vexaSparseSetIlu0Preconditioner), precond, "ilu0"},
        {"Ainv", defaultsOf(&vexaSparseSetAinvPreconditioner), precond, "approximate inverse"},
        {"AinvAnyPatternAndDrop", with(&vexaSparseSetAinvPreconditioner, vexaSparseAinvOptions{-5, -1.0}),
         precond, "approximate inverse"},
        {"Fainv", defaultsOf(&vexaSparseSetFainvPreconditioner), precond, "factorized approximate inverse"},
        {"FainvPattern1", with(&vexaSparseSetFainvPreconditioner, vexaSparseFainvOptions{1, 0.0}), precond,
         "factorized approximate inverse (AA pattern)"},
        {"FainvPattern2", with(&vexaSparseSetFainvPreconditioner, vexaSparseFainvOptions{2, 0.0}), precond,
         "factorized approximate inverse (AAA pattern)"},
        {"FainvPattern3", with(&vexaSparseSetFainvPreconditioner, vexaSparseFainvOptions{3, 0.0}), precond,
         "factorized approximate inverse (AAAA pattern)"},
        {"FainvPattern4", with(&vexaSparseSetFainvPreconditioner, vexaSparseFainvOptions{4, 0.0}), precond,
         "factorized approximate inverse"},
        {"UserDefinedWithoutFunctions",
         [noFunctions](vexaSparseHandle h, vexaSparsePlan p) {
             return vexaSparseSetUserDefinedPreconditioner(h, p, &noFunctions, nullptr);
         },
         precond, "user defined"},
        {"Host", defaultsOf(&vexaSparseSetHostPlatform), platform, "host"},
        {"HostSymamdDebug",
         with(&vexaSparseSetHostPlatform, vexaSparseHostOptions{vexaSparseSymamdReordering, 1}), platform,
         "host"},
    };
}

// Printing a row by its name keeps gtest's failure messages readable instead of dumping the
// std::function bytes.
void PrintTo(const NameCase& row, std::ostream* os) {
    *os << row.name;
}

class ComponentName : public PlanTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ComponentName, SetterSucceedsAndThePlanShowsTheName) {
    const NameCase& c = GetParam();
    // The stored text is streamed on failure so a refused setter shows its own reason.
    ASSERT_EQ(c.set(handle, plan), vexaSparseNoError) << last();
    EXPECT_EQ(last(), "the operation completed successfully");
    EXPECT_EQ(text(c.text), c.expected);
    const std::string whole = text(&vexaSparseGetPlanString);
    // Non-solver values are searched with the newline that follows them, which makes the match
    // exact: " : jacobi\n" cannot match inside " : block jacobi (n=5)\n"; the solver line ends the
    // text, so its value has no newline after it.
    EXPECT_NE(whole.find(" : " + c.expected + (c.text == &vexaSparseGetPlanSolverString ? "" : "\n")),
              std::string::npos)
        << whole;
}

// Each row's name becomes the test name, so names must stay unique and use only characters gtest
// allows in names.
INSTANTIATE_TEST_SUITE_P(Rows, ComponentName, ::testing::ValuesIn(nameCases()),
                         [](const auto& test) { return test.param.name; });

// --- Failing setters leave the plan exactly as it was -----------------------------------

struct FailingSetter {
    std::string name;
    std::function<vexaSparseStatus(vexaSparseHandle, vexaSparsePlan)> set;
    std::string message;
};

std::vector<FailingSetter> failingSetters() {
    // The system is static so the captureless lambdas below can reach its arrays, and those arrays
    // stay valid whenever a row runs.
    static DiagonalSystem<double> s;
    // The messages are the texts after "argument error: "; the fixture adds that prefix when
    // comparing.
    const std::string debug = "platformOpts.debug != {0, 1}";
    const std::string reordering =
        "platformOpts.reordering != {vexaSparseNoReordering, vexaSparseAmdReordering, "
        "vexaSparseSymamdReordering}";
    // The HostDebugBeforeReordering row has both fields invalid yet expects the debug message, so
    // the host setter checks debug before reordering.
    return {
        {"HostDebug2", with(&vexaSparseSetHostPlatform, vexaSparseHostOptions{0, 2}), debug},
        {"HostDebugNegative", with(&vexaSparseSetHostPlatform, vexaSparseHostOptions{0, -1}), debug},
        {"HostDebugBeforeReordering", with(&vexaSparseSetHostPlatform, vexaSparseHostOptions{3, 2}), debug},
        {"HostReordering3", with(&vexaSparseSetHostPlatform, vexaSparseHostOptions{3, 0}), reordering},
        {"HostReorderingNegative", with(&vexaSparseSetHostPlatform, vexaSparseHostOptions{-1, 0}),
         reordering},
        {"BicgstablNegativeL", with(&vexaSparseSetBicgstablSolver, vexaSparseBicgstablOptions{-1}),
         "solverOpts.l >= 0"},
        {"GmresRestartMinusOne", with(&vexaSparseSetGmresSolver, vexaSparseGmresOptions{-1}),
         "solverOpts.restart >= 0"},
        {"GmresRestartIntMin", with(&vexaSparseSetGmresSolver, vexaSparseGmresOptions{INT_MIN}),
         "solverOpts.restart >= 0"},
        {"BlockJacobiZero", with(&vexaSparseSetBlockJacobiPreconditioner, vexaSparseBlockjacobiOptions{0}),
         "precondOpts.blockSize > 0"},
        {"BlockJacobiNegative",
         with(&vexaSparseSetBlockJacobiPreconditioner, vexaSparseBlockjacobiOptions{-3}),
         "precondOpts.blockSize > 0"},
        {"UserDefinedNullOptions",
         [](vexaSparseHandle h, vexaSparsePlan p) {
             int user = 0;
             // A non-null user pointer with null options isolates the options check as the one
             // that fails.
             return vexaSparseSetUserDefinedPreconditioner(h, p, nullptr, &user);
         },
         "precondOpts != 0"},
        {"CsrIndexing2",
         [](vexaSparseHandle h, vexaSparsePlan p) {
             const vexaSparseCsrOptions o{2};
             // Indexing 2 fails the first CSR check while every other argument is valid.
             return vexaSparseSetDcsrData(h, p, &o, 3, 3, s.a.data(), s.ptr, s.ind, s.x.data(), s.b.data());
         },
         "formatOpts.indexing != {0, 1}"},
        {"ZcooNullArrays",
         [](vexaSparseHandle h, vexaSparsePlan p) {
             // With null options the defaults pass, n and nnz of zero pass, and so the first
             // failing COO check is "a != 0", even though every later array is null too.
             return vexaSparseSetZcooData(h, p, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "a != 0"},
        {"MatrixFreeNullAx",
         [](vexaSparseHandle h, vexaSparsePlan p) {
             // n of 3 passes, so the null product function is the first failure, ahead of the null
             // user data, which is allowed.
             return vexaSparseSetDmatrixfreeData(h, p, nullptr, 3, nullptr, nullptr, s.x.data(), s.b.data());
         },
         "ax != 0"},
    };
}

void PrintTo(const FailingSetter& row, std::ostream* os) {
    *os << row.name;
}

class FailingSetterTest : public PlanTest, public ::testing::WithParamInterface<FailingSetter> {
protected:
    DiagonalSystem<double> system;
};

// Every slot is first given a non-default component, AMD host, bicgstab, ilu0 and CSR data, so a
// failing setter that replaced or reset any one of them would show.
TEST_P(FailingSetterTest, ReportsTheCheckAndKeepsEveryComponent) {
    const vexaSparseHostOptions amd{vexaSparseAmdReordering, 0};
    ASSERT_EQ(vexaSparseSetHostPlatform(handle, plan, &amd), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetBicgstabSolver(handle, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetIlu0Preconditioner(handle, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(system.set(Form::Csr, handle, plan), vexaSparseNoError);
    const std::string before = text(&vexaSparseGetPlanString);
    // Component addresses are kept because an equal text after the failure could still come from a
    // rebuilt object; equal addresses show the same objects were kept.
    const void* parts[] = {&internal().getDataFormat(), &internal().getPlatform(), &internal().getSolver(),
                           &internal().getPreconditioner()};

    EXPECT_EQ(GetParam().set(handle, plan), vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: " + GetParam().message);

    EXPECT_EQ(text(&vexaSparseGetPlanString), before);
    const void* after[] = {&internal().getDataFormat(), &internal().getPlatform(), &internal().getSolver(),
                           &internal().getPreconditioner()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parts[i], after[i]) << "component " << i;
    // The AMD option set at the start still holds, including for the host-platform rows whose own
    // options were refused.
    EXPECT_EQ(dynamic_cast<const HostPlatform&>(internal().getPlatform()).options().reordering,
              vexaSparseAmdReordering);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailingSetterTest, ::testing::ValuesIn(failingSetters()),
                         [](const auto& test) { return test.param.name; });

// Components copy their options when created and never read the caller's record again.
TEST_F(PlanTest, ComponentsKeepTheirCopyOfTheOptions) {
    vexaSparseGmresOptions gmres{30};
    vexaSparseBlockjacobiOptions block{4};
    vexaSparseHostOptions host{vexaSparseSymamdReordering, 1};
    vexaSparseCsrOptions csr{1};
    DiagonalSystem<double> s;
    // The row pointers are rewritten as one-based offsets to match the indexing of 1 passed below.
    s.ptr[0] = 1, s.ptr[1] = 2, s.ptr[2] = 3, s.ptr[3] = 4;
    ASSERT_EQ(vexaSparseSetGmresSolver(handle, plan, &gmres), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetBlockJacobiPreconditioner(handle, plan, &block), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetHostPlatform(handle, plan, &host), vexaSparseNoError);
    ASSERT_EQ(
        vexaSparseSetDcsrData(handle, plan, &csr, 3, 3, s.a.data(), s.ptr, s.ind, s.x.data(), s.b.data()),
        vexaSparseNoError);
    // Each value here would fail its setter's check, so any component that read the caller's
    // record again would change the names or options checked below.
    gmres.restart = -1;
    block.blockSize = 0;
    host = {vexaSparseNoReordering, 5};
    csr.indexing = 7;
    EXPECT_EQ(text(&vexaSparseGetPlanSolverString), "gmres(30)");
    EXPECT_EQ(text(&vexaSparseGetPlanPreconditionerString), "block jacobi (n=4)");
    const auto& platform = dynamic_cast<const HostPlatform&>(internal().getPlatform());
    EXPECT_EQ(platform.options().reordering, vexaSparseSymamdReordering);
    EXPECT_EQ(platform.options().debug, 1);
    // The CSR format kept indexing 1 from its copy, not the 7 now in the caller's record.
    EXPECT_EQ(dynamic_cast<const CsrDataFormat<double>&>(internal().getDataFormat()).options.indexing, 1);
}

// --- Data setters ------------------------------------------------------------------------------

template <typename T> struct DataCall {
    using P = Precision<T>;
    using Internal = typename P::Internal;

    // A DataCall holds one data-setter call whose arguments start valid for the three-entry
    // diagonal system; tests spoil fields and then invoke it.
    DataCall(Form f, DiagonalSystem<T>& s) : form(f), system(&s) {
        a = s.a.data();
        x = s.x.data();
        b = s.b.data();
        ax = &diagonalProduct<T>;
        // The exported order of the two index arrays: CSR (rowPtr, colInd),
        // CSC (rowInd, colPtr), COO (rowInd, colInd).
        first = f == Form::Csr ? s.ptr : s.ind;
        // For CSC this gives first = s.ind (rowInd) and second = s.ptr (colPtr); for COO both are
        // s.ind, since a diagonal has equal row and column indices.
        second = f == Form::Csc ? s.ptr : s.ind;
    }

    vexaSparseStatus operator()(vexaSparseHandle h, vexaSparsePlan p) const {
        // One indexing value feeds all three option records, so the same spoil works for every
        // sparse form.
        const int o = indexing;
        const vexaSparseCsrOptions csr{o};
        const vexaSparseCscOptions csc{o};
        const vexaSparseCooOptions coo{o};
        switch (form) {
        case Form::Csr:
            return P::csr(h, p, nullOptions ? nullptr : &csr, n, nnz, a, first, second, x, b);
        case Form::Csc:
            return P::csc(h, p, nullOptions ? nullptr : &csc, n, nnz, a, first, second, x, b);
        case Form::Coo:
            return P::coo(h, p, nullOptions ? nullptr : &coo, n, nnz, a, first, second, x, b);
        case Form::MatrixFree:
            // The matrix-free form ignores indexing, nnz, nullOptions and the index arrays; it
            // always passes null options and the system's d array as user data.
            return P::matrixFree(h, p, nullptr, n, ax, system->d, x, b);
        }
        // Reached only for a form outside the four enumerators; the internal error makes any test
        // that expects success or an argument error fail.
        return vexaSparseInternalError;
    }

    // The defaults, indexing 0 with n and nnz of 3, match the diagonal system, so an unspoiled
    // call is valid.
    Form form;
    DiagonalSystem<T>* system;
    bool nullOptions = false;
    int indexing = 0;
    int n = 3;
    int nnz = 3;
    const T* a;
    const int* first;
    const int* second;
    T* x;
    const T* b;
    typename P::Product ax;
};

// A step pairs the text of one check with a change that makes exactly that check fail.
template <typename T> struct Step {
    std::string message;
    std::function<void(DataCall<T>&)> spoil;
};

// The construction checks of each form, in the order they are made.
template <typename T> std::vector<Step<T>> checksOf(Form form) {
    using C = DataCall<T>&;
    // Sizes are spoiled with -1 and pointers with null, each the smallest change that breaks its
    // own check.
    const Step<T> indexing{"formatOpts.indexing != {0, 1}", [](C c) { c.indexing = 2; }};
    const Step<T> n{"n >= 0", [](C c) { c.n = -1; }};
    const Step<T> nnz{"nnz >= 0", [](C c) { c.nnz = -1; }};
    const Step<T> a{"a != 0", [](C c) { c.a = nullptr; }};
    const Step<T> x{"x != 0", [](C c) { c.x = nullptr; }};
    const Step<T> b{"b != 0", [](C c) { c.b = nullptr; }};
    // The first and second spoils change the same fields in every form; only the reported array
    // name differs, such as rowPtr for CSR and rowInd for CSC and COO.
    auto first = [](std::string name) { return Step<T>{name + " != 0", [](C c) { c.first = nullptr; }}; };
    auto second = [](std::string name) { return Step<T>{name + " != 0", [](C c) { c.second = nullptr; }}; };
    switch (form) {
    case Form::Csr:
        return {indexing, n, nnz, a, first("rowPtr"), second("colInd"), x, b};
    case Form::Csc:
        return {indexing, n, nnz, a, first("rowInd"), second("colPtr"), x, b};
    case Form::Coo:
        return {indexing, n, nnz, a, first("rowInd"), second("colInd"), x, b};
    case Form::MatrixFree:
        // Matrix-free has no indexing or nnz check and tests the product function between n and x.
        return {n, {"ax != 0", [](C c) { c.ax = nullptr; }}, x, b};
    }
    return {};
}

template <typename T> class DataSetter : public PlanTest {
protected:
    DiagonalSystem<T> system;
};
TYPED_TEST_SUITE(DataSetter, ElementTypes);

// Each check alone reports its own message (the arguments reach the right
// fields); with it and every later check failing, it is still the one reported
// (the order); a null plan does not change that, as the data are checked first.
TYPED_TEST(DataSetter, ChecksInOrderBeforeLookingAtThePlan) {
    for (Form form : allForms) {
        SCOPED_TRACE(formName(form));
        const auto checks = checksOf<TypeParam>(form);
        for (size_t k = 0; k < checks.size(); ++k) {
            SCOPED_TRACE(checks[k].message);
            const std::string expected = "argument error: " + checks[k].message;
            // With only check k spoiled, its message shows that the argument reaches the check it
            // belongs to.
            DataCall<TypeParam> alone(form, this->system);
            checks[k].spoil(alone);
            EXPECT_EQ(alone(this->handle, this->plan), vexaSparseArgumentError);
            EXPECT_EQ(this->last(), expected);
            DataCall<TypeParam> fromHere(form, this->system);
            // Spoiling check k and every later one shows the order: for CSR with k = 1 all of n,
            // nnz, a, rowPtr, colInd, x and b are bad, yet "n >= 0" is the text.
            for (size_t j = k; j < checks.size(); ++j)
                checks[j].spoil(fromHere);
            EXPECT_EQ(fromHere(this->handle, this->plan), vexaSparseArgumentError);
            EXPECT_EQ(this->last(), expected);
            // A null plan with bad data still reports the data check, so the plan is looked at
            // only after every argument passes.
            EXPECT_EQ(fromHere(this->handle, nullptr), vexaSparseArgumentError);
            EXPECT_EQ(this->last(), expected);
        }
        // Only a fully valid call reaches the plan check and gets the plan error.
        EXPECT_EQ(DataCall<TypeParam>(form, this->system)(this->handle, nullptr), vexaSparsePlanError);
        EXPECT_EQ(this->last(), "plan error: null plan");
    }
    // Every call in the loop failed, so no format was ever set.
    EXPECT_EQ(this->text(&vexaSparseGetDataFormatString), "None");
}

TYPED_TEST(DataSetter, IndexingIsComparedUnsigned) {
    for (Form form : {Form::Csr, Form::Csc, Form::Coo}) {
        DataCall<TypeParam> c(form, this->system);
        // An indexing of -1 fails the same check as 2, as it would when compared unsigned against
        // 0 and 1.
        c.indexing = -1;
        EXPECT_EQ(c(this->handle, this->plan), vexaSparseArgumentError) << formName(form);
        EXPECT_EQ(this->last(), "argument error: formatOpts.indexing != {0, 1}");
    }
}

// Nothing but the listed checks: sizes zero, one-based indexing, null options,
// and a matrix-free options record of any content are accepted.
TYPED_TEST(DataSetter, AcceptsWhatTheChecksDoNotForbid) {
    for (Form form : allForms) {
        SCOPED_TRACE(formName(form));
        DataCall<TypeParam> empty(form, this->system);
        empty.n = 0;
        empty.nnz = 0;
        EXPECT_EQ(empty(this->handle, this->plan), vexaSparseNoError) << this->last();
        DataCall<TypeParam> oneBased(form, this->system);
        oneBased.indexing = 1;
        EXPECT_EQ(oneBased(this->handle, this->plan), vexaSparseNoError) << this->last();
        DataCall<TypeParam> nullOptions(form, this->system);
        nullOptions.nullOptions = true;
        EXPECT_EQ(nullOptions(this->handle, this->plan), vexaSparseNoError) << this->last();
        // More entries than fit an n x n matrix are not looked at either.
        DataCall<TypeParam> crowded(form, this->system);
        // 1000 entries exceed both the three held by the arrays and the nine of a 3 x 3 matrix.
        crowded.nnz = 1000;
        EXPECT_EQ(crowded(this->handle, this->plan), vexaSparseNoError) << this->last();
    }
    // The matrix-free options and a null user-data pointer are both accepted as they are.
    const vexaSparseMatrixFreeOptions anything{12345};
    EXPECT_EQ(Precision<TypeParam>::matrixFree(this->handle, this->plan, &anything, 3,
                                               &diagonalProduct<TypeParam>, nullptr, this->system.x.data(),
                                               this->system.b.data()),
              vexaSparseNoError);
}

// The format records the caller's pointers and sizes (nothing is copied) and a
// copy of the options; its name and codes tell the form and the precision.
TYPED_TEST(DataSetter, FormatRecordsTheCallersArrays) {
    using Internal = typename Precision<TypeParam>::Internal;
    auto& s = this->system;
    // The format stores pointers of the internal element type, so the caller's arrays are cast to
    // it and compared by address only.
    const auto* a = reinterpret_cast<const Internal*>(s.a.data());
    auto* x = reinterpret_cast<Internal*>(s.x.data());
    const auto* b = reinterpret_cast<const Internal*>(s.b.data());
    const int codes[] = {2, 3, 1, 4}; // storage codes in the order of allForms
    for (Form form : allForms) {
        SCOPED_TRACE(formName(form));
        DataCall<TypeParam> c(form, s);
        c.indexing = 1;
        ASSERT_EQ(c(this->handle, this->plan), vexaSparseNoError) << this->last();
        EXPECT_EQ(this->text(&vexaSparseGetDataFormatString), formName(form));
        const DataFormatBase& base = this->internal().getDataFormat();
        EXPECT_EQ(base.dataType(), Precision<TypeParam>::code);
        EXPECT_EQ(base.storageFormat(), codes[static_cast<int>(form)]);
        switch (form) {
        case Form::Csr: {
            // The dynamic_cast throws if the format is not of the expected form and precision,
            // failing the test with an exception.
            const auto& f = dynamic_cast<const CsrDataFormat<Internal>&>(base);
            EXPECT_EQ(f.options.indexing, 1);
            EXPECT_EQ(f.n, 3);
            EXPECT_EQ(f.nnz, 3);
            EXPECT_EQ(f.a, a);
            EXPECT_EQ(f.rowPtr, s.ptr);
            EXPECT_EQ(f.colInd, s.ind);
            EXPECT_EQ(f.x, x);
            EXPECT_EQ(f.b, b);
            break;
        }
        case Form::Csc: {
            const auto& f = dynamic_cast<const CscDataFormat<Internal>&>(base);
            EXPECT_EQ(f.options.indexing, 1);
            EXPECT_EQ(f.a, a);
            EXPECT_EQ(f.rowInd, s.ind);
            EXPECT_EQ(f.colPtr, s.ptr);
            EXPECT_EQ(f.x, x);
            EXPECT_EQ(f.b, b);
            break;
        }
        case Form::Coo: {
            const auto& f = dynamic_cast<const CooDataFormat<Internal>&>(base);
            EXPECT_EQ(f.options.indexing, 1);
            EXPECT_EQ(f.a, a);
            EXPECT_EQ(f.rowInd, s.ind);
            // Both COO index fields are the caller's ind array because DataCall passes s.ind
            // twice.
            EXPECT_EQ(f.colInd, s.ind);
            EXPECT_EQ(f.x, x);
            EXPECT_EQ(f.b, b);
            break;
        }
        case Form::MatrixFree: {
            const auto& f = dynamic_cast<const MatrixFreeDataFormat<Internal>&>(base);
            EXPECT_EQ(f.n, 3);
            EXPECT_EQ(reinterpret_cast<void (*)()>(f.ax),
                      reinterpret_cast<void (*)()>(&diagonalProduct<TypeParam>));
            // The user data is the d array of the system, which DataCall passes to the matrix-free
            // setter.
            EXPECT_EQ(f.userData, s.d);
            EXPECT_EQ(f.x, x);
            EXPECT_EQ(f.b, b);
            break;
        }
        }
    }
    // A later set replaces the previous format, and null options give the default indexing of 0.
    DataCall<TypeParam> defaults(Form::Coo, s);
    defaults.nullOptions = true;
    ASSERT_EQ(defaults(this->handle, this->plan), vexaSparseNoError);
    EXPECT_EQ(dynamic_cast<const CooDataFormat<Internal>&>(this->internal().getDataFormat()).options.indexing,
              0);
}

TEST_F(HandleTest, BadDataWithNullPlanReportsTheDataError) {
    DiagonalSystem<vexaSparseComplexDouble> s;
    // All arguments except b are valid, so the null b is what fails, ahead of the null plan.
    EXPECT_EQ(
        vexaSparseSetZcooData(handle, nullptr, nullptr, 3, 3, s.a.data(), s.ind, s.ind, s.x.data(), nullptr),
        vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: b != 0");
    // Every argument is bad here, and the indexing check is reported because it runs first.
    const vexaSparseCsrOptions two{2};
    EXPECT_EQ(
        vexaSparseSetDcsrData(handle, nullptr, &two, -1, 3, nullptr, nullptr, nullptr, nullptr, nullptr),
        vexaSparseArgumentError);
    EXPECT_EQ(last(), "argument error: formatOpts.indexing != {0, 1}");
}

} // namespace
} // namespace apitest
