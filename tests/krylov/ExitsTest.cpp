// How every method ends when it cannot go on as planned: a stop request acts
// within one inner step, a NaN or infinity ends the solve at once with the last
// finite iterate, the scale of b does not decide success, and a solve that can make
// no more progress ends in bounded time. Whatever the exit, the result reports the
// residual of the x returned, checked against b - A x recomputed in double.
#include "KrylovTestSupport.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace krylovtest {
namespace {

template <typename T> class Exits : public ::testing::Test {};
TYPED_TEST_SUITE(Exits, Precisions);

const Method allMethods[] = {{Kind::Cg},           {Kind::Bicg, 0},   {Kind::Bicgstab},
                             {Kind::Bicgstabl, 8}, {Kind::Gmres, 50}, {Kind::Minres}};

// A preconditioner of the caller's, M = I, that steers the solve from its calls
// (counted from 1): it can ask for an interrupt, stall past the run-time limit, or
// start returning a NaN or an infinity.
template <typename T> struct Steering {
    vexaSparseHandle handle = nullptr;
    int calls = 0;
    int interruptAt = 0;
    int sleepAt = 0;
    int badFrom = 0;
    double bad = 0; // the value returned from call badFrom on

    static void apply(char, const Public<T>* xp, Public<T>* yp, void* user) {
        auto& self = *static_cast<Steering*>(user);
        ++self.calls;
        const T* x = reinterpret_cast<const T*>(xp);
        T* y = reinterpret_cast<T*>(yp);
        for (int i = 0; i < self.n; ++i)
            y[i] = self.badFrom > 0 && self.calls >= self.badFrom ? scalar<T>(self.bad) : x[i];
        if (self.calls == self.interruptAt) vexaSparseInterrupt(self.handle);
        if (self.calls == self.sleepAt) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    int n = 0;

    // The setup that attaches this preconditioner to a session.
    auto setup() {
        return [this](Session& s) {
            handle = s.handle;
            vexaSparseUserDefinedOptions o{};
            Api<T>::userFunction(o) = &Steering::apply;
            ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(s.handle, s.plan, &o, this), vexaSparseNoError)
                << s.lastStatus();
        };
    }
};

// The result describes the x returned: its relative residual is that of b - A x
// recomputed in double, up to the rounding of forming it in T.
template <typename T> void expectReportsItsX(const System<T>& s, const Solve<T>& out) {
    for (const T& v : s.x)
        ASSERT_TRUE(vexa::IsFinite(v)) << out.text;
    const double measured = s.residual();
    const double slack = tolerance<T>(50) * normInf(s.A) * (norm(s.x) + norm(s.b)) / norm(s.b);
    EXPECT_NEAR(out.result.relativeResidual, measured, slack + tolerance<T>(10) * measured) << out.text;
}

// Steps of the preconditioner one iteration of each method takes at most (an
// inner step for GMRES and BiCGSTAB(l), whose cycle then applies M once more).
int applicationsPerStep(const Method& m) {
    return m.kind == Kind::Cg || m.kind == Kind::Minres || m.kind == Kind::Gmres ? 1 : 3;
}

// Reported: GMRES tested the interrupt and the run-time limit once per restart
// cycle, BiCGSTAB(l) once per outer iteration: a request waited for a whole cycle.
// It now acts after the inner step in progress, and x takes the steps done.
TYPED_TEST(Exits, stop_requests_act_within_one_inner_step) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(20);
    for (const Method& m : allMethods)
        for (bool interrupt : {true, false}) {
            SCOPED_TRACE(methodName(m) + (interrupt ? " interrupt" : " run time"));
            System<T> s(A, rhs<T>(A.n));
            Steering<T> pc;
            pc.n = A.n;
            const int at = 5;
            (interrupt ? pc.interruptAt : pc.sleepAt) = at;
            vexaSparseConfig config = Session().config();
            config.relativeTolerance = 1e-300; // must be positive
            config.absoluteTolerance = 1e-300;
            config.useStagnationCheck = 0;
            config.maxIterations = 1000;
            if (!interrupt) config.maxRuntime = 0.04;
            const Solve<T> out = solve(s, m, config, pc.setup());
            EXPECT_EQ(out.result.flag, interrupt ? vexaSparseUserInterrupted : vexaSparseMaxRuntimeExceeded)
                << out.text;
            EXPECT_LE(pc.calls, at + applicationsPerStep(m)) << out.text;
            EXPECT_GE(out.result.iterations, 1) << out.text;
            EXPECT_GT(norm(s.x), 0.0) << out.text; // x took the steps done
            if (m.kind == Kind::Gmres) {
                EXPECT_LT(out.result.relativeResidual, 1.0) << out.text;
            }
            expectReportsItsX(s, out);
        }
}

