// The host CSR matrix's one-pass smoothing operations (the multigrid's residual,
// polynomial step and polynomial start) against the matrix base's defaults, which run the plain products
// and vector operations one after the other. Sizes on both sides of the threading
// threshold, both index bases, unsorted rows.
#include "KernelTestSupport.h"

#include "data/HostCsrMatrix.h"
#include "data/HostVector.h"
#include "data/ParallelWork.h"

#include <omp.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace kernel_test;
using namespace Iterative;

// Typed over the four scalar types of ScalarTypes; each test builds its own operands and keeps no
// state in the fixture.
template <typename T> class SmoothingPasses : public ::testing::Test {};
TYPED_TEST_SUITE(SmoothingPasses, ScalarTypes);

// Copies the three CSR arrays of c into storage the new matrix owns, with their base offsets as
// stored, so the TestCsr may go out of scope afterwards.
template <typename T> std::shared_ptr<HostCsrMatrix<T>> hostMatrix(const TestCsr<T>& c) {
    auto a = std::make_shared<HostCsrMatrixAlloc<T>>(c.m, c.k, static_cast<int>(c.values.size()),
                                                     c.base ? IndexType::OneBased : IndexType::ZeroBased);
    std::copy(c.values.begin(), c.values.end(), a->val());
    std::copy(c.rowPtr.begin(), c.rowPtr.end(), a->rowPtr());
    std::copy(c.colInd.begin(), c.colInd.end(), a->colInd());
    return a;
}

// The diagonal matrix of w, marked as one.
template <typename T> std::shared_ptr<HostCsrMatrix<T>> diagonal(const std::vector<T>& w) {
    const int n = static_cast<int>(w.size());
    // One entry per row at column i. rowPtr[0] is never written here and relies on a fresh
    // allocation holding zero, as alloc_starts_zeroed_and_reports_host checks.
    auto D = std::make_shared<HostCsrMatrixAlloc<T>>(n, n, n, IndexType::ZeroBased);
    for (int i = 0; i < n; ++i) {
        D->val()[i] = w[static_cast<size_t>(i)];
        D->rowPtr()[i + 1] = i + 1;
        D->colInd()[i] = i;
    }
    // The mark is what lets the one-pass operations take this matrix as a diagonal;
    // operands_the_pass_cannot_take_fall_back builds the same arrays without it.
    D->markDiagonal_();
    return D;
}

