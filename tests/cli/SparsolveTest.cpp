// The sparsolve program run as a user runs it: whole standard output and exit status
// for argument lists, and the shape of the output where it carries solver results.
#include "RunSparsolve.h"
#include "driver/TempDir.h"
#include "gpu/GpuAvailable.h"

#include <gtest/gtest.h>
#include <omp.h>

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

// Directory of the shared test matrices. `expand` substitutes it for "$M", and the numeric tests
// also use it to build paths they read directly, such as Matrices + "/cudss_simple.mtx".
const std::string Matrices = VEXASPARSE_TEST_MATRICES;

// Expected first block of standard output for every run that has arguments. When an error ends the
// run while the arguments are read, it is the whole of standard output. A run with no arguments
// prints Usage alone, without it.
const std::string Notice = "\n"
                           "sparsolve 0.1.0\n"
                           "solves a sparse linear system A x = b with the VexaSparse Krylov solvers\n"
                           "run without arguments for the usage text\n"
                           "\n";

// Expected usage text, compared byte for byte. It goes to standard output after Notice for a help
// request, to standard output alone for an empty argument list, and to standard error after the
// messages when an unknown option ends the run.
const std::string Usage =
    "\n"
    "usage: sparsolve [options]\n"
    "\n"
    "e.g. platform=cuda solver=cg preconditioner=jacobi A=myfile.mtx b=ones tolerance=1e-5\n"
    "\n"
    "runtime options\n"
    "\n"
    "    platform            [cuda,host,mpi]\n"
    "    solver              [bicg,bicgstab,bicgstabl,cg,gmres,minres]\n"
    "    preconditioner      [none,jacobi,blockjacobi,ilu0,ainv,fainv,amg]\n"
    "\n"
    "data options\n"
    "\n"
    "    A                   Input file for the matrix to be solved.\n"
    "    b                   vector file for right-hand-side.\n"
    "                        Alternatively, set b=ones for a vector of all 1.0\n"
    "\n"
    "    x                   vector file that the solution is written to (optional)\n"
    "    xin                 vector file for initial guess (optional)\n"
    "\n"
    "        note: all input files must be in the appropriate Matrix Market format\n"
    "\n"
    "convergence options\n"
    "\n"
    "    tolerance         specifies when a solver determines it has converged\n"
    "    maxiterations     the maximum number of iterations the solver will attempt\n"
    "    maxruntime        the maximum number of seconds the solver will run for\n"
    "\n"
    "more convergence options [default]\n"
    "\n"
    "    absolutetolerance   converged once the residual norm is at most this [1e-50]\n"
    "    divergencetolerance diverged once the relative residual is at least this [100000]\n"
    "    stagnationcheck     [0,1] stop when the residual no longer decreases [1]\n"
    "    bestanswer          [0,1] return the iterate with the smallest residual [0]\n"
    "\n"
    "solver options [default]\n"
    "\n"
    "    restart             restart length of gmres [20]\n"
    "    l                   order of bicgstabl [2]\n"
    "    explicittranspose   [0,1] bicg forms the conjugate transpose of A once [0]\n"
    "\n"
    "preconditioner options [default]\n"
    "\n"
    "    blocksize           block size of blockjacobi [5]\n"
    "    pattern             [0,1,2,3] pattern of ainv and fainv: that of A, A^2, A^3, A^4 [0]\n"
    "    droptolerance       ainv and fainv drop entries smaller than this [0]\n"
    "    cycle               [v,w] multigrid cycle of amg [v]\n"
    "    smoother            [chebyshev,jacobi,gaussseidel,hybridgaussseidel] smoother of amg [chebyshev]\n"
    "    sweeps              amg smoother sweeps before and after the coarse correction [1]\n"
    "    chebyshevdegree     degree of amg's chebyshev smoother [2]\n"
    "    jacobiweight        weight of amg's jacobi smoother, 0: 4/(3 rho) [0]\n"
    "    coarsening          [aggregation,classical] coarsening of amg [aggregation]\n"
    "    aggregation         [smoothed,plain] prolongator of amg's aggregation [smoothed]\n"
    "    strengththreshold   strength-of-connection threshold of amg's aggregation [0.08]\n"
    "    classicalthreshold  strength-of-connection threshold of amg's classical coarsening [0.25]\n"
    "    coarsesize          amg solves levels up to this size directly [500]\n"
    "    maxlevels           most levels of amg [25]\n"
    "    mixedprecision      [0,1] 1: amg keeps its hierarchy in single precision (double data) [0]\n"
    "\n"
    "platform options [default]\n"
    "\n"
    "    reordering          [none,amd,symamd] fill-reducing reordering of A [none]\n"
    "    threads             host threads [OMP_NUM_THREADS, else every core]\n"
    "    deviceid            cuda device number [0]\n"
    "    hybridformat        [0,1] cuda keeps A in the hybrid format [0]\n"
    "\n"
    "output options [default]\n"
    "\n"
    "    monitor             [0,1] iteration and relative residual on standard error,\n"
    "                        at most ten lines a second [0]\n"
    "    history             CSV file for the relative residual of every iteration (optional)\n"
    "\n"
    "    Input files may be gzip-compressed (.mtx.gz); b and xin may be n x 1 coordinate files.\n"
    "    Exit status: 0 converged, 1 error, 2 not converged, 130 interrupted (Ctrl-C).\n"
    "\n";

