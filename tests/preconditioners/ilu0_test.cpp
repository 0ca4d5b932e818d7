// ILU(0): the factor against an exact LU (tridiagonal) and a dense IKJ
// reference restricted to A's pattern; applications in the three operations
// against (L U)^-1, (L U)^-T and (L U)^-H; the errors and the order they are
// detected in; the level-scheduled solves against the natural-order ones.
#include "PcTestSupport.h"

#include "data/HostIlu0Factor.h"
#include "pc/ilu0.h"
#include "pc/level_schedule.h"
#include "preconditioners/Ilu0.h"

namespace pctest {
namespace {

using Iterative::DiagType;
using Iterative::SideType;
using Iterative::TransOp;

// Dense IKJ ILU(0) on A's pattern: for each row i, for each k < i in the
// pattern, a_ik /= a_kk, then a_ij -= a_ik a_kj for j > k in both patterns.
Dense referenceIlu0(const Dense& A, const std::vector<std::vector<bool>>& pattern) {
    Dense F = A;
    const int n = A.n;
    for (int i = 1; i < n; ++i)
        for (int k = 0; k < i; ++k) {
            if (!pattern[i][k]) continue;
            F(i, k) /= F(k, k);
            for (int j = k + 1; j < n; ++j)
                if (pattern[i][j] && pattern[k][j]) F(i, j) -= F(i, k) * F(k, j);
        }
    return F;
}

std::vector<std::vector<bool>> patternOf(int n, const std::vector<Entry>& entries) {
    std::vector<std::vector<bool>> p(n, std::vector<bool>(n, false));
    for (const Entry& e : entries)
        p[e.row][e.col] = true;
    return p;
}

// L (unit lower) and U of a dense factor.
Dense lowerOf(const Dense& F) {
    Dense L(F.n);
    for (int i = 0; i < F.n; ++i)
        for (int j = 0; j <= i; ++j)
            L(i, j) = i == j ? Wide(1.0) : F(i, j);
    return L;
}
Dense upperOf(const Dense& F) {
    Dense U(F.n);
    for (int i = 0; i < F.n; ++i)
        for (int j = i; j < F.n; ++j)
            U(i, j) = F(i, j);
    return U;
}

template <typename T> class Ilu0Test : public ::testing::Test {};
TYPED_TEST_SUITE(Ilu0Test, Precisions);

TYPED_TEST(Ilu0Test, tridiagonal_factor_is_the_exact_lu_and_solves_exactly) {
    using T = TypeParam;
    std::mt19937 rng(3);
    const int n = 9;
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i) {
        e.push_back({i, i, randomValue<T>(rng, 3.0, 4.0)});
        if (i > 0) e.push_back({i, i - 1, randomValue<T>(rng, -1.0, 1.0)});
        if (i + 1 < n) e.push_back({i, i + 1, randomValue<T>(rng, -1.0, 1.0)});
    }
    for (const int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        Csr<T> A = fromEntries<T>(n, e, true, base);
        const Dense D = dense(A);
        HostSetting host;
        Iterative::Ilu0 pc(nullptr);
        pc.generate<T>(host.context, host.platform, *A.matrix());
        // One application solves A y = x: the factorisation has no fill to drop.
        const std::vector<T> x = randomVector<T>(rng, n);
        std::vector<T> y(static_cast<size_t>(n));
        Iterative::HostVectorRef<T> xv(n, x.data()), yv(n, y.data());
        pc.apply<T>(TransOp::NoTrans, xv, yv);
        const std::vector<Wide> exact = solve(D, widen(x));
        EXPECT_LE(maxDistance(y, exact), tolerance<T>(64) * normMax(exact));
    }
}

TYPED_TEST(Ilu0Test, factor_equals_the_dense_ikj_reference_on_the_pattern) {
    using T = TypeParam;
    std::mt19937 rng(11);
    const int n = 24;
    const std::vector<Entry> e = randomEntries<T>(rng, n, 3, false);
    for (const int base : {0, 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        Csr<T> A = fromEntries<T>(n, e, true, base);
        const std::vector<T> original = A.val;
        auto F = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
            setUpOnHost<Iterative::Ilu0>(*A.matrix(), vexaSparseIlu0Options{}));
        EXPECT_EQ(A.val, original) << "A itself must not change";
        ASSERT_EQ(F->index().toInt(), base);
        ASSERT_EQ(F->nnz(), A.nnz());
        const Dense ref = referenceIlu0(dense(A), patternOf(n, e));
        for (const Entry& f : entriesOf(*F))
            EXPECT_LE(std::abs(f.value - ref(f.row, f.col)),
                      tolerance<T>(64) * (1 + std::abs(ref(f.row, f.col))))
                << f.row << "," << f.col;
    }
}

TYPED_TEST(Ilu0Test, every_operation_applies_the_inverse_of_l_times_u) {
    using T = TypeParam;
    std::mt19937 rng(5);
    const int n = 20;
    Csr<T> A = fromEntries<T>(n, randomEntries<T>(rng, n, 3, false));
    HostSetting host;
    Iterative::Ilu0 pc(nullptr);
    pc.generate<T>(host.context, host.platform, *A.matrix());
    auto F = std::static_pointer_cast<Iterative::HostCsrMatrix<T>>(
        setUpOnHost<Iterative::Ilu0>(*A.matrix(), vexaSparseIlu0Options{}));
    const Dense Fd = dense(n, entriesOf(*F));
    const Dense LU = multiply(lowerOf(Fd), upperOf(Fd));
    const std::vector<T> x = randomVector<T>(rng, n);
    for (const TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans}) {
        SCOPED_TRACE(opName(op));
        std::vector<T> y(static_cast<size_t>(n));
        Iterative::HostVectorRef<T> xv(n, x.data()), yv(n, y.data());
        pc.apply<T>(op, xv, yv);
        const Dense M = op == TransOp::NoTrans ? LU : adjoint(LU, op == TransOp::ConjTrans);
        const std::vector<Wide> expected = solve(M, widen(x));
        EXPECT_LE(maxDistance(y, expected), tolerance<T>(64) * normMax(expected));
    }
}

