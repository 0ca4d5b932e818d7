// Preparation on the host platform: the checks on the caller's index arrays, the
// options it accepts, what it keeps between executions and what it sees of later
// changes to the caller's arrays.
#include "SolverTestSupport.h"

namespace solvertest {
namespace {

// 3 x 3, five entries: [2 0 1; 0 3 0; 1 0 4].
struct SmallCsr {
    int base;
    std::vector<int> rowPtr;
    std::vector<int> colInd;
    std::vector<double> val{2, 1, 3, 1, 4};
    std::vector<double> x = std::vector<double>(3, 0.0);
    std::vector<double> b = std::vector<double>(3, 1.0);

    explicit SmallCsr(int base_) : base(base_) {
        for (int p : {0, 2, 3, 5})
            rowPtr.push_back(p + base);
        for (int c : {0, 2, 1, 0, 2})
            colInd.push_back(c + base);
    }
    vexaSparseStatus attach(Session& s) {
        vexaSparseCsrOptions o{base};
        return vexaSparseSetDcsrData(s.handle, s.plan, &o, 3, 5, val.data(), rowPtr.data(), colInd.data(),
                                     x.data(), b.data());
    }
};

struct CsrFault {
    const char* name;
    void (*spoil)(SmallCsr&);
    const char* text;
};

// Faults that would send the products outside the caller's arrays.
const CsrFault csrFaults[] = {
    {"row_pointer_starts_past_the_base", [](SmallCsr& m) { m.rowPtr[0] += 1; },
     "error: csr row pointer must start at the index base"},
    {"row_pointer_ends_past_nnz", [](SmallCsr& m) { m.rowPtr[3] += 1; },
     "error: csr row pointer must end at nnz + index base"},
    {"row_pointer_decreases", [](SmallCsr& m) { m.rowPtr[1] = m.rowPtr[2] + 1; },
     "error: csr row pointers must not decrease"},
    {"column_below_the_base", [](SmallCsr& m) { m.colInd[4] = m.base - 1; },
     "error: csr column index out of range"},
    {"column_past_n", [](SmallCsr& m) { m.colInd[2] = 3 + m.base; }, "error: csr column index out of range"},
};

TEST(HostPreparation, csr_index_arrays_are_checked) {
    for (const int base : {0, 1})
        for (const CsrFault& f : csrFaults) {
            SCOPED_TRACE(std::string(f.name) + " base " + std::to_string(base));
            Session session;
            session.cg();
            SmallCsr m(base);
            f.spoil(m);
            ASSERT_EQ(m.attach(session), vexaSparseNoError);
            vexaSparseResult result{};
            EXPECT_EQ(session.execute(session.config(), result), vexaSparseDataFormatError);
            EXPECT_EQ(session.lastStatus(), f.text);
            EXPECT_EQ(result.extendedInfoId, 0u);
            EXPECT_EQ(m.x, std::vector<double>(3, 0.0));
            // Nothing was kept: the same arrays fail again, mended ones solve.
            EXPECT_EQ(session.execute(session.config(), result), vexaSparseDataFormatError);
            const SmallCsr good(base);
            m.rowPtr = good.rowPtr;
            m.colInd = good.colInd;
            ASSERT_EQ(m.attach(session), vexaSparseNoError);
            EXPECT_EQ(session.execute(session.config(), result), vexaSparseNoError) << session.lastStatus();
        }
}

TEST(HostPreparation, coo_and_csc_indices_out_of_range_fail_conversion) {
    std::vector<double> val{2, 1, 3}, x(2), b(2, 1.0);
    struct Case {
        const char* name;
        int indexing;
        std::vector<int> rows, cols; // COO: row and column indices
    };
    const Case coo[] = {{"row_past_n", 0, {0, 0, 2}, {0, 1, 1}},
                        {"negative_column", 0, {0, 0, 1}, {0, -1, 1}},
                        {"zero_in_one_based", 1, {1, 1, 2}, {1, 0, 2}},
                        {"past_n_in_one_based", 1, {1, 3, 2}, {1, 2, 2}}};
    for (const Case& c : coo) {
        SCOPED_TRACE(c.name);
        Session session;
        session.cg();
        vexaSparseCooOptions o{c.indexing};
        ASSERT_EQ(vexaSparseSetDcooData(session.handle, session.plan, &o, 2, 3, val.data(), c.rows.data(),
                                        c.cols.data(), x.data(), b.data()),
                  vexaSparseNoError);
        vexaSparseResult result{};
        EXPECT_EQ(session.execute(session.config(), result), vexaSparseDataFormatError);
        EXPECT_EQ(session.lastStatus(), "error: conversion from coo to csr failed");
    }
    // CSC: row indices, column pointers.
    const Case csc[] = {{"row_past_n", 0, {0, 0, 2}, {0, 1, 3}},
                        {"row_below_base", 1, {1, 0, 2}, {1, 2, 4}},
                        {"column_pointer_decreases", 0, {0, 0, 1}, {0, 2, 1}}};
    for (const Case& c : csc) {
        SCOPED_TRACE(c.name);
        Session session;
        session.cg();
        vexaSparseCscOptions o{c.indexing};
        std::vector<double> values(c.rows.size(), 1.0);
        ASSERT_EQ(vexaSparseSetDcscData(session.handle, session.plan, &o, 2, 3, values.data(), c.rows.data(),
                                        c.cols.data(), x.data(), b.data()),
                  vexaSparseNoError);
        vexaSparseResult result{};
        EXPECT_EQ(session.execute(session.config(), result), vexaSparseDataFormatError);
        EXPECT_EQ(session.lastStatus(), "error: conversion from csc to csr failed");
    }
}

// The platform converts into arrays of nnz entries: a column pointer that spans
// another number of entries must be refused, not converted past their end.
TEST(HostPreparation, csc_column_pointer_must_span_exactly_nnz_entries) {
    const struct {
        const char* name;
        std::vector<int> colPtr;
    } cases[] = {{"starts_past_the_base", {1, 2, 3}}, {"ends_past_nnz", {0, 2, 4}}};
    std::vector<int> rows{0, 0, 1, 1};
    std::vector<double> values{2, 1, 1, 2}, x(2), b(2, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.cg();
        ASSERT_EQ(vexaSparseSetDcscData(session.handle, session.plan, nullptr, 2, 3, values.data(),
                                        rows.data(), c.colPtr.data(), x.data(), b.data()),
                  vexaSparseNoError);
        vexaSparseResult result{};
        EXPECT_EQ(session.execute(session.config(), result), vexaSparseDataFormatError);
        EXPECT_EQ(session.lastStatus(), "error: conversion from csc to csr failed");
    }
}

TEST(HostPreparation, options_are_validated) {
    Session session;
    const struct {
        vexaSparseHostOptions options;
        vexaSparseStatus status;
        const char* text;
    } cases[] = {
        {{0, 2}, vexaSparseArgumentError, "argument error: platformOpts.debug != {0, 1}"},
        {{0, -1}, vexaSparseArgumentError, "argument error: platformOpts.debug != {0, 1}"},
        {{3, 0},
         vexaSparseArgumentError,
         "argument error: platformOpts.reordering != {vexaSparseNoReordering, vexaSparseAmdReordering, "
         "vexaSparseSymamdReordering}"},
        {{-1, 1},
         vexaSparseArgumentError,
         "argument error: platformOpts.reordering != {vexaSparseNoReordering, vexaSparseAmdReordering, "
         "vexaSparseSymamdReordering}"},
        {{2, 1}, vexaSparseNoError, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vexaSparseSetHostPlatform(session.handle, session.plan, &c.options), c.status);
        if (c.text) {
            EXPECT_EQ(session.lastStatus(), c.text);
        }
    }
    EXPECT_EQ(vexaSparseSetHostPlatform(session.handle, session.plan, nullptr), vexaSparseNoError);
}

// Without reordering the caller's CSR arrays are used in place, so a later
// execution sees new values; with reordering the platform works on a copy that
// only new data replace.
TEST(HostPreparation, later_changes_to_csr_values_are_seen_only_without_reordering) {
    for (const int reordering : {0, 1}) {
        SCOPED_TRACE("reordering " + std::to_string(reordering));
        Session session;
        session.host(reordering);
        session.cg();
        System<double> s(poisson2D<double>(6), rhs<double>(36));
        ASSERT_EQ(s.attach(session, Form::CsrZero), vexaSparseNoError);
        vexaSparseConfig config = session.config();
        config.relativeTolerance = 1e-12;
        vexaSparseResult result{};
        ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
        const Csr<double> before = s.A;
        for (double& v : s.val)
            v *= 2;
        for (double& v : s.A.val)
            v *= 2;
        ASSERT_EQ(session.execute(config, result), vexaSparseNoError);
        EXPECT_LE(trueResidual(reordering ? before : s.A, s.x, s.b), 1e-10);
    }
}

// With reordering the platform solves on its own copies of x and b: they take
// the caller's arrays at every execution (a new b, x as the start), and x goes
// back in the caller's ordering also when the method stops without converging.
// Unpreconditioned CG takes the same steps on the symmetrically permuted system,
// so the plain and the reordered plan give the same iterates up to rounding.
TEST(HostPreparation, reordered_solves_take_the_callers_x_and_b_at_every_execution) {
    using T = vexa::Complex<double>;
    Session plain, reordered;
    plain.host(vexaSparseNoReordering);
    reordered.host(vexaSparseAmdReordering);
    plain.cg();
    reordered.cg();
    System<T> p(poisson2D<T>(7), rhs<T>(49)), r(poisson2D<T>(7), rhs<T>(49));
    ASSERT_EQ(p.attach(plain, Form::CsrZero), vexaSparseNoError);
    ASSERT_EQ(r.attach(reordered, Form::CsrZero), vexaSparseNoError);
    vexaSparseConfig config = plain.config();
    config.maxIterations = 4;
    for (int execution = 0; execution < 2; ++execution) {
        SCOPED_TRACE("execution " + std::to_string(execution));
        vexaSparseResult pr{}, rr{};
        plain.execute(config, pr);
        reordered.execute(config, rr);
        ASSERT_EQ(pr.flag, vexaSparseMaxIterationsReached) << plain.lastStatus();
        ASSERT_EQ(rr.flag, vexaSparseMaxIterationsReached) << reordered.lastStatus();
        EXPECT_GT(norm(r.x), 0.1);
        EXPECT_LE(distance(r.x, p.x), tolerance<T>(1e3));
        // The next execution starts elsewhere, towards another b.
        for (System<T>* s : {&p, &r})
            for (size_t i = 0; i < s->b.size(); ++i) {
                s->b[i] = s->b[i] * scalar<T>(i % 2 ? -1.0 : 2.0, 0.5);
                s->x[i] = s->x[i] * scalar<T>(0.5, i % 3 ? 0.0 : 1.0);
            }
    }
}

// A matrix-free system takes no matrix-based preconditioner, but the caller's own.
TEST(HostPreparation, matrix_free_data_take_only_the_callers_preconditioner) {
    Session session;
    session.cg();
    session.jacobi();
    System<double> s(poisson2D<double>(5), rhs<double>(25));
    ASSERT_EQ(s.attach(session, Form::MatrixFree), vexaSparseNoError);
    vexaSparseResult result{};
    EXPECT_EQ(session.execute(session.config(), result), vexaSparseFeatureNotImplemented);
    EXPECT_EQ(session.lastStatus(), "feature not implemented: jacobi preconditioner");

    vexaSparseUserDefinedOptions o{};
    o.doubleFunction = [](char, const double* x, double* y, void*) {
        for (int i = 0; i < 25; ++i)
            y[i] = x[i] / 4;
    };
    ASSERT_EQ(vexaSparseSetUserDefinedPreconditioner(session.handle, session.plan, &o, nullptr),
              vexaSparseNoError);
    EXPECT_EQ(session.execute(session.config(), result), vexaSparseNoError) << session.lastStatus();
    EXPECT_LE(s.residual(), 1e-5);
    EXPECT_EQ(session.lastStatus(), summary("cg", "user defined", result));

    // Only the double function was given.
    System<float> f(poisson2D<float>(5), rhs<float>(25));
    ASSERT_EQ(f.attach(session, Form::MatrixFree), vexaSparseNoError);
    EXPECT_EQ(session.execute(session.config(), result), vexaSparsePreconditionerError);
    EXPECT_EQ(session.lastStatus(),
              "preconditioner error: invalid function pointer to single precision application function");
}

} // namespace
} // namespace solvertest