// Reported: GMRES never stopped on a NaN or an infinity from the preconditioner
// and ran every cycle to the iteration limit, returning x full of NaN. Every method
// now ends at the first non-finite scalar with a breakdown and the last finite
// iterate, reported with its residual; from the first application on, that is x0.
TYPED_TEST(Exits, non_finite_preconditioner_output_ends_every_method_at_once) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(12);
    const double inf = std::numeric_limits<double>::infinity();
    for (const Method& m : allMethods)
        for (double bad : {inf, std::nan("")})
            for (int from : {1, 2, 3, 4, 7}) {
                SCOPED_TRACE(methodName(m) + " " + std::to_string(bad) + " from call " +
                             std::to_string(from));
                System<T> s(A, rhs<T>(A.n));
                Steering<T> pc;
                pc.n = A.n;
                pc.badFrom = from;
                pc.bad = bad;
                vexaSparseConfig config = Session().config();
                config.relativeTolerance = 1e-300; // must be positive
                config.maxIterations = 200;
                const Solve<T> out = solve(s, m, config, pc.setup());
                EXPECT_EQ(out.result.flag, vexaSparseBreakdown) << out.text;
                EXPECT_LE(pc.calls, from + applicationsPerStep(m)) << out.text;
                if (from == 1) {
                    EXPECT_EQ(out.result.iterations, 0) << out.text;
                    EXPECT_EQ(norm(s.x), 0.0) << out.text;
                }
                expectReportsItsX(s, out);
            }
}

// Reported: MINRES broke down in its first Lanczos step after its first update of
// x and reported iteration 0 with the relative residual 1 of x0 (x had a true 0.85).
TYPED_TEST(Exits, minres_breakdown_after_its_first_update_reports_the_x_returned) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(12);
    System<T> s(A, rhs<T>(A.n));
    Steering<T> pc;
    pc.n = A.n;
    pc.badFrom = 3; // the first two applications are the start's Lanczos step
    pc.bad = std::nan("");
    const Solve<T> out = solve(s, {Kind::Minres}, Session().config(), pc.setup());
    EXPECT_EQ(out.result.flag, vexaSparseBreakdown) << out.text;
    EXPECT_EQ(out.result.iterations, 0);
    EXPECT_LT(out.result.relativeResidual, 0.99) << out.text;
    EXPECT_EQ(out.written().back(), out.result.relativeResidual);
    expectReportsItsX(s, out);
}

// Reported: with b scaled to 1e200 (1e20 in single precision) every method but
// GMRES broke down as its inner products overflowed. The solve converges whatever
// the scale of b, to the residual the same system reaches at scale 1.
TYPED_TEST(Exits, huge_right_hand_side_converges_in_every_method) {
    using T = TypeParam;
    const double huge = eps<T>() < 1e-10 ? 1e200 : 1e20;
    const Csr<T> A = poisson2D<T>(12);
    for (const Method& m : allMethods)
        for (double factor : {huge, -huge}) {
            SCOPED_TRACE(methodName(m) + (factor > 0 ? " b times huge" : " b times -huge"));
            std::vector<T> b = rhs<T>(A.n);
            for (T& v : b)
                v = v * scalar<T>(factor);
            System<T> s(A, b);
            vexaSparseConfig config = Session().config();
            config.relativeTolerance = reachable<T>();
            config.absoluteTolerance = 1e-300;
            config.maxIterations = 500;
            const Solve<T> out = solve(s, m, config, noPreconditioner);
            EXPECT_EQ(out.result.flag, vexaSparseRelativeConvergence) << out.text;
            // b - A x recomputed at scale 1, where its squares do not overflow in double.
            std::vector<T> x = s.x, unit = rhs<T>(A.n);
            for (T& v : x)
                v = v * scalar<T>(1.0 / factor);
            const double measured = trueResidual(A, x, unit);
            EXPECT_LE(measured, config.relativeTolerance * (1 + tolerance<T>(100))) << out.text;
            EXPECT_NEAR(out.result.relativeResidual, measured, tolerance<T>(1000)) << out.text;
            EXPECT_NEAR(out.result.initialResidual / std::abs(factor), norm(unit),
                        tolerance<T>(10) * norm(unit));
        }
}