// Expected last line on standard error after every marked argument error has been listed. Cases
// where an unknown option ends the run at once, or where no matrix is given, end without it.
const std::string ParseFailed = "error: command line parse failed, can't continue\n";

// The configuration text as printed, with the blank line after it.
std::string configText(const std::string& relative, const std::string& iterations, const std::string& runtime,
                       const std::string& absolute = "1e-50", const std::string& divergence = "100000",
                       const std::string& residualVector = "disabled") {
    // Six labelled lines, each ending in a newline, then one extra newline that makes the blank
    // line. For example, configText("1e-08", "50", "3", "1e-30", "1000") yields "relative
    // tolerance:   1e-08", then the absolute, divergence, iteration and runtime lines, then
    // "residual vector:      disabled" and "".
    return "relative tolerance:   " + relative + "\nabsolute tolerance:   " + absolute +
           "\ndivergence tolerance: " + divergence + "\nmax iterations:       " + iterations +
           "\nmax runtime:          " + runtime + "\nresidual vector:      " + residualVector + "\n\n";
}

// The settings the library texts do not show, as printed after the configuration:
// the defaults and the host's thread count, then any lines of the chosen components.
std::string runOptions(const std::string& extra = "", const std::string& stagnation = "enabled",
                       const std::string& best = "disabled", const std::string& reordering = "none") {
    // The thread count comes from omp_get_max_threads in the test process, so a case passes only
    // when the program reports the same number. Extra component lines, such as explicit transpose,
    // pattern and drop tolerance, sit between the threads line and the closing blank line.
    return "stagnation check:     " + stagnation + "\nbest answer:          " + best +
           "\nreordering:           " + reordering +
           "\nhost threads:         " + std::to_string(omp_get_max_threads()) + "\n" + extra + "\n";
}

// The configuration text and the settings after it, for the default settings.
std::string config(const std::string& relative = "1e-06", const std::string& iterations = "10000",
                   const std::string& runtime = "disabled") {
    // Default relative tolerance is written "1e-06" because that is the printed form, not the form
    // the user types.
    return configText(relative, iterations, runtime) + runOptions();
}

// The lines after the settings that tell what was read.
std::string readingPrefix(int n, int nnz) {
    // Stops right after the "reading time:" label because the time differs from run to run.
    // `expectResultText` checks the rest of that line with a regular expression.
    return "matrix order:         " + std::to_string(n) + "\nmatrix entries:       " + std::to_string(nnz) +
           "\nreading time:         ";
}

// Twelve labels in the order the result lines are expected. Each label is padded so that its value
// starts in the same column. The same strings serve `resultLine` as exact prefixes, so a label and
// its padding must match the program's text character for character.
const char* const ResultLabels[] = {
    "data format:       ", "platform:          ", "preconditioner:    ", "solver:            ",
    "result flag:       ", "iterations:        ", "relative residual: ", "absolute residual: ",
    "overhead time:     ", "precond. time:     ", "solver time:       ", "total time:        "};

using Outcome = cli_test::ProgramRun;
using cli_test::slurp;

// "$M" stands for the shared matrices, "$T" for the test's own directory.
std::string expand(std::string text, const TempDir& dir) {
    // Both tokens are replaced in every occurrence, "$M" before "$T". For example, "A=$T/x=y.mtx"
    // becomes "A=" followed by the temporary directory and "/x=y.mtx".
    const std::pair<std::string, std::string> names[] = {{"$M", Matrices}, {"$T", dir.dir().string()}};
    for (const auto& [from, to] : names)
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    return text;
}

// Runs the program in dir with stdin closed off and both output streams captured.
Outcome sparsolve(const std::vector<std::string>& args, const TempDir& dir) {
    // Each argument is expanded on its own, so an argument with no token reaches the program
    // exactly as written, including "=5" or "A=".
    std::vector<std::string> words;
    for (const std::string& a : args)
        words.push_back(expand(a, dir));
    return cli_test::runSparsolve(words, dir);
}

