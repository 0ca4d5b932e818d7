// Fill-reducing reordering: the reordered matrix itself (a symmetric permutation
// with ascending columns), and solves on the host platform with reordering on,
// whose x must solve the caller's system in the caller's ordering.
#include "SolverTestSupport.h"

#include "api/Exceptions.h"
#include "data/HostCsrMatrix.h"
#include "platform/Permutation.h"
#include "preconditioners/Reorder.h"

#include <map>
#include <utility>

namespace solvertest {
namespace {

using Iterative::HostCsrMatrix;
using Iterative::HostCsrMatrixRef;
using Iterative::IndexType;

// A host matrix over a Csr's arrays (which must outlive it), in the given base.
template <typename T> struct HostView {
    std::vector<T> val;
    std::vector<int> rowPtr, colInd;
    std::shared_ptr<HostCsrMatrixRef<T>> matrix;

    explicit HostView(const Csr<T>& A, int base = 0) : val(A.val) {
        for (int p : A.rowPtr)
            rowPtr.push_back(p + base);
        for (int c : A.colInd)
            colInd.push_back(c + base);
        matrix =
            std::make_shared<HostCsrMatrixRef<T>>(A.n, A.n, A.nnz(), val.data(), rowPtr.data(), colInd.data(),
                                                  base ? IndexType::OneBased : IndexType::ZeroBased);
    }
};

// Every row's entries in reverse order, so that no row is sorted.
template <typename T> Csr<T> unsorted(Csr<T> A) {
    for (int i = 0; i < A.n; ++i) {
        std::reverse(A.colInd.begin() + A.rowPtr[i], A.colInd.begin() + A.rowPtr[i + 1]);
        std::reverse(A.val.begin() + A.rowPtr[i], A.val.begin() + A.rowPtr[i + 1]);
    }
    return A;
}

// B(i, j) = A(q[i], q[j]) for a permutation q, every row of B ascending, nothing
// lost or added, B zero-based.
template <typename T>
::testing::AssertionResult isSymmetricPermutation(const Csr<T>& A, const HostCsrMatrix<T>& B,
                                                  const std::vector<int>& q) {
    if (B.m() != A.n || B.n() != A.n || B.nnz() != A.nnz())
        return ::testing::AssertionFailure() << "sizes differ";
    if (B.index() != IndexType::ZeroBased) return ::testing::AssertionFailure() << "not zero-based";
    std::vector<int> sorted = q;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < A.n; ++i)
        if (sorted[i] != i) return ::testing::AssertionFailure() << "q is not a permutation";
    std::map<std::pair<int, int>, Wide> a;
    for (int i = 0; i < A.n; ++i)
        for (int k = A.rowPtr[i]; k < A.rowPtr[i + 1]; ++k)
            a[{i, A.colInd[k]}] = wide(A.val[k]);
    if (B.rowPtr()[0] != 0 || B.rowPtr()[A.n] != A.nnz())
        return ::testing::AssertionFailure() << "bad row pointer";
    for (int i = 0; i < A.n; ++i)
        for (int k = B.rowPtr()[i]; k < B.rowPtr()[i + 1]; ++k) {
            const int j = B.colInd()[k];
            if (k > B.rowPtr()[i] && B.colInd()[k - 1] >= j)
                return ::testing::AssertionFailure() << "row " << i << " is not ascending";
            const auto found = a.find({q[i], q[j]});
            if (found == a.end() || found->second != wide(B.val()[k]))
                return ::testing::AssertionFailure() << "B(" << i << ", " << j << ") is not A(q[i], q[j])";
            a.erase(found);
        }
    return ::testing::AssertionSuccess();
}

template <typename T> class Reorder : public ::testing::Test {};
TYPED_TEST_SUITE(Reorder, Precisions);

TYPED_TEST(Reorder, result_is_a_symmetric_permutation_with_ascending_columns) {
    using T = TypeParam;
    std::vector<std::pair<std::string, Csr<T>>> matrices;
    for (const char* file :
         {"gr_30_30.mtx", "bcsstk01.mtx", "orsirr_1.mtx", "west0479.mtx", "Laplace3D10.mtx"})
        matrices.emplace_back(file, loadShared<T>(file));
    matrices.emplace_back("unsorted poisson", unsorted(poisson2D<T>(7)));
    for (const auto& [name, A] : matrices)
        for (const int reordering : {vexaSparseAmdReordering, vexaSparseSymamdReordering}) {
            SCOPED_TRACE(name + " reordering " + std::to_string(reordering));
            HostView<T> view(A);
            const auto r = Iterative::reorderWithPermutation(reordering, *view.matrix);
            EXPECT_TRUE(isSymmetricPermutation(A, *r.matrix, r.q));
            // The input is only read.
            EXPECT_EQ(view.val, A.val);
            EXPECT_EQ(view.colInd, A.colInd);
            const auto alone = Iterative::reorder(reordering, *view.matrix);
            ASSERT_EQ(alone->nnz(), A.nnz());
            EXPECT_TRUE(std::equal(alone->colInd(), alone->colInd() + A.nnz(), r.matrix->colInd()));
        }
}

TYPED_TEST(Reorder, diagonal_matrix_stays_diagonal) {
    using T = TypeParam;
    std::vector<double> d;
    for (int i = 0; i < 17; ++i)
        d.push_back(1.0 + i);
    const Csr<T> A = diagonal<T>(d);
    for (const int reordering : {vexaSparseAmdReordering, vexaSparseSymamdReordering}) {
        HostView<T> view(A);
        const auto r = Iterative::reorderWithPermutation(reordering, *view.matrix);
        EXPECT_TRUE(isSymmetricPermutation(A, *r.matrix, r.q));
        std::vector<double> values;
        for (int i = 0; i < A.n; ++i) {
            ASSERT_EQ(r.matrix->rowPtr()[i], i);
            EXPECT_EQ(r.matrix->colInd()[i], i);
            values.push_back(wide(r.matrix->val()[i]).real());
        }
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, d);
    }
}

