// Shared pieces of the resource tests: a handle fixture that can prove the handle
// still works after a failure, and the exported element types with their
// matrix-free setters.
#pragma once

#include "concurrency/LaplaceSystem.h"

#include "vexasparse.h"

#include <gtest/gtest.h>

#include <string>

namespace limitstest {

using concurrencytest::defaultConfig;
using concurrencytest::LaplaceSystem;
using concurrencytest::Named;
using concurrencytest::preconditioners;
using concurrencytest::solvers;

// Copies the handle's last status text into a 512-byte buffer and returns it; if the getter fails,
// that counts as a test failure rather than ending the test.
inline std::string lastStatus(vexaSparseHandle h) {
    char buf[512];
    EXPECT_EQ(vexaSparseGetLastStatusString(h, buf, sizeof buf), vexaSparseNoError);
    return buf;
}

// A complete solve on the handle, checked against the recomputed residual.
inline void expectSolves(vexaSparseHandle h) {
    // The ASSERTs below return from this function only, not from the calling test, so a caller
    // goes on after a failed check here.
    LaplaceSystem system(4, 9);
    vexaSparsePlan plan = nullptr;
    ASSERT_EQ(vexaSparseCreatePlan(h, &plan), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetCgSolver(h, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(vexaSparseSetJacobiPreconditioner(h, plan, nullptr), vexaSparseNoError);
    ASSERT_EQ(system.attach(h, plan), vexaSparseNoError);
    const vexaSparseConfig config = defaultConfig();
    vexaSparseResult result{};
    // The last status text is appended so that a failed execution shows its reason.
    EXPECT_EQ(vexaSparseExecutePlan(h, plan, &config, &result), vexaSparseNoError) << lastStatus(h);
    // The residual is recomputed from the system's own x, so a success status alone cannot pass.
    EXPECT_LT(system.relativeResidual(), 1e-8);
    EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
}

// Each test gets a fresh handle in SetUp and must leave it destroyable in TearDown; last() and
// expectUsable() work on that same handle.
class HandleFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError); }
    void TearDown() override { EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError); }
    std::string last() const { return lastStatus(h); }
    void expectUsable() const { expectSolves(h); }

    vexaSparseHandle h = nullptr;
};

// Maps each element type to its matrix-free setter, so typed tests call Precision<T>::matrixFree
// without naming the precision; only these four specializations are defined, so any other T fails
// to compile.
template <typename T> struct Precision;
template <> struct Precision<float> { static constexpr auto matrixFree = &vexaSparseSetSmatrixfreeData; };
template <> struct Precision<double> { static constexpr auto matrixFree = &vexaSparseSetDmatrixfreeData; };
template <> struct Precision<vexaSparseComplexFloat> {
    static constexpr auto matrixFree = &vexaSparseSetCmatrixfreeData;
};
template <> struct Precision<vexaSparseComplexDouble> {
    static constexpr auto matrixFree = &vexaSparseSetZmatrixfreeData;
};

using ElementTypes = ::testing::Types<float, double, vexaSparseComplexFloat, vexaSparseComplexDouble>;

} // namespace limitstest
