// sparsolve on real matrix files: the exit status, the shape of the whole output,
// and the solution file, which must solve the system the files describe. The
// files are read back here with a reader of the test's own, symmetric and
// Hermitian files expanded by hand.
#include "RunSparsolve.h"
#include "driver/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Complex = std::complex<double>;
const std::string Matrices = VEXASPARSE_TEST_MATRICES;

struct Finished {
    std::string out;
    int status = -1;
};

using cli_test::slurp;

// The program with stdin closed off; standard output captured, standard error
// must stay empty.
Finished sparsolve(const std::vector<std::string>& args, const TempDir& dir) {
    // Any text on standard error fails the current test, but the output and status still come
    // back, so the caller's own checks run as well.
    const cli_test::ProgramRun run = cli_test::runSparsolve(args, dir);
    EXPECT_EQ(run.err, "");
    return {run.out, run.status};
}

// A coordinate file as the full matrix it stands for (one-based indices).
struct Coo {
    // The order comes from the size line's row count; the column count is read but not kept, so
    // the matrix is taken as square.
    int n = 0;
    std::vector<int> rows, cols;
    std::vector<Complex> values;
    bool complex = false;
};

Coo readMatrix(const std::string& path) {
    std::ifstream in(path);
    std::string banner, object, format, field, symmetry, line;
    std::getline(in, banner);
    // The first word read into object is the banner tag and is overwritten by the second word, so
    // format, field and symmetry then follow in order.
    std::istringstream(banner) >> object >> object >> format >> field >> symmetry;
    // Field and symmetry are lowercased so that the comparisons below match banners written in any
    // case.
    for (std::string* w : {&field, &symmetry})
        for (char& c : *w)
            c = static_cast<char>(std::tolower(c));
    // Skips comment and blank lines; when the loop ends, line holds the size line.
    while (std::getline(in, line) && (line.empty() || line[0] == '%'))
        ;
    Coo m;
    m.complex = field == "complex";
    int columns = 0, entries = 0;
    std::istringstream(line) >> m.n >> columns >> entries;
    for (int k = 0; k < entries; ++k) {
        int i = 0, j = 0;
        // re starts at 1, so a pattern entry, which carries no value, stands for 1; im stays 0
        // unless the field is complex.
        double re = 1, im = 0;
        in >> i >> j;
        if (field != "pattern") in >> re;
        if (m.complex) in >> im;
        const Complex v(re, im);
        m.rows.push_back(i);
        m.cols.push_back(j);
        m.values.push_back(v);
        // Symmetric storage keeps one triangle, so each off-diagonal entry gets its mirror. For
        // example, a skew-symmetric (3,1) of 2 adds (1,3) of -2, and a Hermitian 1+2i adds 1-2i.
        // Diagonal entries are stored once.
        if (i != j && symmetry != "general") {
            m.rows.push_back(j);
            m.cols.push_back(i);
            m.values.push_back(symmetry == "hermitian"        ? std::conj(v)
                               : symmetry == "skew-symmetric" ? -v
                                                              : v);
        }
    }
    // A file with fewer entries than its size line promises leaves the stream failed, and the test
    // fails.
    EXPECT_TRUE(in) << path;
    return m;
}

std::vector<Complex> readArray(const std::string& path, bool complex) {
    std::ifstream in(path);
    std::string line;
    // Skips the leading comment lines; the first other line is taken as the size line.
    while (std::getline(in, line) && line[0] == '%')
        ;
    int rows = 0, columns = 0;
    std::istringstream(line) >> rows >> columns;
    // Only column vectors are expected; rows elements are then read, each a real number or a real
    // and imaginary pair.
    EXPECT_EQ(columns, 1) << path;
    std::vector<Complex> v;
    for (int k = 0; k < rows; ++k) {
        double re = 0, im = 0;
        in >> re;
        if (complex) in >> im;
        v.emplace_back(re, im);
    }
    EXPECT_TRUE(in) << path;
    return v;
}

// std::norm gives the squared magnitude, so the result is the Euclidean norm for real and complex
// vectors alike.
double norm(const std::vector<Complex>& v) {
    double s = 0;
    for (const Complex& e : v)
        s += std::norm(e);
    return std::sqrt(s);
}

