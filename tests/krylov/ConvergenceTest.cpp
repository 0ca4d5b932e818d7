// Each method solves real systems of its kind from the shared collection, with
// and without Jacobi, in the four precisions. The reported residual is checked
// against ||b - A x|| recomputed in double from the returned x: every method,
// GMRES with its left preconditioner included, reports the unpreconditioned one.
#include "KrylovTestSupport.h"

#include <type_traits>

namespace krylovtest {
namespace {

// Precisions a case runs in: the systems of 10^4 unknowns run in two of the
// four, one real and one complex, to keep the suite fast under a sanitizer.
enum : unsigned { F = 1, D = 2, C = 4, Z = 8, All = F | D | C | Z };
template <typename T> constexpr unsigned bitOf() {
    if constexpr (std::is_same_v<T, float>) return F;
    if constexpr (std::is_same_v<T, double>) return D;
    if constexpr (std::is_same_v<T, vexa::Complex<float>>) return C;
    return Z;
}

struct Case {
    const char* name;
    Method method;
    const char* matrix; // complex matrices run in the complex precisions only
    bool jacobi;
    Form form;
    unsigned precisions;
};

// Nonsymmetric (sherman5, orsirr_1, 2dcyl1, complex young1c), symmetric
// indefinite (Si2, for MINRES) and SPD (lap2D_5pt_n100, for every method).
const Case cases[] = {
    {"bicg_sherman5_jacobi", {Kind::Bicg, 0}, "sherman5.mtx", true, Form::CsrZero, All},
    {"bicg_explicit_transpose_orsirr_jacobi", {Kind::Bicg, 1}, "orsirr_1.mtx", true, Form::Coo, All},
    {"bicg_young1c", {Kind::Bicg, 0}, "young1c.mtx", false, Form::CsrZero, C | Z},
    {"bicg_lap2D", {Kind::Bicg, 0}, "lap2D_5pt_n100.mtx", false, Form::CsrZero, D | C},
    {"bicgstab_sherman5_jacobi", {Kind::Bicgstab, 0}, "sherman5.mtx", true, Form::Coo, All},
    {"bicgstab_young1c_jacobi", {Kind::Bicgstab, 0}, "young1c.mtx", true, Form::CsrZero, C | Z},
    {"bicgstab_lap2D", {Kind::Bicgstab, 0}, "lap2D_5pt_n100.mtx", false, Form::CsrZero, F | Z},
    {"bicgstabl2_2dcyl1_jacobi", {Kind::Bicgstabl, 2}, "2dcyl1.mtx", true, Form::CsrZero, F | D},
    {"bicgstabl3_orsirr_jacobi", {Kind::Bicgstabl, 3}, "orsirr_1.mtx", true, Form::Coo, All},
    {"bicgstabl2_young1c", {Kind::Bicgstabl, 2}, "young1c.mtx", false, Form::CsrZero, C | Z},
    {"bicgstabl2_lap2D", {Kind::Bicgstabl, 2}, "lap2D_5pt_n100.mtx", false, Form::CsrZero, D | C},
    {"gmres20_orsirr", {Kind::Gmres, 20}, "orsirr_1.mtx", false, Form::CsrZero, D | C},
    {"gmres20_sherman5_jacobi", {Kind::Gmres, 20}, "sherman5.mtx", true, Form::Coo, All},
    {"gmres50_young1c_jacobi", {Kind::Gmres, 50}, "young1c.mtx", true, Form::CsrZero, C | Z},
    // Jacobi scales orsirr_1 by 1e-4 to 1e-5: measured after M^-1 against the
    // unpreconditioned first residual, GMRES reported 9e-7 at a true 4e-2.
    {"gmres_true_residual_under_scaling_jacobi", {Kind::Gmres, 20}, "orsirr_1.mtx", true, Form::CsrZero, All},
    {"gmres40_lap2D_jacobi", {Kind::Gmres, 40}, "lap2D_5pt_n100.mtx", true, Form::CsrZero, F | D},
    {"minres_si2", {Kind::Minres, 0}, "Si2.mtx", false, Form::CsrZero, All},
    {"minres_si2_jacobi", {Kind::Minres, 0}, "Si2.mtx", true, Form::Coo, All},
    {"minres_lap2D", {Kind::Minres, 0}, "lap2D_5pt_n100.mtx", false, Form::CsrZero, D | C},
};

template <typename T> class Convergence : public ::testing::Test {};
TYPED_TEST_SUITE(Convergence, Precisions);

TYPED_TEST(Convergence, solves_real_systems_and_reports_the_true_residual) {
    using T = TypeParam;
    for (const Case& c : cases) {
        if (!(c.precisions & bitOf<T>())) continue;
        SCOPED_TRACE(c.name);
        const Csr<T>& A = shared<T>(c.matrix);
        System<T> s(A, rhs<T>(A.n));
        vexaSparseConfig config = Session().config();
        // Near eps * cond(A) these systems stagnate in single precision.
        config.relativeTolerance = std::max(1e-10, 1e4 * eps<T>());
        config.maxIterations = 3000;
        const Solve<T> out = solve(s, c.method, config, c.jacobi ? jacobi : noPreconditioner, c.form);
        EXPECT_EQ(out.status, vexaSparseNoError) << out.text;
        EXPECT_EQ(out.result.flag, vexaSparseRelativeConvergence) << out.text;
        EXPECT_LE(out.result.relativeResidual, config.relativeTolerance);

        const double measured = s.residual();
        // The recurrence residual drifts from b - A x by rounding in the updates:
        // at most a few eps ||A|| ||x|| per iteration.
        const double scale = normInf(A) * norm(s.x) / norm(s.b);
        EXPECT_NEAR(measured, out.result.relativeResidual,
                    tolerance<T>(4.0 * (out.result.iterations + 1)) * scale);
    }
}

} // namespace
} // namespace krylovtest