TYPED_TEST(Ilu0Test, errors_and_their_order) {
    using T = TypeParam;
    struct Case {
        const char* name;
        int n;
        std::vector<Entry> entries;
        bool sorted;         // false: rows keep the order of the entries
        const char* message; // null: no error
    };
    auto diag = [](int n, int skip = -1) {
        std::vector<Entry> e;
        for (int i = 0; i < n; ++i)
            if (i != skip) e.push_back({i, i, 4.0});
        return e;
    };
    auto with = [](std::vector<Entry> e, std::vector<Entry> more) {
        e.insert(e.end(), more.begin(), more.end());
        return e;
    };
    const Case cases[] = {
        {"missing diagonal", 4, diag(4, 2), true, "input matrix is missing a diagonal element"},
        // Row 1 is unsorted, but the missing diagonal of row 5 is found first.
        {"missing diagonal before unsorted row", 6, with(diag(6, 5), {{1, 0, 1.0}, {5, 0, 1.0}}), false,
         "input matrix is missing a diagonal element"},
        // Row 1 stores columns 3, 1, 2.
        {"unsorted row", 4, with(diag(4, 1), {{1, 3, 1.0}, {1, 1, 4.0}, {1, 2, 1.0}}), false,
         "input matrix must be sorted"},
        {"repeated column", 4, with(diag(4), {{2, 2, 1.0}}), true, "input matrix must be sorted"},
        // Row 2 uses the zero pivot of row 1.
        {"zero pivot in use", 4, with(diag(4, 1), {{1, 1, 0.0}, {2, 1, 1.0}}), true,
         "input matrix has an explicit zero on the diagonal"},
        // Rows are checked as they are eliminated: the zero pivot met by row 2
        // is reported before the unsorted row 3 ...
        {"zero pivot before a later unsorted row",
         4,
         {{0, 0, 4.0}, {1, 1, 0.0}, {2, 1, 1.0}, {2, 2, 4.0}, {3, 3, 4.0}, {3, 2, 1.0}},
         false,
         "input matrix has an explicit zero on the diagonal"},
        // ... and a row's order before its own elimination and pivot.
        {"unsorted row before its zero pivot",
         4,
         {{0, 0, 4.0}, {1, 1, 0.0}, {1, 0, 1.0}, {2, 2, 4.0}, {3, 3, 4.0}},
         false,
         "input matrix must be sorted"},
        // The triangular solve divides by every pivot, the last one too.
        {"zero last pivot is refused", 4, with(diag(4, 3), {{3, 3, 0.0}, {3, 0, 1.0}}), true,
         "input matrix has an explicit zero on the diagonal"},
        // A zero of A's diagonal that the elimination fills is no fault.
        {"zero diagonal filled by the elimination",
         2,
         {{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 0.0}},
         true,
         nullptr},
        // Singular, with a repeated row and diagonal entries 2 and 1: the pivot of
        // row 1 becomes zero, which A's diagonal is not.
        {"repeated row gives a zero pivot, not a zero diagonal",
         3,
         {{0, 0, 2.0}, {0, 1, 1.0}, {1, 0, 2.0}, {1, 1, 1.0}, {2, 1, 1.0}, {2, 2, -1.0}},
         true,
         "zero pivot in row 1 (rows counted from 0)"},
        {"zero pivot made in the last row",
         2,
         {{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 1.0}},
         true,
         "zero pivot in row 1 (rows counted from 0)"},
        // l = max / min overflows, and so does the pivot of row 1.
        {"infinite pivot is refused",
         2,
         {{0, 0, Wide(std::numeric_limits<vexa::Real<T>>::min())},
          {0, 1, Wide(std::numeric_limits<vexa::Real<T>>::max())},
          {1, 0, Wide(std::numeric_limits<vexa::Real<T>>::max())},
          {1, 1, 1.0}},
         true,
         "zero pivot in row 1 (rows counted from 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Csr<T> A = fromEntries<T>(c.n, c.entries, c.sorted);
        if (c.message)
            expectFailure<vexaSparsePreconditionerError>(
                [&] { setUpOnHost<Iterative::Ilu0>(*A.matrix(), vexaSparseIlu0Options{}); }, c.message);
        else
            EXPECT_NO_THROW(setUpOnHost<Iterative::Ilu0>(*A.matrix(), vexaSparseIlu0Options{}));
    }
}

// A zero pivot's row is counted in the matrix's own index base.
TYPED_TEST(Ilu0Test, zero_pivot_row_in_the_index_base) {
    using T = TypeParam;
    const std::vector<Entry> e = {{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}};
    for (const int base : {0, 1}) {
        Csr<T> A = fromEntries<T>(3, e, true, base);
        expectFailure<vexaSparsePreconditionerError>(
            [&] { setUpOnHost<Iterative::Ilu0>(*A.matrix(), vexaSparseIlu0Options{}); },
            base == 0 ? "zero pivot in row 1 (rows counted from 0)"
                      : "zero pivot in row 2 (rows counted from 1)");
    }
}

// The scheduled solve at several threads gives the natural-order result bit for
// bit, also in a smaller team than planned and through the adaptive choice.
TYPED_TEST(Ilu0Test, level_scheduled_solves_equal_natural_order) {
    using T = TypeParam;
    std::mt19937 rng(17);
    struct Case {
        const char* name;
        Csr<T> A;
    };
    std::vector<Case> cases;
    cases.push_back({"poisson 12x12", poisson<T>(12)});
    cases.push_back({"random", fromEntries<T>(150, randomEntries<T>(rng, 150, 4, false))});
    cases.push_back({"random one-based", fromEntries<T>(90, randomEntries<T>(rng, 90, 3, false), true, 1)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto F = std::static_pointer_cast<Iterative::HostIlu0Factor<T>>(
            setUpOnHost<Iterative::Ilu0>(*c.A.matrix(), vexaSparseIlu0Options{}));
        const int n = c.A.n;
        const int base = c.A.base;
        pc::host::LevelScheduleOptions one;
        one.threads = 1;
        const pc::host::LevelSchedule natural =
            pc::host::level_schedule(n, base, F->rowPtr(), F->colInd(), one);
        // The natural order with its inverse diagonal, as the factor solves.
        const pc::host::LevelValues<T> naturalValues = pc::host::level_values(natural, F->val());
        const std::vector<T> x = randomVector<T>(rng, n);
        // The one-thread solve streams through the triangles copied in solve order;
        // without the copies it walks the factor itself, with the same operations.
        pc::host::LevelValues<T> onFactor;
        onFactor.inverseDiagonal = naturalValues.inverseDiagonal;
        for (const bool lower : {true, false})
            for (const bool unit : {true, false}) {
                std::vector<T> streamed(static_cast<size_t>(n)), walked(static_cast<size_t>(n));
                pc::host::level_trsv(natural, naturalValues, lower, unit, F->val(), F->rowPtr(), F->colInd(),
                                     x.data(), streamed.data());
                pc::host::level_trsv(natural, onFactor, lower, unit, F->val(), F->rowPtr(), F->colInd(),
                                     x.data(), walked.data());
                ASSERT_TRUE(std::equal(streamed.begin(), streamed.end(), walked.begin(),
                                       [](const T& a, const T& b) { return wide(a) == wide(b); }))
                    << "lower " << lower << ", unit " << unit;
            }
        for (const int threads : {2, 3}) {
            for (const bool adaptive : {false, true}) {
                pc::host::LevelScheduleOptions o;
                o.threads = threads;
                o.minGain = -1e9; // scheduled even where it would not pay
                o.adaptive = adaptive;
                const pc::host::LevelSchedule s =
                    pc::host::level_schedule(n, base, F->rowPtr(), F->colInd(), o);
                ASSERT_EQ(s.threads, threads);
                const pc::host::LevelValues<T> v = pc::host::level_values(s, F->val());
                for (const bool lower : {true, false})
                    for (const bool unit : {true, false}) {
                        std::vector<T> expected(static_cast<size_t>(n)), y(static_cast<size_t>(n));
                        pc::host::level_trsv(natural, naturalValues, lower, unit, F->val(), F->rowPtr(),
                                             F->colInd(), x.data(), expected.data());
                        // Several calls: the adaptive schedule alternates between its ways.
                        for (int call = 0; call < 5; ++call) {
                            pc::host::level_trsv(s, v, lower, unit, F->val(), F->rowPtr(), F->colInd(),
                                                 x.data(), y.data());
                            ASSERT_TRUE(std::equal(y.begin(), y.end(), expected.begin(),
                                                   [](const T& a, const T& b) { return wide(a) == wide(b); }))
                                << threads << " threads, lower " << lower << ", unit " << unit << ", call "
                                << call;
                        }
                    }
            }
        }
    }
}

// The views of the factor solve with their triangle through the schedule, and
// the transposed operations through the general solve; both agree with a view
// of a plain copy of the factor.
TYPED_TEST(Ilu0Test, factor_views_agree_with_plain_views) {
    using T = TypeParam;
    std::mt19937 rng(23);
    Csr<T> A = poisson<T>(9);
    auto F = std::static_pointer_cast<Iterative::HostIlu0Factor<T>>(
        setUpOnHost<Iterative::Ilu0>(*A.matrix(), vexaSparseIlu0Options{}));
    pc::host::LevelScheduleOptions o;
    o.threads = 2;
    o.minGain = -1e9;
    o.adaptive = false;
    F->analyse(o);
    ASSERT_EQ(F->schedule()->levels.threads, 2);
    Iterative::HostCsrMatrixRef<T> plain(F->m(), F->n(), F->nnz(), F->val(), F->rowPtr(), F->colInd(),
                                         F->index());
    const int n = A.n;
    const std::vector<T> x = randomVector<T>(rng, n);
    for (const SideType side : {SideType::Lower, SideType::Upper})
        for (const DiagType diag : {DiagType::Unit, DiagType::NonUnit})
            for (const TransOp op : {TransOp::NoTrans, TransOp::Trans, TransOp::ConjTrans}) {
                std::vector<T> y(static_cast<size_t>(n)), expected(static_cast<size_t>(n));
                Iterative::HostVectorRef<T> xv(n, x.data()), yv(n, y.data()), ev(n, expected.data());
                F->makeMatrixView_(side, diag)->trsv_(side, op, diag, xv, yv);
                plain.makeMatrixView_(side, diag)->trsv_(side, op, diag, xv, ev);
                EXPECT_LE(maxDistance(y, widen(expected)), tolerance<T>(16) * normMax(widen(expected)))
                    << "side " << int(side) << " diag " << int(diag) << " op " << opName(op);
            }
}

} // namespace
} // namespace pctest