// A x = b with A the cyclic shift (A e_i = e_{i+1}) and b = e_0: every Krylov space
// of dimension below n holds no better x than 0, so restarted GMRES makes no
// progress at all. Reported (on a real matrix): GMRES ran every cycle to the
// iteration limit with a flat residual. Its stagnation test ends it now.
TYPED_TEST(Exits, gmres_with_a_flat_residual_stagnates) {
    using T = TypeParam;
    const int n = 40;
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i)
        e.push_back({(i + 1) % n, i, 1.0});
    const Csr<T> A = fromEntries<T>(n, e);
    for (int check : {1, 0}) {
        SCOPED_TRACE(check);
        std::vector<T> b(n, T(0));
        b[0] = T(1);
        System<T> s(A, b);
        vexaSparseConfig config = Session().config();
        config.useStagnationCheck = check;
        config.maxIterations = 300;
        const Solve<T> out = solve(s, {Kind::Gmres, 10}, config, noPreconditioner);
        EXPECT_EQ(out.result.flag, check ? vexaSparseStagnation : vexaSparseMaxIterationsReached) << out.text;
        EXPECT_EQ(out.result.iterations, check ? 5 : 300);
        EXPECT_EQ(out.result.relativeResidual, 1.0);
    }
}

// Reported: with a tolerance below the accuracy the problem allows, a method
// whose claims fail on b - A x restarted from b - A x again and again up to the
// iteration limit. Now, whatever useStagnationCheck says, it ends with stagnation
// within about twice the iterations it took to reach that accuracy, and returns its
// best x with that x's residual. The accuracy the problem allows (rho) is found by a
// first solve with a tolerance far below it; a tolerance of 4 rho is then reached,
// and one of rho / 4 is not.
TYPED_TEST(Exits, tolerance_below_the_attainable_accuracy_ends_in_bounded_time) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(16);
    for (const Method& m : allMethods)
        for (int check : {1, 0}) {
            // MINRES's recurrence follows b - A x down to the floor and stays there: it
            // claims nothing, and only the stagnation test ends it.
            if (m.kind == Kind::Minres) continue;
            SCOPED_TRACE(methodName(m) + (check ? " checked" : " unchecked"));
            vexaSparseConfig config = Session().config();
            config.maxIterations = 2000;
            const auto run = [&](double tolerance, System<T>& s, int stagnationCheck) {
                config.relativeTolerance = tolerance;
                config.useStagnationCheck = stagnationCheck;
                return solve(s, m, config, noPreconditioner);
            };
            System<T> probe(A, rhs<T>(A.n)), reach(A, rhs<T>(A.n)), s(A, rhs<T>(A.n));
            // Without the stagnation test, which can end a solve a little above the floor.
            const Solve<T> floor = run(eps<T>() / 100, probe, 0);
            EXPECT_EQ(floor.result.flag, vexaSparseStagnation) << floor.text;
            expectReportsItsX(probe, floor);
            const double rho = floor.result.relativeResidual;
            ASSERT_LT(rho, 1e3 * eps<T>()) << floor.text;

            const Solve<T> reached = run(4 * rho, reach, check);
            ASSERT_EQ(reached.result.flag, vexaSparseRelativeConvergence) << reached.text;

            const Solve<T> out = run(rho / 4, s, check);
            EXPECT_EQ(out.result.flag, vexaSparseStagnation) << out.text;
            EXPECT_LE(out.result.iterations, 2 * reached.result.iterations + 10) << out.text;
            // The floor test returns its best x; the stagnation test may end a little above.
            if (!check) {
                EXPECT_LE(out.result.relativeResidual, 4 * rho) << out.text;
            }
            expectReportsItsX(s, out);
        }
}

} // namespace
} // namespace krylovtest
