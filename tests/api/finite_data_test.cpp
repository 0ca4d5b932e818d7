// What an execution refuses before it iterates: a matrix value that is infinite
// or NaN (status 4, once per data, named by row and column as the caller numbers
// them), and such an element of b, or of x when it is the initial guess (status
// 3, at every execution); and matrices without entries in every data form.
#include "api_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace apitest {
namespace {

// [2 0 1; 0 3 0; 1 0 4] in every matrix form, in the index base asked for; the
// entry at (2, 0) (zero-based) is the one spoilt.
template <typename T> struct SmallSystem {
    using P = Precision<T>;
    int base;
    // CSR (row by row) and COO (in the same order).
    std::vector<int> rowPtr, csrCol, cooRow;
    std::vector<T> csrVal;
    // CSC (column by column).
    std::vector<int> colPtr, cscRow;
    std::vector<T> cscVal;
    std::vector<T> x = std::vector<T>(3, scalar<T>(0.0));
    std::vector<T> b{scalar<T>(3.0), scalar<T>(3.0), scalar<T>(5.0)};

    explicit SmallSystem(int base_) : base(base_) {
        for (int p : {0, 2, 3, 5})
            rowPtr.push_back(p + base);
        for (int c : {0, 2, 1, 0, 2})
            csrCol.push_back(c + base);
        for (int r : {0, 0, 1, 2, 2})
            cooRow.push_back(r + base);
        for (double v : {2.0, 1.0, 3.0, 1.0, 4.0})
            csrVal.push_back(scalar<T>(v));
        for (int p : {0, 2, 3, 5})
            colPtr.push_back(p + base);
        for (int r : {0, 2, 1, 0, 2})
            cscRow.push_back(r + base);
        cscVal = csrVal; // the matrix is symmetric
    }
    // The value at (2, 0) in every form.
    void spoil(T v) {
        csrVal[3] = v;
        cscVal[1] = v;
    }
    vexaSparseStatus set(Form form, vexaSparseHandle h, vexaSparsePlan p) {
        switch (form) {
        case Form::Csr: {
            const vexaSparseCsrOptions o{base};
            return P::csr(h, p, &o, 3, 5, csrVal.data(), rowPtr.data(), csrCol.data(), x.data(), b.data());
        }
        case Form::Csc: {
            const vexaSparseCscOptions o{base};
            return P::csc(h, p, &o, 3, 5, cscVal.data(), cscRow.data(), colPtr.data(), x.data(), b.data());
        }
        case Form::Coo: {
            const vexaSparseCooOptions o{base};
            return P::coo(h, p, &o, 3, 5, csrVal.data(), cooRow.data(), csrCol.data(), x.data(), b.data());
        }
        case Form::MatrixFree:
            break;
        }
        return vexaSparseInternalError;
    }
};

template <typename T> T nonFinite(bool nan) {
    using R = typename Precision<T>::Real;
    const R v = nan ? std::numeric_limits<R>::quiet_NaN() : -std::numeric_limits<R>::infinity();
    if constexpr (isComplex<T>)
        return T{R(1), v}; // only the imaginary part is not finite
    else
        return v;
}

template <typename T> class FiniteData : public PlanTest {
protected:
    vexaSparseStatus execute(bool initialGuess = false) {
        vexaSparseConfig config;
        EXPECT_EQ(vexaSparseConfigInit(handle, &config), vexaSparseNoError);
        config.useInitialGuess = initialGuess ? 1 : 0;
        vexaSparseResult result{};
        return vexaSparseExecutePlan(handle, plan, &config, &result);
    }
};
TYPED_TEST_SUITE(FiniteData, ElementTypes);

TYPED_TEST(FiniteData, non_finite_matrix_value_is_refused_before_iterating) {
    using T = TypeParam;
    ASSERT_EQ(vexaSparseSetCgSolver(this->handle, this->plan, nullptr), vexaSparseNoError);
    for (const Form form : {Form::Csr, Form::Csc, Form::Coo})
        for (const int base : {0, 1})
            for (const bool nan : {true, false}) {
                SCOPED_TRACE(std::string(formName(form)) + " base " + std::to_string(base) +
                             (nan ? " nan" : " inf"));
                SmallSystem<T> s(base);
                s.spoil(nonFinite<T>(nan));
                ASSERT_EQ(s.set(form, this->handle, this->plan), vexaSparseNoError);
                const std::string text = "error: matrix value at row " + std::to_string(2 + base) +
                                         ", column " + std::to_string(base) +
                                         " is not finite (rows and columns counted from " +
                                         std::to_string(base) + ")";
                EXPECT_EQ(this->execute(), vexaSparseDataFormatError);
                EXPECT_EQ(this->last(), text);
                for (const T& xi : s.x)
                    EXPECT_EQ(value(xi), 0.0) << "x was written";
                // Nothing was prepared: the same data fail again, mended data solve.
                EXPECT_EQ(this->execute(), vexaSparseDataFormatError);
                s.spoil(scalar<T>(1.0));
                EXPECT_EQ(this->execute(), vexaSparseNoError) << this->last();
            }
}

// An index fault is reported before a non-finite value, wherever they are.
TYPED_TEST(FiniteData, index_fault_comes_before_a_non_finite_value) {
    using T = TypeParam;
    ASSERT_EQ(vexaSparseSetCgSolver(this->handle, this->plan, nullptr), vexaSparseNoError);
    SmallSystem<T> s(0);
    s.csrVal[0] = nonFinite<T>(true);
    s.csrCol[4] = 3;
    ASSERT_EQ(s.set(Form::Csr, this->handle, this->plan), vexaSparseNoError);
    EXPECT_EQ(this->execute(), vexaSparseDataFormatError);
    EXPECT_EQ(this->last(), "error: csr column index out of range");
}

TYPED_TEST(FiniteData, non_finite_b_or_initial_guess_is_refused_at_every_execution) {
    using T = TypeParam;
    ASSERT_EQ(vexaSparseSetCgSolver(this->handle, this->plan, nullptr), vexaSparseNoError);
    for (const Form form : {Form::Csr, Form::Csc, Form::Coo})
        for (const int base : {0, 1}) {
            SCOPED_TRACE(std::string(formName(form)) + " base " + std::to_string(base));
            SmallSystem<T> s(base);
            ASSERT_EQ(s.set(form, this->handle, this->plan), vexaSparseNoError);
            ASSERT_EQ(this->execute(), vexaSparseNoError) << this->last();
            // The arrays are the caller's: a b changed in place after the data were
            // prepared is seen at the next execution.
            const T good = s.b[1];
            s.b[1] = nonFinite<T>(true);
            const auto xBefore = s.x;
            EXPECT_EQ(this->execute(), vexaSparseArgumentError);
            // The refused execution leaves x as it was.
            EXPECT_EQ(std::memcmp(xBefore.data(), s.x.data(), xBefore.size() * sizeof(T)), 0);
            EXPECT_EQ(this->last(), "argument error: b is not finite at index " + std::to_string(1 + base) +
                                        " (indices counted from " + std::to_string(base) + ")");
            s.b[1] = good;
            // x is read only as the initial guess.
            s.x[2] = nonFinite<T>(false);
            EXPECT_EQ(this->execute(true), vexaSparseArgumentError);
            EXPECT_EQ(this->last(), "argument error: x, the initial guess, is not finite at index " +
                                        std::to_string(2 + base) + " (indices counted from " +
                                        std::to_string(base) + ")");
            EXPECT_EQ(this->execute(false), vexaSparseNoError) << this->last();
            EXPECT_TRUE(std::isfinite(std::abs(value(s.x[2]))));
        }
}

TYPED_TEST(FiniteData, matrix_free_b_is_checked_counting_from_zero) {
    using T = TypeParam;
    ASSERT_EQ(vexaSparseSetCgSolver(this->handle, this->plan, nullptr), vexaSparseNoError);
    DiagonalSystem<T> s;
    s.b[0] = nonFinite<T>(false);
    ASSERT_EQ(s.set(Form::MatrixFree, this->handle, this->plan), vexaSparseNoError);
    EXPECT_EQ(this->execute(), vexaSparseArgumentError);
    EXPECT_EQ(this->last(), "argument error: b is not finite at index 0 (indices counted from 0)");
}

// n = 0, and a 3 x 3 matrix without entries with b = 0: every form ends as CSR does.
TYPED_TEST(FiniteData, csc_and_coo_without_entries_end_like_csr) {
    using T = TypeParam;
    using P = Precision<T>;
    ASSERT_EQ(vexaSparseSetCgSolver(this->handle, this->plan, nullptr), vexaSparseNoError);
    for (const int n : {0, 3})
        for (const int base : {0, 1}) {
            SCOPED_TRACE("n " + std::to_string(n) + " base " + std::to_string(base));
            std::vector<int> pointers(static_cast<std::size_t>(n) + 1, base);
            int index = base;
            T a = scalar<T>(1.0);
            std::vector<T> x(3, scalar<T>(5.0)), b(3, scalar<T>(0.0));
            const vexaSparseCsrOptions csr{base};
            const vexaSparseCscOptions csc{base};
            const vexaSparseCooOptions coo{base};
            const std::pair<const char*, std::function<vexaSparseStatus()>> forms[] = {
                {"csr",
                 [&] {
                     return P::csr(this->handle, this->plan, &csr, n, 0, &a, pointers.data(), &index,
                                   x.data(), b.data());
                 }},
                {"csc",
                 [&] {
                     return P::csc(this->handle, this->plan, &csc, n, 0, &a, &index, pointers.data(),
                                   x.data(), b.data());
                 }},
                {"coo",
                 [&] {
                     return P::coo(this->handle, this->plan, &coo, n, 0, &a, &index, &index, x.data(),
                                   b.data());
                 }},
            };
            for (const auto& [name, set] : forms) {
                SCOPED_TRACE(name);
                ASSERT_EQ(set(), vexaSparseNoError);
                EXPECT_EQ(this->execute(), vexaSparseNoError) << this->last();
            }
        }
}

} // namespace
} // namespace apitest