// Small inputs for the failure cases, written into each test's directory.
void writeFixtures(const TempDir& dir) {
    // bad.mtx has a lower-case banner, which the program is expected to reject. x=y.mtx puts an
    // equals sign in the file name. rect.mtx is 3 by 4. trunc.mtx declares 3 entries but holds 2.
    // outside.mtx names row 3 of a 2-by-2 matrix. short.mtx has length 4 against the order-5
    // cudss_simple matrix. real3.mtx is a real vector for the complex cha.mtx.
    dir.write("bad.mtx", "%%matrixmarket matrix coordinate real general\n1 1 1\n1 1 1\n");
    dir.write("x=y.mtx", "%%MatrixMarket matrix coordinate real general\n1 1 1\n1 1 2\n");
    dir.write("rect.mtx", "%%MatrixMarket matrix coordinate real general\n3 4 1\n1 1 1\n");
    dir.write("trunc.mtx", "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 1 1\n2 2 1\n");
    dir.write("outside.mtx", "%%MatrixMarket matrix coordinate real general\n2 2 2\n1 1 1\n3 2 1\n");
    dir.write("short.mtx", "%%MatrixMarket matrix array real general\n4 1\n1\n2\n3\n4\n");
    dir.write("real3.mtx", "%%MatrixMarket matrix array real general\n3 1\n1\n2\n3\n");
}

