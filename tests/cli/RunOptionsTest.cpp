// sparsolve as a script sees it: the exit status of every way a run can end, the
// options beyond the original keys reaching the plan and the configuration, the
// residual history, and compressed or sparse input files.
#include "RunSparsolve.h"
#include "driver/GzipFile.h"
#include "driver/TempDir.h"
#include "gpu/GpuAvailable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Matrices = VEXASPARSE_TEST_MATRICES;
using cli_test::ProgramRun;
using cli_test::slurp;

ProgramRun sparsolve(const std::vector<std::string>& args, const TempDir& dir) {
    return cli_test::runSparsolve(args, dir);
}

std::string matrix(const std::string& name) {
    return "A=" + Matrices + "/" + name;
}

// The value printed after a label of the report, or "" when the label is missing.
std::string reported(const ProgramRun& run, const std::string& label) {
    const std::size_t at = run.out.find("\n" + label);
    if (at == std::string::npos) return "";
    const std::size_t start = run.out.find_first_not_of(' ', at + 1 + label.size());
    return run.out.substr(start, run.out.find('\n', start) - start);
}

struct EndCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* flag;
};

class RunEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, exit_status_follows_the_result_flag) {
    const EndCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.push_back("x=" + dir.path("x.mtx"));
    const ProgramRun run = sparsolve(args, dir);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(reported(run, "result flag:"), c.flag) << run.out;
    // Whatever the outcome, the iterate reached is written.
    EXPECT_FALSE(slurp(dir.path("x.mtx")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Flags, RunEnd,
    ::testing::Values(EndCase{"relative_convergence_exits_0",
                              {matrix("cudss_simple.mtx"), "solver=gmres"},
                              0,
                              "the solver converged to the relative tolerance"},
                      // The first residual is already below a huge absolute tolerance.
                      EndCase{"absolute_convergence_exits_0",
                              {matrix("cudss_simple.mtx"), "solver=gmres", "absoluteTolerance=1e300"},
                              0,
                              "the solver converged to the absolute tolerance"},
                      EndCase{"iteration_limit_exits_2",
                              {matrix("1138_bus.mtx"), "solver=cg", "maxIterations=2"},
                              2,
                              "the maximum number of iterations was reached"},
                      // The relative residual of the start vector is 1, at the divergence limit.
                      EndCase{"divergence_exits_2",
                              {matrix("cudss_simple.mtx"), "solver=gmres", "divergenceTolerance=1"},
                              2,
                              "the solver diverged by the divergence tolerance"},
                      EndCase{"breakdown_exits_2",
                              {matrix("sherman1.mtx"), "b=" + Matrices + "/sherman1_b.mtx", "solver=cg"},
                              2,
                              "the solver has broken down"},
                      // Past machine precision CG's steps no longer change x.
                      EndCase{"stagnation_exits_2",
                              {matrix("gr_30_30.mtx"), "solver=cg", "tolerance=1e-300", "maxIterations=400"},
                              2,
                              "the solver has stagnated"},
                      // Without the check the same run goes on to the iteration limit: its
                      // recurrence falls below the absolute tolerance, but b - A x never does.
                      EndCase{"stagnation_check_off_runs_on",
                              {matrix("gr_30_30.mtx"), "solver=cg", "tolerance=1e-300", "maxIterations=400",
                               "StagnationCheck=0"},
                              2,
                              "the maximum number of iterations was reached"},
                      EndCase{
                          "no_solver_exits_2", {matrix("cudss_simple.mtx")}, 2, "no solver was selected"}),
    [](const ::testing::TestParamInfo<EndCase>& test) { return std::string(test.param.name); });

// The component options reach the plan whether they come before or after the
// component's own key; the result names the components with them.
TEST(ComponentOptions, reach_the_plan_in_either_order) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* label;
        const char* name;
    } cases[] = {
        {{"restart=7", "solver=gmres"}, "solver:", "gmres(7)"},
        {{"solver=GMRES", "RESTART=7"}, "solver:", "gmres(7)"},
        {{"solver=gmres", "restart=1"}, "solver:", "gmres(1)"},
        {{"solver=bicgstabl", "l=4"}, "solver:", "bicgstabl(4)"},
        {{"L=3", "solver=bicgstabl"}, "solver:", "bicgstabl(3)"},
        {{"solver=cg", "preconditioner=blockjacobi", "blockSize=4"}, "preconditioner:", "block jacobi (n=4)"},
        {{"blocksize=2", "preconditioner=blockjacobi", "solver=cg"}, "preconditioner:", "block jacobi (n=2)"},
        {{"solver=cg", "preconditioner=fainv", "pattern=1"},
         "preconditioner:",
         "factorized approximate inverse (AA pattern)"},
        // An option of another component is kept but not used.
        {{"solver=cg", "restart=7", "preconditioner=jacobi", "blocksize=3"}, "solver:", "cg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(matrix("Laplace3D10.mtx"));
        const ProgramRun run = sparsolve(args, dir);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(reported(run, c.label), c.name) << c.args[0];
    }
}

struct History {
    std::string header;
    std::vector<int> iterations;
    std::vector<double> residuals;
};

History readHistory(const std::string& path) {
    std::ifstream in(path);
    History h;
    std::getline(in, h.header);
    for (std::string line; std::getline(in, line);) {
        const std::size_t comma = line.find(',');
        h.iterations.push_back(std::stoi(line.substr(0, comma)));
        h.residuals.push_back(std::stod(line.substr(comma + 1)));
    }
    return h;
}

// Printed with six significant digits.
void expectPrinted(const std::string& text, double value) {
    EXPECT_NEAR(std::stod(text), value, 5e-6 * std::abs(value)) << text;
}

TEST(History, holds_every_iteration_of_the_result) {
    TempDir dir;
    const ProgramRun run = sparsolve(
        {matrix("gr_30_30.mtx"), "solver=cg", "tolerance=1e-10", "history=" + dir.path("h.csv")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const History h = readHistory(dir.path("h.csv"));
    EXPECT_EQ(h.header, "iteration,relative residual");
    const int iterations = std::stoi(reported(run, "iterations:"));
    ASSERT_GT(iterations, 5);
    ASSERT_EQ(h.iterations.size(), static_cast<std::size_t>(iterations + 1));
    for (int k = 0; k <= iterations; ++k)
        EXPECT_EQ(h.iterations[k], k);
    EXPECT_EQ(h.residuals.front(), 1.0);
    expectPrinted(reported(run, "relative residual:"), h.residuals.back());
    EXPECT_LE(h.residuals.back(), 1e-10);
    for (int k = 1; k < iterations; ++k)
        EXPECT_GT(h.residuals[k], 1e-10) << k;
}

// With the best answer the result is the iterate of smallest residual, while the
// history still holds every iteration performed and the report counts them.
TEST(History, best_answer_is_the_smallest_residual_of_the_history) {
    TempDir dir;
    const std::vector<std::string> args = {matrix("sherman5.mtx"), "solver=bicg", "maxIterations=40"};
    std::vector<std::string> last = args, best = args;
    last.push_back("history=" + dir.path("last.csv"));
    best.insert(best.end(), {"bestAnswer=1", "history=" + dir.path("best.csv")});
    const ProgramRun lastRun = sparsolve(last, dir), bestRun = sparsolve(best, dir);
    EXPECT_EQ(lastRun.status, 2);
    EXPECT_EQ(bestRun.status, 2);
    const History lastHistory = readHistory(dir.path("last.csv")),
                  bestHistory = readHistory(dir.path("best.csv"));
    ASSERT_EQ(lastHistory.residuals.size(), 41u);
    EXPECT_EQ(bestHistory.residuals, lastHistory.residuals);
    EXPECT_EQ(reported(lastRun, "iterations:"), "40");
    expectPrinted(reported(lastRun, "relative residual:"), lastHistory.residuals.back());
    const auto smallest = std::min_element(bestHistory.residuals.begin(), bestHistory.residuals.end());
    // The iterations performed, and apart the index of the iterate returned.
    EXPECT_EQ(reported(bestRun, "iterations:"), "40");
    EXPECT_EQ(reported(bestRun, "best iterate:"), std::to_string(smallest - bestHistory.residuals.begin()));
    expectPrinted(reported(bestRun, "relative residual:"), *smallest);
    EXPECT_LT(*smallest, lastHistory.residuals.back());
}

TEST(History, without_solver_holds_no_iteration) {
    TempDir dir;
    const ProgramRun run = sparsolve({matrix("cudss_simple.mtx"), "history=" + dir.path("h.csv")}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(slurp(dir.path("h.csv")), "iteration,relative residual\n");
}

// The numbers after the size line of a Matrix Market file, read plainly.
std::vector<double> numbersAfterSize(const std::string& path, std::vector<int>& size) {
    std::istringstream in(slurp(path));
    std::string line;
    while (std::getline(in, line) && line.starts_with("%"))
        ;
    std::istringstream sizes(line);
    size.clear();
    for (int v = 0; sizes >> v;)
        size.push_back(v);
    std::vector<double> numbers;
    for (double v = 0; in >> v;)
        numbers.push_back(v);
    return numbers;
}

std::vector<double> readArray(const std::string& path) {
    std::vector<int> size;
    return numbersAfterSize(path, size);
}

// ||b - A x|| / ||b|| for a real symmetric coordinate file, expanded here.
double relativeResidual(const std::string& symmetricMatrix, const std::vector<double>& x,
                        const std::vector<double>& b) {
    std::vector<int> size;
    const std::vector<double> entries = numbersAfterSize(symmetricMatrix, size);
    std::vector<double> r = b;
    for (std::size_t k = 0; k + 2 < entries.size(); k += 3) {
        const auto i = static_cast<std::size_t>(entries[k] - 1),
                   j = static_cast<std::size_t>(entries[k + 1] - 1);
        r[i] -= entries[k + 2] * x[j];
        if (i != j) r[j] -= entries[k + 2] * x[i];
    }
    double rr = 0, bb = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        rr += r[i] * r[i];
        bb += b[i] * b[i];
    }
    return std::sqrt(rr / bb);
}

// A fill-reducing reordering changes the matrix the preconditioner is built from, not
// the system: the solution still solves the system of the file.
TEST(PlatformOptions, reordered_runs_solve_the_original_system) {
    TempDir dir;
    const std::string a = Matrices + "/sherman1.mtx", b = Matrices + "/sherman1_b.mtx";
    for (const char* reordering : {"none", "amd", "SYMAMD"}) {
        const ProgramRun run =
            sparsolve({"A=" + a, "b=" + b, "solver=gmres", "preconditioner=ilu0", "tolerance=1e-12",
                       std::string("reordering=") + reordering, "x=" + dir.path("x.mtx")},
                      dir);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::string lower = reordering;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        EXPECT_EQ(reported(run, "reordering:"), lower);
        const std::vector<double> x = readArray(dir.path("x.mtx"));
        ASSERT_EQ(x.size(), 1000u);
        // The solver's tolerance, with room for the difference between its recurrence
        // and the recomputed residual.
        EXPECT_LE(relativeResidual(a, x, readArray(b)), 1e-12 * 100) << reordering;
    }
}

TEST(PlatformOptions, threads_set_the_host_thread_count) {
    TempDir dir;
    for (const char* count : {"1", "3"}) {
        const ProgramRun run =
            sparsolve({matrix("cudss_simple.mtx"), "solver=cg", std::string("Threads=") + count}, dir);
        EXPECT_EQ(reported(run, "host threads:"), count) << run.out;
    }
}

TEST(PlatformOptions, cuda_device_and_hybrid_format) {
    if (!gpuAvailable()) GTEST_SKIP() << "no GPU";
    TempDir dir;
    const ProgramRun run = sparsolve(
        {"platform=cuda", "deviceId=0", "hybridFormat=1", matrix("Laplace3D10.mtx"), "solver=cg"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(reported(run, "device id:"), "0");
    EXPECT_EQ(reported(run, "hybrid format:"), "enabled");
    const ProgramRun missing = sparsolve({"platform=cuda", "deviceId=999", matrix("Laplace3D10.mtx")}, dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(missing.err.empty());
}

// The explicit transpose changes how BiCG multiplies with A^T, not what it computes.
TEST(SolverOptions, explicit_transpose_gives_the_same_bicg_run) {
    TempDir dir;
    std::string flags[2], iterations[2];
    for (int t = 0; t < 2; ++t) {
        const ProgramRun run = sparsolve({matrix("orsirr_1.mtx"), "solver=bicg", "maxIterations=40",
                                          "explicitTranspose=" + std::to_string(t)},
                                         dir);
        EXPECT_EQ(reported(run, "explicit transpose:"), t ? "enabled" : "disabled");
        flags[t] = reported(run, "result flag:");
        iterations[t] = reported(run, "iterations:");
    }
    EXPECT_EQ(flags[0], flags[1]);
    EXPECT_EQ(iterations[0], iterations[1]);
}

// The multigrid's classical coarsening and hybrid Gauss-Seidel smoother, named in any
// case before or after the preconditioner: the plan is built with them, the settings
// shown are those of the classical coarsening, and the written x solves the 2D Laplacian.
// Only the threshold changes the hierarchy between the cases, so their reports differ.
TEST(AmgOptions, classical_coarsening_reaches_the_plan_and_solves) {
    TempDir dir;
    const std::string a = Matrices + "/lap2D_5pt_n100.mtx";
    struct Case {
        std::vector<std::string> args;
        const char* name;
        const char* smoother;
        const char* threshold;
    } cases[] = {
        {{"preconditioner=amg", "coarsening=Classical"},
         "amg (classical coarsening, V-cycle, chebyshev degree 2, 1 sweep)",
         "chebyshev",
         "0.25"},
        {{"SMOOTHER=hybridGaussSeidel", "coarsening=CLASSICAL", "classicalThreshold=0.5",
          "preconditioner=amg"},
         "amg (classical coarsening, V-cycle, hybrid gauss-seidel, 1 sweep)",
         "hybridgaussseidel",
         "0.5"},
    };
    std::vector<std::string> hierarchies;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"A=" + a, "solver=cg", "tolerance=1e-10", "x=" + dir.path("x.mtx")});
        const ProgramRun run = sparsolve(args, dir);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(reported(run, "preconditioner:"), c.name);
        EXPECT_EQ(reported(run, "amg smoother:"), c.smoother);
        EXPECT_EQ(reported(run, "amg coarsening:"), "classical");
        EXPECT_EQ(reported(run, "amg threshold:"), c.threshold);
        // Aggregation's own setting is left out, as it is not used.
        EXPECT_EQ(run.out.find("amg aggregation:"), std::string::npos) << run.out;
        // The levels and complexities, without the set-up time.
        const std::size_t report = run.out.find("\npreconditioner report:\n"), setUp = run.out.find("set-up");
        ASSERT_NE(report, std::string::npos) << run.out;
        hierarchies.push_back(run.out.substr(report, setUp - report));
        const std::vector<double> x = readArray(dir.path("x.mtx"));
        ASSERT_EQ(x.size(), 10000u);
        EXPECT_LE(relativeResidual(a, x, std::vector<double>(x.size(), 1.0)), 1e-10 * 100) << c.name;
    }
    EXPECT_NE(hierarchies[0], hierarchies[1]);
}

// A gzip matrix and a sparse coordinate right-hand side give the same solution, to
// the bit, as the plain files they hold; the report tells what was read.
TEST(InputFiles, gzip_matrix_and_coordinate_vector_read_as_the_plain_files) {
    TempDir dir;
    const std::string a = slurp(Matrices + "/cudss_simple.mtx");
    writeGzip(dir, "A.mtx.gz", a);
    // The array b = (7, 12, 25, 4, 13) as a coordinate file, with one element split in two.
    dir.write("b.mtx", "%%MatrixMarket matrix coordinate real general\n5 1 6\n5 1 13\n1 1 7\n2 1 12\n3 1 20\n"
                       "4 1 4\n3 1 5\n");
    writeGzip(dir, "b.mtx.gz", slurp(dir.path("b.mtx")));
    const ProgramRun plain = sparsolve({matrix("cudss_simple.mtx"), "b=" + Matrices + "/cudss_simple_b.mtx",
                                        "solver=gmres", "x=" + dir.path("plain.mtx")},
                                       dir);
    const ProgramRun packed = sparsolve({"A=" + dir.path("A.mtx.gz"), "b=" + dir.path("b.mtx.gz"),
                                         "solver=gmres", "x=" + dir.path("packed.mtx")},
                                        dir);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(reported(packed, "matrix order:"), "5");
    EXPECT_EQ(reported(packed, "matrix entries:"), "8");
    EXPECT_FALSE(slurp(dir.path("plain.mtx")).empty());
    EXPECT_EQ(slurp(dir.path("packed.mtx")), slurp(dir.path("plain.mtx")));
}

// An output that cannot be written is found before the input is read: a matrix that
// does not exist is never reached.
TEST(InputFiles, unwritable_outputs_are_found_before_reading) {
    TempDir dir;
    const ProgramRun run =
        sparsolve({"A=" + Matrices + "/cudss_simple.mtx", "x=" + dir.path("none/x.mtx")}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: could not write the solution to (" + dir.path("none/x.mtx") + ")\n");
    EXPECT_EQ(run.out.find("matrix order:"), std::string::npos) << run.out;
    // The check leaves no file behind, and an existing file untouched, when the run
    // then fails on its input.
    const std::string truncated =
        dir.write("t.mtx", "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 1 1\n");
    const std::string existing = dir.write("x.mtx", "keep");
    for (const std::string& path : {existing, dir.path("new.mtx")}) {
        const ProgramRun failed = sparsolve({"A=" + truncated, "x=" + path}, dir);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, "error: file (" + truncated + ") ends before all entries were read\n");
    }
    EXPECT_EQ(slurp(existing), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.path("new.mtx")));
}

} // namespace