TYPED_TEST(Reorder, one_based_matrix_is_refused_and_copied_only_without_reordering) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(4);
    HostView<T> view(A, 1);
    const std::pair<int, std::string> refusals[] = {{vexaSparseAmdReordering, "colamd reordering"},
                                                    {vexaSparseSymamdReordering, "symmand reordering"}};
    for (const auto& [reordering, text] : refusals) {
        try {
            Iterative::reorder(reordering, *view.matrix);
            ADD_FAILURE() << "reordering " << reordering << " accepted a one-based matrix";
        } catch (const Iterative::NotImplementedException& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
    const auto copy = Iterative::reorder(vexaSparseNoReordering, *view.matrix);
    EXPECT_EQ(copy->index(), IndexType::OneBased);
    EXPECT_TRUE(std::equal(view.rowPtr.begin(), view.rowPtr.end(), copy->rowPtr()));
    EXPECT_TRUE(std::equal(view.colInd.begin(), view.colInd.end(), copy->colInd()));
    EXPECT_NE(copy->val(), view.val.data());
}

// A grid matrix with different couplings in each direction and small integer
// entries: products with small integer vectors are exact in every precision.
template <typename T> Csr<T> integerGrid(int m) {
    std::vector<Entry> e;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c) {
            const int i = r * m + c;
            e.push_back({i, i, 9.0});
            if (c > 0) e.push_back({i, i - 1, -1.0});
            if (c + 1 < m) e.push_back({i, i + 1, -2.0});
            if (r > 0) e.push_back({i, i - m, -3.0});
            if (r + 1 < m) e.push_back({i, i + m, Wide(-1.0, vexa::isComplex<T> ? 1.0 : 0.0)});
        }
    return fromEntries<T>(m * m, e);
}