// One golden run. `name` becomes the test name suffix. `output` and `errors` may contain "$M" and
// "$T", and are compared whole after expansion against the same directory the run used.
struct GoldenCase {
    const char* name;
    std::vector<std::string> args;
    std::string output; // standard output
    std::string errors; // standard error
    int status;
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

// Each case gets a fresh directory holding the fixtures, so "$T" in the expected text names
// exactly the directory the program saw.
TEST_P(Golden, WholeOutputAndExitStatus) {
    const GoldenCase& c = GetParam();
    TempDir dir;
    writeFixtures(dir);
    const Outcome run = sparsolve(c.args, dir);
    EXPECT_EQ(run.out, expand(c.output, dir));
    EXPECT_EQ(run.err, expand(c.errors, dir));
    EXPECT_EQ(run.status, c.status);
}

const std::string Cudss = "A=$M/cudss_simple.mtx";
const std::string Laplace = "A=$M/Laplace3D10.mtx";

// From these cases: a help word anywhere wins with status 0, even after marked errors. Keys and
// enumerated values are matched without regard to case, and messages repeat the key as typed. An
// unknown option ends the run at once with Usage on standard error. Other bad values are collected
// before ParseFailed. Cases that must print the configuration point A at trunc.mtx, so the run
// shows its settings and then fails while reading. The lambda names each test by its `name`, so
// names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Golden,
    ::testing::Values(
        GoldenCase{"no_arguments_print_only_the_usage", {}, Usage, "", 0},
        GoldenCase{"help", {"help"}, Notice + Usage, "", 0},
        GoldenCase{"help_upper_case", {"HELP"}, Notice + Usage, "", 0},
        GoldenCase{"help_dash_H", {"-H"}, Notice + Usage, "", 0},
        GoldenCase{"help_double_dash", {"--help"}, Notice + Usage, "", 0},
        GoldenCase{"help_slash_question", {"/?"}, Notice + Usage, "", 0},
        GoldenCase{"help_after_errors_still_exits_0",
                   {"-foo", "bar", "solver=nope", "HELP", "foo=1"},
                   Notice + Usage,
                   "error: unknown option (-foo)\nerror: option is missing value (bar)\n"
                   "error: unknown solver (nope)\n",
                   0},
        GoldenCase{"unknown_key_ends_at_once",
                   {"-x", "foo=1", "bar", "solver=nope"},
                   Notice,
                   "error: unknown option (-x)\n\nerror: unknown option (foo=1)\n" + Usage,
                   1},
        GoldenCase{"abbreviated_key_is_unknown",
                   {"tol=1e-5", Cudss},
                   Notice,
                   "\nerror: unknown option (tol=1e-5)\n" + Usage,
                   1},
        GoldenCase{"empty_key_is_unknown", {"=5"}, Notice, "\nerror: unknown option (=5)\n" + Usage, 1},
        GoldenCase{"marked_errors_are_all_reported",
                   {"-foo", "/bar", "baz", Cudss, "platform=gpu", "solver=GMRES(20)", "preconditioner=ilu"},
                   Notice,
                   "error: unknown option (-foo)\nerror: unknown option (/bar)\n"
                   "error: option is missing value (baz)\nerror: unknown platform (gpu)\n"
                   "error: unknown solver (GMRES(20))\nerror: unknown preconditioner (ilu)\n" +
                       ParseFailed,
                   1},
        GoldenCase{"invalid_numbers",
                   {"maxRuntime=1.5", "MAXITERATIONS=1e3", "tolerance=abc", "tolerance= 1e-5",
                    "maxiterations=", "maxiterations=99999999999", Cudss},
                   Notice,
                   "error: invalid value used for maxRuntime (1.5)\n"
                   "error: invalid value used for MAXITERATIONS (1e3)\n"
                   "error: invalid value used for tolerance (abc)\n"
                   "error: invalid value used for tolerance ( 1e-5)\n"
                   "error: invalid value used for maxiterations ()\n"
                   "error: invalid value used for maxiterations (99999999999)\n" +
                       ParseFailed,
                   1},
        GoldenCase{"invalid_option_values",
                   {"absoluteTolerance=tiny", "divergencetolerance=", "stagnationCheck=2", "bestanswer=yes",
                    "restart=-1", "L=1.5", "explicitTranspose=-1", "blockSize=0", "pattern=4", "pattern=-1",
                    "dropTolerance=-0.1", "droptolerance=nan", "droptolerance=inf", "reordering=metis",
                    "threads=0", "deviceId=-1", "hybridFormat=2", "monitor=on", Cudss},
                   Notice,
                   "error: invalid value used for absoluteTolerance (tiny)\n"
                   "error: invalid value used for divergencetolerance ()\n"
                   "error: invalid value used for stagnationCheck (2)\n"
                   "error: invalid value used for bestanswer (yes)\n"
                   "error: invalid value used for restart (-1)\n"
                   "error: invalid value used for L (1.5)\n"
                   "error: invalid value used for explicitTranspose (-1)\n"
                   "error: invalid value used for blockSize (0)\n"
                   "error: invalid value used for pattern (4)\n"
                   "error: invalid value used for pattern (-1)\n"
                   "error: invalid value used for dropTolerance (-0.1)\n"
                   "error: invalid value used for droptolerance (nan)\n"
                   "error: invalid value used for droptolerance (inf)\n"
                   "error: unknown reordering (metis)\n"
                   "error: invalid value used for threads (0)\n"
                   "error: invalid value used for deviceId (-1)\n"
                   "error: invalid value used for hybridFormat (2)\n"
                   "error: invalid value used for monitor (on)\n" +
                       ParseFailed,
                   1},
        // Words outside the lists and a classical threshold outside [0, 1) are refused at once.
        GoldenCase{"invalid_amg_option_values",
                   {"preconditioner=amg", "coarsening=rugestueben", "smoother=hybrid", "classicalThreshold=1",
                    "classicalthreshold=-0.1", "classicalThreshold=nan", Cudss},
                   Notice,
                   "error: invalid value used for coarsening (rugestueben)\n"
                   "error: invalid value used for smoother (hybrid)\n"
                   "error: invalid value used for classicalThreshold (1)\n"
                   "error: invalid value used for classicalthreshold (-0.1)\n"
                   "error: invalid value used for classicalThreshold (nan)\n" +
                       ParseFailed,
                   1},
        GoldenCase{"no_matrix", {"solver=cg", "b=ones"}, Notice, "error: no input matrix specified\n", 1},
        GoldenCase{"empty_matrix_path", {"A="}, Notice, "error: file not found ()\n" + ParseFailed, 1},
        GoldenCase{"missing_matrix",
                   {"A=$T/none.mtx"},
                   Notice,
                   "error: file not found ($T/none.mtx)\n" + ParseFailed,
                   1},
        GoldenCase{
            "array_given_as_matrix",
            {"a=$M/cudss_simple_b.mtx"},
            Notice,
            "error: this application does not support Market Market type (matrix array real general)\n" +
                ParseFailed,
            1},
        GoldenCase{"unreadable_banner",
                   {"A=$T/bad.mtx"},
                   Notice,
                   "error: could not process Matrix Market banner for ($T/bad.mtx)\n" + ParseFailed,
                   1},
        GoldenCase{"value_may_contain_equals_sign",
                   {"A=$T/x=y.mtx", "solver=foo"},
                   Notice,
                   "error: unknown solver (foo)\n" + ParseFailed,
                   1},
        GoldenCase{"accepted_values_reach_the_configuration",
                   {"platform=HOST", "solver=GMRES", "preconditioner=Empty", "tolerance=1e-3",
                    "tolerance=1e-8", "MaxIterations=+50", "maxruntime=3", "AbsoluteTolerance=1e-30",
                    "divergenceTolerance=1e3", "A=$T/trunc.mtx"},
                   Notice + configText("1e-08", "50", "3", "1e-30", "1000") + runOptions(),
                   "error: file ($T/trunc.mtx) ends before all entries were read\n",
                   1},
        GoldenCase{"accepted_settings_are_shown",
                   {"stagnationcheck=0", "BESTANSWER=1", "reordering=SymAmd", "solver=bicg",
                    "explicitTranspose=1", "preconditioner=fainv", "pattern=3", "dropTolerance=0.25",
                    "A=$T/trunc.mtx"},
                   Notice + configText("1e-06", "10000", "disabled") +
                       runOptions("explicit transpose:   enabled\npattern:              3\n"
                                  "drop tolerance:       0.25\n",
                                  "disabled", "enabled", "symamd"),
                   "error: file ($T/trunc.mtx) ends before all entries were read\n",
                   1},
        GoldenCase{"not_square",
                   {"A=$T/rect.mtx"},
                   Notice + config(),
                   "error: This application is designed for square matrices ($T/rect.mtx)\n",
                   1},
        GoldenCase{"index_outside_the_matrix",
                   {"A=$T/outside.mtx"},
                   Notice + config(),
                   "error: file ($T/outside.mtx) holds an entry outside the matrix (row 3, column 2)\n",
                   1},
        GoldenCase{"short_right_hand_side",
                   {Cudss, "b=$T/short.mtx"},
                   Notice + config(),
                   "error: the specified array ($T/short.mtx) must have a length that matches the input "
                   "matrix\n",
                   1},
        GoldenCase{"ONES_names_a_file",
                   {Cudss, "b=ONES"},
                   Notice + config(),
                   "error: file (ONES) could not be read\n",
                   1},
        GoldenCase{"missing_initial_guess",
                   {Cudss, "xin=$T/none.mtx"},
                   Notice + config(),
                   "error: file ($T/none.mtx) could not be read\n",
                   1},
        GoldenCase{"real_vector_for_complex_matrix",
                   {"A=$M/cha.mtx", "B=$T/real3.mtx"},
                   Notice + config(),
                   "error: the specified array ($T/real3.mtx) does not match the complexity of the input "
                   "matrix\n",
                   1},
        // The outputs are checked before anything is read: trunc.mtx is never reached.
        GoldenCase{"solution_folder_missing",
                   {"A=$T/trunc.mtx", "x=$T/no/such/dir/x.mtx"},
                   Notice + config(),
                   "error: could not write the solution to ($T/no/such/dir/x.mtx)\n",
                   1},
        GoldenCase{"solution_path_is_a_folder",
                   {"A=$T/trunc.mtx", "x=$T"},
                   Notice + config(),
                   "error: could not write the solution to ($T)\n",
                   1},
        GoldenCase{"history_folder_missing",
                   {"A=$T/trunc.mtx", "history=$T/no/h.csv"},
                   Notice + config(),
                   "error: could not write the residual history to ($T/no/h.csv)\n",
                   1}),
    [](const ::testing::TestParamInfo<GoldenCase>& test) { return std::string(test.param.name); });

