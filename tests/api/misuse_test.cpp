// Pointers that are not what they claim to be: destroyed plans and handles, a handle
// passed as a plan and the reverse, never-issued pointers and plans of another
// handle, given to every function that takes a plan or a handle. None may crash
// (these also run under AddressSanitizer); each gives its status, and the text
// stored agrees with it.
#include "api_test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace apitest {
namespace {

const std::string invalidPlan = "plan error: invalid plan (destroyed or never created)";
const std::string otherHandle = "plan error: plan of another handle";

// A live handle with a live plan, a second handle with its own plan, and a plan
// and a handle that have been destroyed.
class Misuse : public PlanTest {
protected:
    void SetUp() override {
        PlanTest::SetUp();
        ASSERT_EQ(vexaSparseCreate(&second), vexaSparseNoError);
        ASSERT_EQ(vexaSparseCreatePlan(second, &secondPlan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseCreatePlan(handle, &destroyedPlan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseDestroyPlan(destroyedPlan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseCreate(&destroyedHandle), vexaSparseNoError);
        ASSERT_EQ(vexaSparseDestroy(destroyedHandle), vexaSparseNoError);
    }
    void TearDown() override {
        EXPECT_EQ(vexaSparseDestroyPlan(secondPlan), vexaSparseNoError);
        EXPECT_EQ(vexaSparseDestroy(second), vexaSparseNoError);
        PlanTest::TearDown();
    }

    // Runs the plan to the end, so that a test can show that misuse left it intact.
    void expectPlanStillSolves() {
        DiagonalSystem<double> s;
        ASSERT_EQ(s.set(Form::Csr, handle, plan), vexaSparseNoError);
        ASSERT_EQ(vexaSparseSetCgSolver(handle, plan, nullptr), vexaSparseNoError);
        vexaSparseResult r{};
        EXPECT_EQ(vexaSparseExecutePlan(handle, plan, nullptr, &r), vexaSparseNoError);
        EXPECT_EQ(r.flag, vexaSparseRelativeConvergence);
    }

    vexaSparseHandle second = nullptr;
    vexaSparsePlan secondPlan = nullptr;
    vexaSparsePlan destroyedPlan = nullptr;
    vexaSparseHandle destroyedHandle = nullptr;
    int neverIssued[16] = {};
};

struct PlanCase {
    const char* name;
    std::function<vexaSparsePlan()> plan;
    std::string text;
};

TEST_F(Misuse, BadPlansGiveThePlanErrorInEveryPlanFunction) {
    const std::vector<PlanCase> cases = {
        {"destroyed plan", [this] { return destroyedPlan; }, invalidPlan},
        {"handle as plan", [this] { return reinterpret_cast<vexaSparsePlan>(handle); }, invalidPlan},
        {"never issued", [this] { return reinterpret_cast<vexaSparsePlan>(neverIssued); }, invalidPlan},
        {"plan of another handle", [this] { return secondPlan; }, otherHandle},
    };
    Sinks sinks{};
    for (const PlanCase& c : cases) {
        int checked = 0;
        for (const auto& call : handleBasedCalls(sinks)) {
            if (!call.takesPlan) continue;
            ++checked;
            EXPECT_EQ(call.call(handle, c.plan()), vexaSparsePlanError) << c.name << ", " << call.name;
            EXPECT_EQ(last(), c.text) << c.name << ", " << call.name;
        }
        EXPECT_EQ(checked, 46);
    }
    // Neither handle's plan was touched.
    EXPECT_EQ(planText(second, secondPlan, &vexaSparseGetPlanSolverString), "no solver");
    expectPlanStillSolves();
}

struct HandleCase {
    const char* name;
    std::function<vexaSparseHandle()> handle;
};

// Without a live handle there is nowhere to keep a text: every call returns 10,
// writes nothing and leaves every live handle's text alone.
TEST_F(Misuse, BadHandlesGiveTheHandleErrorInEveryFunctionAndStoreNothing) {
    const std::vector<HandleCase> cases = {
        {"destroyed handle", [this] { return destroyedHandle; }},
        {"plan as handle", [this] { return reinterpret_cast<vexaSparseHandle>(plan); }},
        {"never issued", [this] { return reinterpret_cast<vexaSparseHandle>(neverIssued); }},
    };
    EXPECT_EQ(vexaSparseGetVersion(handle, nullptr), vexaSparseArgumentError);
    EXPECT_EQ(vexaSparseGetVersion(second, nullptr), vexaSparseArgumentError);
    for (const HandleCase& c : cases) {
        Sinks sinks;
        std::memset(static_cast<void*>(&sinks), 0x5A, sizeof sinks);
        Sinks before;
        std::memcpy(static_cast<void*>(&before), &sinks, sizeof sinks);
        for (const auto& call : handleBasedCalls(sinks))
            EXPECT_EQ(call.call(c.handle(), plan), vexaSparseHandleNotInitialized)
                << c.name << ", " << call.name;
        EXPECT_EQ(std::memcmp(&before, &sinks, sizeof sinks), 0) << c.name;
        EXPECT_EQ(vexaSparseDestroy(c.handle()), vexaSparseHandleNotInitialized) << c.name;
    }
    for (int word : neverIssued)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(last(), "argument error: version != 0");
    EXPECT_EQ(lastText(second), "argument error: version != 0");
    expectPlanStillSolves();
}

TEST_F(Misuse, DestroyPlanRejectsWhatIsNotALivePlan) {
    EXPECT_EQ(vexaSparseGetVersion(handle, nullptr), vexaSparseArgumentError);
    EXPECT_EQ(vexaSparseDestroyPlan(destroyedPlan), vexaSparsePlanError);
    EXPECT_EQ(vexaSparseDestroyPlan(reinterpret_cast<vexaSparsePlan>(handle)), vexaSparsePlanError);
    EXPECT_EQ(vexaSparseDestroyPlan(reinterpret_cast<vexaSparsePlan>(neverIssued)), vexaSparsePlanError);
    // Takes no handle, so stores no text.
    EXPECT_EQ(last(), "argument error: version != 0");
    // A plan is destroyed once; a second destruction is rejected.
    vexaSparsePlan p = nullptr;
    ASSERT_EQ(vexaSparseCreatePlan(handle, &p), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroyPlan(p), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroyPlan(p), vexaSparsePlanError);
    expectPlanStillSolves();
}

TEST_F(Misuse, DestroyRejectsWhatIsNotALiveHandle) {
    EXPECT_EQ(vexaSparseDestroy(destroyedHandle), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroy(reinterpret_cast<vexaSparseHandle>(plan)), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroy(reinterpret_cast<vexaSparseHandle>(neverIssued)),
              vexaSparseHandleNotInitialized);
    expectPlanStillSolves();
}

// A plan outlives its handle only to be destroyed: a new handle (which takes the old
// one's slot) does not adopt it, and the old handle's value stays refused.
TEST_F(Misuse, PlanOfADestroyedHandleBelongsToNoOtherHandle) {
    vexaSparseHandle old = nullptr;
    vexaSparsePlan orphan = nullptr;
    ASSERT_EQ(vexaSparseCreate(&old), vexaSparseNoError);
    ASSERT_EQ(vexaSparseCreatePlan(old, &orphan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseDestroy(old), vexaSparseNoError);
    vexaSparseHandle fresh = nullptr;
    ASSERT_EQ(vexaSparseCreate(&fresh), vexaSparseNoError);
    EXPECT_EQ(vexaSparseSetCgSolver(fresh, orphan, nullptr), vexaSparsePlanError);
    EXPECT_EQ(lastText(fresh), otherHandle);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(vexaSparseSetCgSolver(old, orphan, nullptr), vexaSparseHandleNotInitialized);
    EXPECT_EQ(vexaSparseDestroyPlan(orphan), vexaSparseNoError);
    EXPECT_EQ(vexaSparseDestroy(fresh), vexaSparseNoError);
}

// Many handles at once need more than one block of the handle table; every one of
// them stays usable and is told apart from the others.
TEST(HandleTable, ManyLiveHandles) {
    std::vector<vexaSparseHandle> handles(130, nullptr);
    for (auto& h : handles)
        ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    for (size_t i = 0; i < handles.size(); i += 2)
        EXPECT_EQ(vexaSparseDestroy(handles[i]), vexaSparseNoError);
    for (size_t i = 0; i < handles.size(); ++i) {
        int version = 0;
        const bool live = i % 2 == 1;
        EXPECT_EQ(vexaSparseGetVersion(handles[i], &version),
                  live ? vexaSparseNoError : vexaSparseHandleNotInitialized)
            << i;
        if (live) {
            EXPECT_EQ(vexaSparseDestroy(handles[i]), vexaSparseNoError);
        }
    }
}

} // namespace
} // namespace apitest