// ||b - A x||, and the rounding it may carry after k iterations in double.
double residualNorm(const Coo& a, const std::vector<Complex>& x, const std::vector<Complex>& b) {
    std::vector<Complex> r = b;
    // Indices are one-based. Because readMatrix has expanded symmetric storage, every stored
    // off-diagonal pair contributes once in each direction.
    for (size_t k = 0; k < a.values.size(); ++k)
        r[a.rows[k] - 1] -= a.values[k] * x[a.cols[k] - 1];
    return norm(r);
}
double drift(const Coo& a, const std::vector<Complex>& x, int iterations) {
    std::vector<double> rowSums(static_cast<size_t>(a.n));
    for (size_t k = 0; k < a.values.size(); ++k)
        rowSums[a.rows[k] - 1] += std::abs(a.values[k]);
    // The largest absolute row sum, which is the infinity norm of A.
    const double normA = *std::max_element(rowSums.begin(), rowSums.end());
    // The allowance grows with the iteration count. For example, 9 iterations on a real matrix
    // give 40 eps ||A|| ||x||; complex arithmetic adds a further factor of sqrt 2.
    return 4.0 * (iterations + 1) * std::numeric_limits<double>::epsilon() *
           (a.complex ? std::sqrt(2.0) : 1.0) * normA * norm(x);
}

// A trailing newline adds no empty last element, so 34 lines of text that end in a newline give 34
// entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The result text, label by label, after the notice and the configuration text.
struct Report {
    std::string dataFormat, platform, preconditioner, solver, flag;
    int iterations = -1;
    // times holds the overhead, preconditioner, solver and total times, in the order they are
    // printed.
    double relative = NAN, absolute = NAN, times[4] = {NAN, NAN, NAN, NAN};
};

// Group 1 is the whole number. An exponent must carry its sign, as in 1e-10, and nan or inf are
// accepted in place of digits.
const char* const Number = R"(([-+]?[0-9.]+(e[-+][0-9]+)?|nan|inf))";

// Checks the whole output: a notice of three lines between blank lines, the
// configuration text and a blank line, the twelve labelled result lines and a
// blank line, and nothing else.
::testing::AssertionResult parse(const std::string& out, const std::string& tolerance, Report& r) {
    const std::vector<std::string> l = lines(out);
    // The expected layout by index: 0 and 4 are blank around the notice at 1 to 3; 5 to 11 are the
    // configuration with its blank; 12 to 20 are the settings and reading lines; 21 to 32 are the
    // results; 33 is blank. That makes 34 lines in all.
    if (l.size() != 5 + 7 + 5 + 4 + 13)
        return ::testing::AssertionFailure() << l.size() << " lines:\n" << out;
    if (!l[0].empty() || l[1].empty() || l[2].empty() || l[3].empty() || !l[4].empty())
        return ::testing::AssertionFailure() << "no notice:\n" << out;
    // The tolerance is compared as text, so the caller must pass exactly the string it gave on the
    // command line.
    const std::vector<std::string> config{"relative tolerance:   " + tolerance,
                                          "absolute tolerance:   1e-50",
                                          "divergence tolerance: 100000",
                                          "max iterations:       10000",
                                          "max runtime:          disabled",
                                          "residual vector:      disabled",
                                          ""};
    for (size_t i = 0; i < config.size(); ++i)
        if (l[5 + i] != config[i]) return ::testing::AssertionFailure() << "configuration line " << l[5 + i];
    // The settings the configuration text does not show, then what was read.
    const std::regex settings[] = {std::regex("stagnation check:     enabled"),
                                   std::regex("best answer:          disabled"),
                                   std::regex("reordering:           none"),
                                   std::regex("host threads:         [0-9]+"),
                                   std::regex(""),
                                   std::regex("matrix order:         [0-9]+"),
                                   std::regex("matrix entries:       [0-9]+"),
                                   std::regex("reading time:         [-+0-9.e]+ s"),
                                   std::regex("")};
    // Two of the settings patterns are empty, matching the blank output lines after the thread
    // count and after the reading time.
    for (size_t i = 0; i < std::size(settings); ++i)
        if (!std::regex_match(l[12 + i], settings[i]))
            return ::testing::AssertionFailure() << "line " << l[12 + i];
    const std::string num = Number;
    const std::regex patterns[] = {
        std::regex("data format:       (.*)"),          std::regex("platform:          (.*)"),
        std::regex("preconditioner:    (.*)"),          std::regex("solver:            (.*)"),
        std::regex("result flag:       (.*)"),          std::regex("iterations:        ([0-9]+)"),
        std::regex("relative residual: " + num),        std::regex("absolute residual: " + num),
        std::regex("overhead time:     " + num + " s"), std::regex("precond. time:     " + num + " s"),
        std::regex("solver time:       " + num + " s"), std::regex("total time:        " + num + " s")};
    std::string values[12];
    for (int i = 0; i < 12; ++i) {
        std::smatch m;
        if (!std::regex_match(l[21 + i], m, patterns[i]))
            return ::testing::AssertionFailure() << "line " << l[21 + i];
        // m[1] is the value after the label; for the numeric patterns it is the outer group of
        // Number.
        values[i] = m[1];
    }
    if (!l[33].empty()) return ::testing::AssertionFailure() << "no blank line at the end";
    r.dataFormat = values[0];
    r.platform = values[1];
    r.preconditioner = values[2];
    r.solver = values[3];
    r.flag = values[4];
    // stod also accepts nan and inf, which Number allows.
    r.iterations = std::stoi(values[5]);
    r.relative = std::stod(values[6]);
    r.absolute = std::stod(values[7]);
    for (int i = 0; i < 4; ++i)
        r.times[i] = std::stod(values[8 + i]);
    return ::testing::AssertionSuccess();
}