// Splits on '\n'. getline yields no empty piece after a final newline, so "a\n\n" gives {"a", ""}.
// The blank line at the end of the result text therefore counts as one element.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The output after the settings: what was read (order, entries and the time it
// took), a blank line, the twelve labelled result lines and a blank line.
void expectResultText(const Outcome& run, const std::string& before, int n, int nnz) {
    // The prefix check is fatal, so the indexing below only runs on output whose fixed part
    // already matched.
    ASSERT_TRUE(run.out.starts_with(before + readingPrefix(n, nnz))) << run.out;
    // Lines after the settings are: 0 order, 1 entries, 2 reading time, 3 blank, 4 to 15 the
    // twelve results, 16 blank. Seventeen in all; any extra or missing line fails here before
    // indexing.
    const std::vector<std::string> after = lines(run.out.substr(before.size()));
    ASSERT_EQ(after.size(), 17u) << run.out;
    // Accepts plain or exponent forms, such as "0.0012 s" or "1.2e-05 s". Only the character set
    // is checked, not that the text is a well-formed number.
    EXPECT_TRUE(std::regex_match(after[2], std::regex("reading time:         [0-9.e+-]+ s"))) << after[2];
    EXPECT_EQ(after[3], "");
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_TRUE(after[4 + i].starts_with(ResultLabels[i])) << after[4 + i];
    EXPECT_EQ(after[16], "");
}

// Returns the text after the first line that starts with the label, or "" when no line does. An
// absent line and an empty value therefore compare the same.
std::string resultLine(const Outcome& run, const char* label) {
    for (const std::string& line : lines(run.out))
        if (line.starts_with(label)) return line.substr(std::string(label).size());
    return "";
}

// Maps a parsed real and imaginary pair to T. For double the imaginary part is dropped, so the
// readers can parse both kinds with one code path.
template <typename T> T scalar(double re, double im) {
    if constexpr (std::is_same_v<T, double>)
        return re;
    else
        return T(re, im);
}

// Any T other than double counts as complex. Only double and std::complex<double> are used here.
template <typename T> constexpr bool IsComplex = !std::is_same_v<T, double>;

// Entries in file order with one-based rows and columns, exactly as read. `n` is the row count
// from the size line.
template <typename T> struct Coo {
    int n = 0;
    std::vector<int> rows, columns;
    std::vector<T> values;
};

// A plain reading of a small general coordinate file, independent of the program's reader.
template <typename T> Coo<T> readGeneral(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // Skips the banner and every comment line. The loop leaves `line` holding the first line that
    // does not start with '%', which is the size line.
    while (std::getline(in, line) && line.starts_with("%"))
        ;
    Coo<T> m;
    int columns = 0, entries = 0;
    std::istringstream(line) >> m.n >> columns >> entries;
    // Reads exactly the declared number of entries, taking an imaginary part after each real part
    // when T is complex. A file that ends early leaves zeros in the remaining entries rather than
    // failing.
    for (int k = 0; k < entries; ++k) {
        int i = 0, j = 0;
        double re = 0, im = 0;
        in >> i >> j >> re;
        if constexpr (IsComplex<T>) in >> im;
        m.rows.push_back(i);
        m.columns.push_back(j);
        m.values.push_back(scalar<T>(re, im));
    }
    return m;
}