// The ordering a platform solves in moves vectors with the matrix: for A x = b,
// B gather(x) = gather(b), and scatter takes gather(x) back to x, also from a
// strided vector. Without reordering the matrix stays and there is no ordering.
TYPED_TEST(Reorder, solving_order_moves_vectors_with_the_matrix) {
    using T = TypeParam;
    const Csr<T> A = integerGrid<T>(7);
    const int n = A.n;
    std::vector<T> x(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[i] = scalar<T>(i % 7 - 3, vexa::isComplex<T> ? i % 5 - 2 : 0);
    const std::vector<Wide> Ax = multiply(A, x);
    for (int i = 0; i < n; ++i)
        b[i] = narrow<T>(Ax[i]);
    for (const int reordering : {vexaSparseAmdReordering, vexaSparseSymamdReordering}) {
        SCOPED_TRACE("reordering " + std::to_string(reordering));
        HostView<T> view(A);
        std::shared_ptr<HostCsrMatrix<T>> B = view.matrix;
        const auto order = Iterative::reorderForSolve(reordering, B);
        ASSERT_TRUE(order);
        ASSERT_NE(B, view.matrix);
        ASSERT_EQ(order->n(), n);
        std::vector<T> y(static_cast<size_t>(n)), c(static_cast<size_t>(n));
        order->gather(x.data(), y.data());
        order->gather(b.data(), c.data());
        EXPECT_NE(y, x) << "the ordering is the identity: the test shows nothing";
        for (int i = 0; i < n; ++i) {
            Wide By = 0;
            for (int k = B->rowPtr()[i]; k < B->rowPtr()[i + 1]; ++k)
                By += wide(B->val()[k]) * wide(y[B->colInd()[k]]);
            ASSERT_EQ(By, wide(c[i])) << "row " << i;
        }
        std::vector<T> strided(2 * static_cast<size_t>(n), scalar<T>(99)), back(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            strided[2 * static_cast<size_t>(i)] = y[i];
        order->scatter(strided.data(), 2, back.data());
        EXPECT_EQ(back, x);
    }
    HostView<T> view(A);
    std::shared_ptr<HostCsrMatrix<T>> same = view.matrix;
    EXPECT_FALSE(Iterative::reorderForSolve(vexaSparseNoReordering, same));
    EXPECT_EQ(same, view.matrix);
}

struct SolveCase {
    const char* file; // empty: the generated Poisson problem
    double condition; // 2-norm condition number, for the distance between solutions
    bool doubleOnly;
};

const SolveCase solveCases[] = {
    {"", 200, false}, {"gr_30_30.mtx", 195, false}, {"bcsstk01.mtx", 8.8e5, true}, {"nos6.mtx", 7.7e6, true}};

// With reordering 1 or 2 the returned x solves the caller's system in the
// caller's ordering and agrees with the solution found without reordering.
TYPED_TEST(Reorder, solutions_agree_with_and_without_reordering) {
    using T = TypeParam;
    for (const SolveCase& c : solveCases) {
        if (c.doubleOnly && eps<T>() > 1e-10) continue;
        const Csr<T> A = *c.file ? loadShared<T>(c.file) : poisson2D<T>(20);
        for (const Form form : {Form::CsrZero, Form::Coo, Form::Csc}) {
            std::vector<T> plain;
            for (const int reordering : {0, 1, 2}) {
                SCOPED_TRACE(std::string(*c.file ? c.file : "poisson") + " " + formName(form) +
                             " reordering " + std::to_string(reordering));
                Session session;
                session.host(reordering);
                session.cg();
                session.jacobi();
                System<T> s(A, rhs<T>(A.n));
                const std::vector<T> b = s.b;
                ASSERT_EQ(s.attach(session, form), vexaSparseNoError);
                vexaSparseConfig config = session.config();
                // Below about cond(A) eps the residual b - A x is met by chance only.
                config.relativeTolerance = std::max(reachable<T>(), c.condition * 1e-16);
                config.maxIterations = 2000;
                vexaSparseResult result{};
                ASSERT_EQ(session.execute(config, result), vexaSparseNoError) << session.lastStatus();
                EXPECT_EQ(distance(s.b, b), 0.0);
                const double drift =
                    tolerance<T>(4.0 * (result.iterations + 1)) * normInf(A) * norm(s.x) / norm(b);
                EXPECT_LE(s.residual(), result.relativeResidual + drift);
                if (reordering == 0)
                    plain = s.x;
                else
                    EXPECT_LE(distance(s.x, plain), 2 * c.condition * (config.relativeTolerance + drift));
            }
        }
    }
}

// b and the start vector are gathered into the new ordering before every solve:
// a start vector that solves the system exactly ends the solve at iteration 0 and
// comes back unchanged, also after the caller changed b and x between executions.
TYPED_TEST(Reorder, start_vector_and_rhs_are_read_in_the_callers_ordering_at_every_execution) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(10, false);
    const int n = A.n;
    // Small integers: b = A x is exact in every precision.
    auto exact = [&](int shift) {
        std::vector<T> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = scalar<T>((i * 7 + shift) % 11 - 5.0);
        return x;
    };
    auto product = [&](const std::vector<T>& x) {
        std::vector<T> b;
        for (const Wide& v : multiply(A, x))
            b.push_back(narrow<T>(v));
        return b;
    };
    for (const int reordering : {1, 2}) {
        SCOPED_TRACE("reordering " + std::to_string(reordering));
        Session session;
        session.host(reordering);
        session.cg();
        System<T> s(A, product(exact(0)));
        ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
        vexaSparseConfig config = session.config();
        config.useInitialGuess = 1;
        for (const int shift : {0, 3}) {
            const std::vector<T> x = exact(shift);
            const std::vector<T> b = product(x);
            std::copy(b.begin(), b.end(), s.b.begin());
            s.x = x;
            vexaSparseResult result{};
            EXPECT_EQ(session.execute(config, result), vexaSparseNoError) << session.lastStatus();
            EXPECT_EQ(result.flag, vexaSparseRelativeConvergence);
            EXPECT_EQ(result.iterations, 0);
            EXPECT_EQ(result.initialResidual, 0.0);
            EXPECT_EQ(distance(s.x, x), 0.0);
        }
        // Without a guess the solve starts from zero and still answers the latest b.
        config.useInitialGuess = 0;
        config.relativeTolerance = reachable<T>();
        vexaSparseResult result{};
        ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
        EXPECT_LE(distance(s.x, exact(3)),
                  200 * (config.relativeTolerance + tolerance<T>(4.0 * result.iterations)));
    }
}

TYPED_TEST(Reorder, stopped_or_skipped_solves_return_the_start_vector) {
    using T = TypeParam;
    const Csr<T> A = poisson2D<T>(6);
    for (const bool withSolver : {true, false}) {
        Session session;
        session.host(vexaSparseAmdReordering);
        if (withSolver) session.cg();
        System<T> s(A, rhs<T>(A.n));
        std::vector<T> start;
        for (int i = 0; i < A.n; ++i)
            start.push_back(scalar<T>(i * 0.25, -i * 0.5));
        s.x = start;
        ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
        vexaSparseConfig config = session.config();
        config.useInitialGuess = 1;
        config.maxIterations = 0;
        vexaSparseResult result{};
        session.execute(config, result);
        EXPECT_EQ(result.flag, withSolver ? vexaSparseMaxIterationsReached : vexaSparseNoSolverSelected);
        EXPECT_EQ(distance(s.x, start), 0.0);
    }
}

// Reordering needs a zero-based matrix: one-based CSR data are refused at
// preparation, one-based COO data are converted to zero-based first.
TEST(ReorderedPreparation, one_based_csr_is_refused) {
    const std::pair<int, std::string> cases[] = {
        {vexaSparseAmdReordering, "feature not implemented: colamd reordering"},
        {vexaSparseSymamdReordering, "feature not implemented: symmand reordering"}};
    for (const auto& [reordering, text] : cases) {
        Session session;
        session.host(reordering);
        session.cg();
        System<double> s(poisson2D<double>(5), rhs<double>(25));
        ASSERT_EQ(s.attach(session, Form::CsrOne), vexaSparseNoError);
        vexaSparseResult result{};
        EXPECT_EQ(session.execute(session.config(), result), vexaSparseFeatureNotImplemented);
        EXPECT_EQ(session.lastStatus(), text);
        EXPECT_EQ(result.extendedInfoId, 0u);

        ASSERT_EQ(s.attach(session, Form::Coo), vexaSparseNoError);
        EXPECT_EQ(session.execute(session.config(), result), vexaSparseNoError) << session.lastStatus();
        EXPECT_LE(s.residual(), 1e-5);
    }
}

} // namespace
} // namespace solvertest