// Element by element up to a few roundings of each term's size.
template <typename T>
::testing::AssertionResult same(const std::vector<T>& got, const std::vector<T>& expected) {
    // Runs over got and assumes expected is as long. Each element may differ by 8 eps times max(1,
    // |expected|), times sqrt(2) for complex: about 9.5e-7 for float. The first element outside
    // that bound ends the check, with its index appended.
    for (size_t i = 0; i < got.size(); ++i) {
        ::testing::AssertionResult check = near(got[i], expected[i], tolerance<T>(8), vexa::abs(expected[i]));
        if (!check) return check << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TYPED_TEST(SmoothingPasses, one_pass_equals_the_plain_operations) {
    using T = TypeParam;
    std::mt19937 rng(17);
    // Through scalar the imaginary parts vanish for real T, so the same three coefficients serve
    // all four types.
    const T s = scalar<T>(0.625, -0.25), c1 = scalar<T>(0.75, 0.125), c2 = scalar<T>(-1.5, 0.5);
    // 0 and 1 rows are the edge sizes; twice kRowProductWork rows is enough work for the threaded
    // path.
    for (const int n : {0, 1, 9, static_cast<int>(2 * kernels::kRowProductWork)})
        for (const int base : {0, 1})
            for (const int threads : {1, 2}) {
                SCOPED_TRACE(std::to_string(n) + " rows, base " + std::to_string(base) + ", " +
                             std::to_string(threads) + " threads");
                // Restores the previous OpenMP thread count at the end of each iteration, so one
                // setting never leaks into the next.
                ThreadCount guard(threads);
                // Up to 5 entries per row at random columns with duplicates possible, stored in
                // shuffled order: the one pass may not assume sorted or unique columns.
                const auto A = hostMatrix(makeCsr(n, n, randomEntries<T>(n, n, 5, rng), base, true, rng));
                const auto D = diagonal(randomVector<T>(rng, n));
                const std::vector<T> b = randomVector<T>(rng, n), x = randomVector<T>(rng, n);
                const std::vector<T> d = randomVector<T>(rng, n), r0 = randomVector<T>(rng, n);
                // The const_cast only fits the non-const pointer HostVectorRef takes; b, x and d
                // serve as inputs.
                HostVectorRef<T> bv(n, const_cast<T*>(b.data())), xv(n, const_cast<T*>(x.data()));
                HostVectorRef<T> dv(n, const_cast<T*>(d.data()));

                for (const bool scaled : {false, true})
                    for (const bool withD : {false, true}) {
                        if (scaled && !withD) continue; // the scaled residual always has d
                        SCOPED_TRACE(std::string(scaled ? "scaled" : "plain") + (withD ? " with d" : ""));
                        // Fresh copies of r0 for every combination, so both paths start from
                        // identical r and d.
                        std::vector<T> r1(r0), r2(r0), d1(r0), d2(r0);
                        HostVectorRef<T> r1v(n, r1.data()), r2v(n, r2.data()), d1v(n, d1.data()),
                            d2v(n, d2.data());
                        // In the scaled case the diagonal D is passed as Dinv, otherwise nullptr.
                        const Matrix<T>* Dinv = scaled ? D.get() : nullptr;
                        A->residual_(Dinv, bv, xv, r1v, s, withD ? &d1v : nullptr);
                        // The qualified call skips virtual dispatch and runs the base class's
                        // default, the chain of plain operations.
                        A->Matrix<T>::residual_(Dinv, bv, xv, r2v, s, withD ? &d2v : nullptr);
                        EXPECT_TRUE(same(r1, r2));
                        if (withD) {
                            EXPECT_TRUE(same(d1, d2));
                        }
                    }

                // A polynomial step on copies of r0, x1 / x2 and dn: the one pass (1) against the
                // plain operations (2). x counts; r and dn unless last (then they are scratch).
                const auto compareStep = [&](bool last, const std::vector<T>& x1Start, auto run) {
                    // Both dn copies start at 3 so that leftover contents would show. x1 starts
                    // from x1Start but x2 always from x: in the start case x1 is NaN, and any read
                    // of it would make the results differ.
                    std::vector<T> r1(r0), r2(r0), x1(x1Start), x2(x), dn1(static_cast<size_t>(n), T(3)),
                        dn2(dn1);
                    HostVectorRef<T> r1v(n, r1.data()), r2v(n, r2.data()), x1v(n, x1.data()),
                        x2v(n, x2.data()), dn1v(n, dn1.data()), dn2v(n, dn2.data());
                    // The one pass works on the copies numbered 1, the plain operations on those
                    // numbered 2.
                    run(true, r1v, dn1v, x1v);
                    run(false, r2v, dn2v, x2v);
                    EXPECT_TRUE(same(x1, x2));
                    if (!last) {
                        EXPECT_TRUE(same(r1, r2));
                        EXPECT_TRUE(same(dn1, dn2));
                    }
                };
                // Every combination of adding d and of being the last step, each through
                // compareStep.
                for (const bool addD : {false, true})
                    for (const bool last : {false, true}) {
                        SCOPED_TRACE(std::string(addD ? "adding d" : "") + (last ? " last" : ""));
                        compareStep(last, x, [&](bool onePass, auto& rv, auto& dnv, auto& xv1) {
                            if (onePass)
                                A->smoothStep_(*D, dv, c1, c2, addD, last, rv, dnv, xv1);
                            else
                                A->Matrix<T>::smoothStep_(*D, dv, c1, c2, addD, last, rv, dnv, xv1);
                        });
                    }

                // The first two steps from x = 0: x is only written (NaN beforehand).
                for (const bool last : {false, true}) {
                    SCOPED_TRACE(std::string("start") + (last ? " last" : ""));
                    // With x1 all NaN beforehand, a result that matches shows smoothStart_ writes
                    // x without reading it.
                    compareStep(last, std::vector<T>(static_cast<size_t>(n), nan<T>()),
                                [&](bool onePass, auto& rv, auto& dnv, auto& xv1) {
                                    if (onePass)
                                        A->smoothStart_(*D, bv, s, c1, c2, last, rv, dnv, xv1);
                                    else
                                        A->Matrix<T>::smoothStart_(*D, bv, s, c1, c2, last, rv, dnv, xv1);
                                });
                }
            }
}

// A diagonal that is not marked as one takes the plain way: the result is still right.
TYPED_TEST(SmoothingPasses, operands_the_pass_cannot_take_fall_back) {
    using T = TypeParam;
    std::mt19937 rng(3);
    const int n = 40;
    // Zero-based and unshuffled, so the only difference between the two calls below is the missing
    // mark.
    const auto A = hostMatrix(makeCsr(n, n, randomEntries<T>(n, n, 4, rng), 0, false, rng));
    const std::vector<T> w = randomVector<T>(rng, n);
    const auto marked = diagonal(w);
    // Same three arrays as marked, but markDiagonal_ is never called.
    auto unmarked = std::make_shared<HostCsrMatrixAlloc<T>>(n, n, n, IndexType::ZeroBased);
    std::copy(marked->val(), marked->val() + n, unmarked->val());
    std::copy(marked->rowPtr(), marked->rowPtr() + n + 1, unmarked->rowPtr());
    std::copy(marked->colInd(), marked->colInd() + n, unmarked->colInd());
    const std::vector<T> b = randomVector<T>(rng, n), x = randomVector<T>(rng, n);
    HostVectorRef<T> bv(n, const_cast<T*>(b.data())), xv(n, const_cast<T*>(x.data()));

    std::vector<T> expected(static_cast<size_t>(n)), scratch(static_cast<size_t>(n));
    HostVectorRef<T> ev(n, expected.data()), sv(n, scratch.data());
    // The reference goes through the marked diagonal with s = 1; scratch takes its d output.
    A->residual_(marked.get(), bv, xv, ev, T(1), &sv);

    std::vector<T> r(static_cast<size_t>(n)), d(static_cast<size_t>(n));
    HostVectorRef<T> rv(n, r.data()), dv(n, d.data());
    A->residual_(unmarked.get(), bv, xv, rv, T(1), &dv);
    // Only r is compared; the d written by each call is not checked.
    EXPECT_TRUE(same(r, expected));
}