// Reads the first line as the banner, storing it through `banner` when one is given, then skips
// comments to reach the "rows columns" line. The column check is non-fatal. A negative row count
// yields an empty vector instead of a huge allocation.
template <typename T> std::vector<T> readArray(const std::string& path, std::string* banner = nullptr) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (banner) *banner = line;
    while (std::getline(in, line) && line.starts_with("%"))
        ;
    int rows = 0, columns = 0;
    std::istringstream(line) >> rows >> columns;
    EXPECT_EQ(columns, 1);
    std::vector<T> v(static_cast<std::size_t>(std::max(rows, 0)));
    for (T& x : v) {
        double re = 0, im = 0;
        in >> re;
        if constexpr (IsComplex<T>) in >> im;
        x = scalar<T>(re, im);
    }
    // Fails when the stream ran out or hit a non-number before all rows were read. Trailing extra
    // values are not detected.
    EXPECT_TRUE(in) << path;
    return v;
}

// ||b - A x|| / ||b|| recomputed from the files.
template <typename T>
double relativeResidual(const Coo<T>& a, const std::vector<T>& x, const std::vector<T>& b) {
    // A size mismatch returns infinity, so the caller's EXPECT_LE fails instead of indexing out of
    // range.
    if (x.size() != b.size() || b.size() != static_cast<std::size_t>(a.n))
        return std::numeric_limits<double>::infinity();
    std::vector<T> r = b;
    // Subtracts A x from b entry by entry, shifting the one-based file indices to zero-based
    // positions.
    for (std::size_t k = 0; k < a.values.size(); ++k)
        r[static_cast<std::size_t>(a.rows[k] - 1)] -=
            a.values[k] * x[static_cast<std::size_t>(a.columns[k] - 1)];
    double rr = 0, bb = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // std::norm gives the squared magnitude for both double and complex values, so one loop
        // serves both.
        rr += std::norm(r[i]);
        bb += std::norm(b[i]);
    }
    // A zero right-hand side makes bb zero and the result infinite or NaN, and either fails the
    // caller's bound.
    return std::sqrt(rr / bb);
}