struct SolveCase {
    const char* name;
    const char* matrix;
    const char* rhs; // a file of the collection, or "ones"
    const char* preconditioner;
    const char* flag;
};

const char* const Converged = "the solver converged to the relative tolerance";

// Each case needs its matrix, and its right-hand side where one is named, in the directory given
// by Matrices.
const SolveCase solveCases[] = {
    {"integer_symmetric", "gr_30_30.mtx", "ones", "jacobi", Converged},
    {"ill_conditioned_symmetric", "nos6.mtx", "ones", "jacobi", Converged},
    {"positive_definite_stored_general", "Laplace3D10.mtx", "ones", "none", Converged},
    // Negative definite: p^T A p < 0 at once.
    {"negative_definite_breaks_down", "sherman1.mtx", "sherman1_b.mtx", "jacobi",
     "the solver has broken down"},
    {"complex_hermitian", "mhd1280b.mtx", "ones", "jacobi", Converged},
};

class SolveFile : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveFile, output_and_solution_file) {
    const SolveCase& c = GetParam();
    TempDir dir;
    // "ones" goes to the program unchanged; a named file is given by its full path, the same path
    // that is read back below for b.
    const std::string rhsArg = std::string(c.rhs) == "ones" ? "ones" : Matrices + "/" + c.rhs;
    const Finished run = sparsolve(
        {"platform=host", "solver=cg", std::string("preconditioner=") + c.preconditioner,
         "A=" + Matrices + "/" + c.matrix, "b=" + rhsArg, "tolerance=1e-10", "x=" + dir.path("x.mtx")},
        dir);
    // Status 0 is expected only for convergence; every other flag in this table expects 2.
    EXPECT_EQ(run.status, std::string(c.flag) == Converged ? 0 : 2);
    Report r;
    ASSERT_TRUE(parse(run.out, "1e-10", r));
    EXPECT_EQ(r.dataFormat, "coo");
    EXPECT_EQ(r.platform, "host");
    // The program reports none as "no preconditioner" and every other choice under its own name.
    EXPECT_EQ(r.preconditioner,
              std::string(c.preconditioner) == "none" ? "no preconditioner" : c.preconditioner);
    EXPECT_EQ(r.solver, "cg");
    EXPECT_EQ(r.flag, c.flag);
    for (double t : r.times)
        EXPECT_GE(t, 0.0);
    // Printed with six digits each.
    EXPECT_NEAR(r.times[3], r.times[0] + r.times[1] + r.times[2], 2e-5 * r.times[3] + 1e-9);

    const Coo a = readMatrix(Matrices + "/" + c.matrix);
    const std::vector<Complex> x = readArray(dir.path("x.mtx"), a.complex);
    ASSERT_EQ(x.size(), static_cast<size_t>(a.n));
    const std::vector<Complex> b =
        rhsArg == "ones" ? std::vector<Complex>(a.n, 1.0) : readArray(rhsArg, false);
    const double bNorm = norm(b);
    // Without a start vector the relative residual is relative to ||b||, so the two printed
    // residuals must agree within their printed precision.
    EXPECT_NEAR(r.absolute, r.relative * bNorm, 1e-5 * r.absolute);
    if (r.flag == Converged) {
        EXPECT_GT(r.iterations, 0);
        EXPECT_LE(r.relative, 1e-10);
        // The residual recomputed here from the written x may exceed the reported one only by the
        // rounding allowance, scaled by ||b||.
        EXPECT_LE(residualNorm(a, x, b) / bNorm, r.relative + drift(a, x, r.iterations) / bNorm);
    } else {
        // The breakdown case stops before any iteration, and the solution it writes is the zero
        // vector.
        EXPECT_EQ(r.iterations, 0);
        EXPECT_EQ(norm(x), 0.0);
    }
}

// Test names take the case name, as in
// SharedMatrices/SolveFile.output_and_solution_file/integer_symmetric.
INSTANTIATE_TEST_SUITE_P(SharedMatrices, SolveFile, ::testing::ValuesIn(solveCases),
                         [](const ::testing::TestParamInfo<SolveCase>& test) {
                             return std::string(test.param.name);
                         });