TEST(Solve, RealSystemWritesItsSolution) {
    TempDir dir;
    // cudss_simple has order 5 and 8 entries. The solution is read back and checked against a
    // residual recomputed from the files, independent of what the program reports.
    const Outcome run =
        sparsolve({Cudss, "b=$M/cudss_simple_b.mtx", "solver=gmres", "tolerance=1e-12", "x=$T/x.mtx"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    expectResultText(run, Notice + config("1e-12"), 5, 8);
    EXPECT_EQ(resultLine(run, "result flag:       "), "the solver converged to the relative tolerance");
    std::string banner;
    const auto x = readArray<double>(dir.path("x.mtx"), &banner);
    // The solution file must carry the real array banner that `readArray` then parses.
    EXPECT_EQ(banner, "%%MatrixMarket matrix array real general");
    ASSERT_EQ(x.size(), 5u);
    const auto a = readGeneral<double>(Matrices + "/cudss_simple.mtx");
    const auto b = readArray<double>(Matrices + "/cudss_simple_b.mtx");
    // The solver's tolerance, with room for the difference between its recurrence
    // and the recomputed residual.
    EXPECT_LE(relativeResidual(a, x, b), 1e-12 * 100);
}

TEST(Solve, SymmetricPositiveDefiniteSystemWithCg) {
    TempDir dir;
    // No b is given, so the right-hand side defaults to ones. That is why the residual below uses
    // a vector of 1000 ones. Laplace3D10 has order 1000 and 6400 entries.
    const Outcome run = sparsolve({Laplace, "solver=cg", "tolerance=1e-10", "x=$T/x.mtx"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    expectResultText(run, Notice + config("1e-10"), 1000, 6400);
    EXPECT_EQ(resultLine(run, "solver:            "), "cg");
    EXPECT_EQ(resultLine(run, "result flag:       "), "the solver converged to the relative tolerance");
    const auto x = readArray<double>(dir.path("x.mtx"));
    const auto a = readGeneral<double>(Matrices + "/Laplace3D10.mtx");
    EXPECT_LE(relativeResidual(a, x, std::vector<double>(1000, 1.0)), 1e-10 * 100);
}

TEST(Solve, ComplexSystemWritesAComplexSolution) {
    TempDir dir;
    // The program reports 9 entries for this matrix. The 6 stored entries below become 9 once the
    // 3 off-diagonal ones are mirrored.
    const Outcome run = sparsolve({"A=$M/cha.mtx", "solver=gmres", "tolerance=1e-12", "x=$T/z.mtx"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    expectResultText(run, Notice + config("1e-12"), 3, 9);
    std::string banner;
    const auto x = readArray<std::complex<double>>(dir.path("z.mtx"), &banner);
    // Complex input must give a complex array banner, with two numbers per row.
    EXPECT_EQ(banner, "%%MatrixMarket matrix array complex general");
    ASSERT_EQ(x.size(), 3u);
    // cha.mtx expanded by hand: the lower triangle as stored, the upper one conjugated.
    using C = std::complex<double>;
    // Each row is one-based row, column, real part and imaginary part. The diagonal entry (2, 2)
    // keeps its imaginary part of -1 as stored.
    const double entries[][4] = {{1, 1, .3017459522995293, 0},
                                 {2, 1, 1.5579100867466829, .4760037225690294},
                                 {3, 1, .874925450215774, .12614853881500188},
                                 {2, 2, 1.7073102613255353, -1},
                                 {3, 2, 1.4933320877092915, -.3859196475147934},
                                 {3, 3, 1.6432583214706855, 0}};
    Coo<C> a;
    a.n = 3;
    for (const auto& e : entries) {
        const int i = static_cast<int>(e[0]), j = static_cast<int>(e[1]);
        a.rows.push_back(i);
        a.columns.push_back(j);
        a.values.push_back(C(e[2], e[3]));
        // Mirrors each off-diagonal entry with its imaginary part negated. For example, (2, 1) =
        // 1.5579 + 0.4760i also gives (1, 2) = 1.5579 - 0.4760i.
        if (i != j) {
            a.rows.push_back(j);
            a.columns.push_back(i);
            a.values.push_back(C(e[2], -e[3]));
        }
    }
    // The default right-hand side of ones, in complex form.
    EXPECT_LE(relativeResidual(a, x, std::vector<C>(3, C(1, 0))), 1e-12 * 100);
}

TEST(Solve, OnesIsTheDefaultRightHandSide) {
    TempDir dir;
    // Both runs share one directory but write different files. Both are then compared byte for
    // byte.
    const Outcome named = sparsolve({Laplace, "solver=cg", "b=ones", "x=$T/named.mtx"}, dir);
    const Outcome unnamed = sparsolve({Laplace, "solver=cg", "x=$T/default.mtx"}, dir);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(unnamed.status, 0);
    const std::string x = slurp(dir.path("named.mtx"));
    // Guards the equality below: two empty or missing files would otherwise compare equal.
    EXPECT_FALSE(x.empty());
    EXPECT_EQ(x, slurp(dir.path("default.mtx")));
}

// Without a solver there is no solution: the start vector is written back and the
// exit status says the run did not converge.
TEST(Solve, WithoutSolverTheStartVectorIsWrittenBack) {
    TempDir dir;
    // With no xin, the start vector is zero, and it must come back unchanged as five zeros.
    const Outcome zero = sparsolve({Cudss, "x=$T/zero.mtx"}, dir);
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err, "");
    expectResultText(zero, Notice + config(), 5, 8);
    EXPECT_EQ(resultLine(zero, "result flag:       "), "no solver was selected");
    EXPECT_EQ(readArray<double>(dir.path("zero.mtx")), std::vector<double>(5, 0.0));

    // Here the start vector is cudss_simple_b.mtx, so its values 7, 12, 25, 4, 13 are expected
    // back in the written file.
    const Outcome guess = sparsolve({Cudss, "xin=$M/cudss_simple_b.mtx", "x=$T/guess.mtx"}, dir);
    EXPECT_EQ(guess.status, 2);
    EXPECT_EQ(readArray<double>(dir.path("guess.mtx")), (std::vector<double>{7, 12, 25, 4, 13}));
}

TEST(Solve, NonConvergenceIsAResultWithExitStatus2) {
    TempDir dir;
    // The key is typed as maxIterations but the configuration shows it as a plain "2". Two CG
    // steps on 1138_bus (order 1138, 4054 entries) end short of the tolerance.
    const Outcome run = sparsolve({"A=$M/1138_bus.mtx", "solver=cg", "maxIterations=2", "x=$T/x.mtx"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "");
    expectResultText(run, Notice + config("1e-06", "2"), 1138, 4054);
    EXPECT_EQ(resultLine(run, "result flag:       "), "the maximum number of iterations was reached");
    EXPECT_EQ(resultLine(run, "iterations:        "), "2");
    // The iterate reached is still written.
    EXPECT_EQ(readArray<double>(dir.path("x.mtx")).size(), 1138u);
}

// An output that opens but cannot take the text (a full device) is found by the
// writer after the solve: an error, even after a converged run.
TEST(Solve, solution_that_cannot_be_written_after_the_solve_exits_1) {
    TempDir dir;
    // /dev/full opens but refuses every write. Both output kinds are tried, and each must turn an
    // otherwise converged run into exit status 1.
    for (const char* key : {"x=", "history="}) {
        const Outcome run = sparsolve({Laplace, "solver=cg", std::string(key) + "/dev/full"}, dir);
        EXPECT_EQ(run.status, 1);
        // The message names the output by the key's first letter: "solution" for x=, "residual
        // history" for history=.
        EXPECT_EQ(run.err, std::string("error: could not write the ") +
                               (key[0] == 'x' ? "solution" : "residual history") + " to (/dev/full)\n");
        EXPECT_NE(run.out.find("result flag:       the solver converged"), std::string::npos) << run.out;
    }
}

// A fatal library status once ended the program with status 0.
TEST(FatalStatus, rejected_tolerance_exits_1) {
    TempDir dir;
    // "INF" gets past argument parsing and is printed as "inf" in the configuration. The solve is
    // then refused.
    const Outcome run = sparsolve({Cudss, "solver=cg", "tolerance=INF"}, dir);
    EXPECT_EQ(run.status, 1);
    const std::string before = Notice + config("inf");
    ASSERT_TRUE(run.out.starts_with(before + readingPrefix(5, 8))) << run.out;
    // Four lines after the settings: order, entries, reading time and a blank line, with no result
    // lines at all.
    EXPECT_EQ(lines(run.out.substr(before.size())).size(), 4u) << run.out;
    EXPECT_TRUE(run.err.starts_with("argument error: ")) << run.err;
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
}

// A value that is not finite ends the run before any iteration, named as the
// files number their rows and columns, from 1; on one process and on the
// distributed platform (whose data the program hands over one-based too).
TEST(FatalStatus, non_finite_values_are_named_as_the_files_number_them) {
    TempDir dir;
    // The NaN entry sits at one-based row 3, column 1. That is the position the expected message
    // must name.
    dir.write("nan.mtx",
              "%%MatrixMarket matrix coordinate real general\n3 3 4\n1 1 2\n2 2 2\n3 1 nan\n3 3 2\n");
    dir.write("good.mtx", "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 1 2\n2 2 2\n3 3 2\n");
    dir.write("b.mtx", "%%MatrixMarket matrix array real general\n3 1\n1\n1\ninf\n");
    dir.write("x0.mtx", "%%MatrixMarket matrix array real general\n3 1\n1\nnan\n1\n");
    const std::string matrixFault =
        "matrix value at row 3, column 1 is not finite (rows and columns counted from 1)\n";
    // `distributed` holds the expected standard error on the MPI platform. Empty means the same
    // text as on the host.
    const struct {
        std::vector<std::string> args;
        std::string host;
        std::string distributed; // the distributed platform names the rank of a matrix fault
    } cases[] = {
        {{"A=$T/nan.mtx", "solver=cg"}, "error: " + matrixFault, "error: rank 0: " + matrixFault},
        {{"A=$T/good.mtx", "b=$T/b.mtx", "solver=cg"},
         "argument error: b is not finite at index 3 (indices counted from 1)\n",
         ""},
        {{"A=$T/good.mtx", "xin=$T/x0.mtx", "solver=cg"},
         "argument error: x, the initial guess, is not finite at index 2 (indices counted from 1)\n",
         ""},
    };
    for (const auto& c : cases) {
        // Labels any failure in this iteration with the case's first two arguments.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        // Appended last so the distributed run can swap just this element.
        args.push_back("platform=host");
        const Outcome run = sparsolve(args, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.host);
        // Open MPI keeps allocations until exit that the leak checker reports (the MPI
        // tests run without it): the distributed run is left to builds without it.
#if VEXASPARSE_WITH_MPI && !defined(__SANITIZE_ADDRESS__)
        args.back() = "platform=mpi";
        const Outcome distributed = sparsolve(args, dir);
        EXPECT_EQ(distributed.status, 1);
        EXPECT_EQ(distributed.err, c.distributed.empty() ? c.host : c.distributed);
#endif
    }
}

// Without a usable GPU, selecting the CUDA platform fails while the arguments are
// read; with one (or the simulated device) the system is solved there.
TEST(FatalStatus, cuda_platform_exits_1_without_device_and_solves_with_one) {
    TempDir dir;
    const Outcome run = sparsolve({"platform=cuda", Cudss, "solver=cg", "preconditioner=jacobi"}, dir);
    ASSERT_TRUE(run.out.starts_with(Notice)) << run.out;
    // Without a device, standard output holds only Notice and standard error holds one non-empty
    // line, whose wording is not fixed here.
    if (!gpuAvailable()) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, Notice);
        const std::vector<std::string> errors = lines(run.err);
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_FALSE(errors[0].empty());
        return;
    }
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("platform:          cuda\n"), std::string::npos) << run.out;
    // The same outcome as on the host (this nonsymmetric matrix takes CG to its
    // iteration limit on both, exit status 2).
    const Outcome host = sparsolve({"platform=host", Cudss, "solver=cg", "preconditioner=jacobi"}, dir);
    EXPECT_EQ(run.status, host.status) << run.out;
    // Returns the whole line from the key to the next newline, or "" when the key is absent.
    auto line = [](const std::string& out, const std::string& key) {
        const size_t at = out.find(key);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    for (const char* key : {"result flag:", "iterations:"}) {
        // Guards against both outputs lacking the line, which would make the equality below pass
        // on two empty strings.
        EXPECT_FALSE(line(run.out, key).empty()) << run.out;
        EXPECT_EQ(line(run.out, key), line(host.out, key));
    }
}

} // namespace