// A solution written by one run is read back exactly as the start vector of the
// next; with no iteration allowed the residual reported is that of the file.
TEST(SolveRestart, written_solution_is_the_next_start_vector) {
    TempDir dir;
    const std::string A = "A=" + Matrices + "/gr_30_30.mtx";
    // The test expects five iterations to end with status 2, so x1 holds an unfinished iterate.
    const Finished first = sparsolve({"solver=cg", A, "maxIterations=5", "x=" + dir.path("x1.mtx")}, dir);
    EXPECT_EQ(first.status, 2);
    // With no iteration allowed, x2 is the start vector read from x1 and written back.
    const Finished second = sparsolve(
        {"solver=cg", A, "maxIterations=0", "xin=" + dir.path("x1.mtx"), "x=" + dir.path("x2.mtx")}, dir);
    EXPECT_EQ(second.status, 2);
    const std::vector<Complex> x1 = readArray(dir.path("x1.mtx"), false),
                               x2 = readArray(dir.path("x2.mtx"), false);
    // Equality is exact, so writing x1 and reading it back must lose no digits.
    EXPECT_EQ(x1, x2);
    const std::string out = second.out;
    EXPECT_NE(out.find("result flag:       the maximum number of iterations was reached\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("iterations:        0\n"), std::string::npos) << out;
    // With no iteration the residual is the initial one, so the ratio printed is exactly 1. The
    // absolute residual is then checked against b - A x1, computed here with b of ones.
    EXPECT_NE(out.find("relative residual: 1\n"), std::string::npos) << out;
    const Coo a = readMatrix(Matrices + "/gr_30_30.mtx");
    const double expected = residualNorm(a, x1, std::vector<Complex>(a.n, 1.0));
    const size_t at = out.find("absolute residual: ");
    ASSERT_NE(at, std::string::npos);
    // at + 19 skips the label "absolute residual: ", which is 19 characters long.
    EXPECT_NEAR(std::stod(out.substr(at + 19)), expected, 1e-5 * expected);
}

// With a start vector the report's relative residual is relative to the initial
// residual b - A x0; the line after it relates ||b - A x|| of the solution written to
// ||b||, as users measure it. Without a solver x is the start vector, whose residual
// the library does not measure. Without a start vector the two agree: no line.
TEST(StartVector, report_adds_the_residual_relative_to_b) {
    TempDir dir;
    const std::string A = "A=" + Matrices + "/gr_30_30.mtx";
    const Coo a = readMatrix(Matrices + "/gr_30_30.mtx");
    // The start vector alternates -0.25 at even and 0.5 at odd positions, with one element per
    // matrix row.
    std::string guess = "%%MatrixMarket matrix array real general\n" + std::to_string(a.n) + " 1\n";
    for (int i = 0; i < a.n; ++i)
        guess += i % 2 ? "0.5\n" : "-0.25\n";
    const std::string xin = "xin=" + dir.write("x0.mtx", guess);
    const std::vector<Complex> b(static_cast<size_t>(a.n), 1.0);
    const std::string label = "relative to ||b||: ";

    // The second run names no solver, so the x it writes is the start vector itself; both runs are
    // expected to end with status 2.
    const std::vector<std::vector<std::string>> runs = {{"solver=cg", "maxIterations=5"}, {}};
    for (std::vector<std::string> args : runs) {
        // args is a fresh copy for each run, so appending the common arguments leaves runs
        // unchanged.
        args.insert(args.end(), {A, xin, "x=" + dir.path("x.mtx")});
        const Finished run = sparsolve(args, dir);
        EXPECT_EQ(run.status, 2) << run.out;
        const size_t relative = run.out.find("\nrelative residual: ");
        ASSERT_NE(relative, std::string::npos) << run.out;
        // next is the start of the line after the relative residual; searching from relative + 1
        // skips the newline that begins the match.
        const size_t next = run.out.find('\n', relative + 1) + 1;
        ASSERT_EQ(run.out.compare(next, label.size(), label), 0) << run.out;
        // The printed value must match ||b - A x|| / ||b||, computed from the x file, within 1e-5
        // relative.
        const double expected = residualNorm(a, readArray(dir.path("x.mtx"), false), b) / norm(b);
        EXPECT_NEAR(std::stod(run.out.substr(next + label.size())), expected, 1e-5 * expected) << run.out;
        // The absolute residual line must come directly after the added line.
        EXPECT_EQ(run.out.compare(run.out.find('\n', next) + 1, 19, "absolute residual: "), 0) << run.out;
    }
    // Without xin the two relative residuals coincide, so the added line must be absent.
    const Finished plain = sparsolve({A, "solver=cg", "maxIterations=5"}, dir);
    EXPECT_EQ(plain.out.find(label), std::string::npos) << plain.out;
}

} // namespace
