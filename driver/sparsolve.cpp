// sparsolve: reads a sparse system A x = b from Matrix Market files, builds one
// VexaSparse plan from key=value arguments, executes it and prints the configuration
// and the result. The report goes to one stream and the error texts to another. The
// exit status is 0 for a converged run, 1 for every failure, 2 for a run that ended
// without a converged solution and 130 for a run interrupted by SIGINT.
#include "sparsolve.h"

#include "Catalogue.h"
#include "mmio.h"
#include "sparsolve_ranks.h"
#include "vexasparse.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <new>
#include <omp.h>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int TextBufferSize = 1024;

const char* const Notice = "\n"
                           "sparsolve 0.1.0\n"
                           "solves a sparse linear system A x = b with the VexaSparse Krylov solvers\n"
                           "run without arguments for the usage text\n"
                           "\n";

const char* const Usage =
    "\n"
    "usage: sparsolve [options]\n"
    "\n"
    "e.g. platform=cuda solver=cg preconditioner=jacobi A=myfile.mtx b=ones tolerance=1e-5\n"
    "\n"
    "runtime options\n"
    "\n";

// After the runtime options, which come from the catalogue.
const char* const UsageOptions =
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

// Thrown to end the program; unwinding releases the plan and the handle first.
struct ExitRequest {
    int status;
};

// Exit statuses beyond 0 (converged) and 1 (error).
constexpr int NotConverged = 2;
constexpr int Interrupted = 130;

struct SolveData {
    DataType::Enum valueKind = DataType::Unset;
    std::string matrixFile;
    std::string rhsFile;
    std::string initialGuessFile;
    std::string solutionFile;
    std::string historyFile;
    bool monitor = false;
};

// The plan's platform, solver and preconditioner words with the options they are
// built from. A component is set when its key is read; an option read after that
// marks it stale, and it is built again once every argument has been read.
struct Components {
    std::string platform = "host";
    std::string solver;
    std::string preconditioner;
    bool platformStale = false, solverStale = false, preconditionerStale = false;
    int reordering = vexaSparseNoReordering;
    int deviceId = 0;
    int useHybridFormat = 0;
    int explicitTranspose = 0;
    int l = 2;
    int restart = 20;
    int blockSize = 5;
    int pattern = 0;
    double dropTolerance = 0.0;
    int cycle = 0;
    int smoother = 0;
    int sweeps = 1;
    int chebyshevDegree = 2;
    double jacobiWeight = 0.0;
    int aggregation = 0;
    double strengthThreshold = 0.08;
    int coarseSize = 500;
    int maxLevels = 25;
    int mixedPrecision = 0;
    int coarsening = 0;
    double classicalThreshold = 0.25;
};

// The library objects of the run, released in reverse order of creation.
struct Session {
    std::FILE* out;
    std::FILE* err;
    vexaSparseHandle handle = nullptr;
    vexaSparsePlan plan = nullptr;

    Session(std::FILE* output, std::FILE* errors) : out(output), err(errors) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        releasePlan();
        if (handle) vexaSparseDestroy(handle);
    }
    void releasePlan() {
        if (plan) vexaSparseDestroyPlan(plan);
        plan = nullptr;
    }
};

namespace catalogue = vexasparse::catalogue;

// "    solver              [bicg,...]": the names sparsolve offers, sorted or in catalogue order.
void printRuntimeOption(std::FILE* out, const char* key, catalogue::Kind kind, bool sorted) {
    std::vector<std::string> names;
    catalogue::forEach(kind, [&](const catalogue::Entry& e) {
        if (e.inSparsolve) names.emplace_back(e.name);
    });
    if (sorted) std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + name;
    std::fprintf(out, "    %-20s[%s]\n", key, list.c_str());
}

void printUsage(std::FILE* out) {
    std::fputs(Usage, out);
    printRuntimeOption(out, "platform", catalogue::Kind::Platform, true);
    printRuntimeOption(out, "solver", catalogue::Kind::Solver, true);
    printRuntimeOption(out, "preconditioner", catalogue::Kind::Preconditioner, false);
    std::fputs(UsageOptions, out);
}

int strcmp_ci(const char* a, const char* b) {
    return strcasecmp(a, b);
}
bool CiEq(const std::string& a, const char* b) {
    return strcmp_ci(a.c_str(), b) == 0;
}

bool IsValidKey(const std::string& s) {
    return s.find('=') != std::string::npos;
}
std::pair<std::string, std::string> GetKey(const std::string& s) {
    const std::size_t eq = s.find('=');
    return {s.substr(0, eq), s.substr(eq + 1)};
}

// Statuses 0 and 1 (converged, not converged) are results; anything else prints the
// handle's last status text and, when fatal, ends the program with status 1.
void checkRuntimeStatus(const Session& session, vexaSparseStatus status, bool fatal) {
    if (status == vexaSparseNoError || status == vexaSparseNonConvergence) return;
    char buf[TextBufferSize] = {};
    vexaSparseGetLastStatusString(session.handle, buf, TextBufferSize);
    std::fprintf(session.err, "%s\n", buf);
    if (fatal) throw ExitRequest{1};
}

void checkSparseConfig(const Session& session, const vexaSparseConfig* config) {
    if (!config) return;
    char buf[TextBufferSize] = {};
    vexaSparseGetConfigString(session.handle, config, buf, TextBufferSize);
    std::fprintf(session.out, "%s\n", buf);
}

void checkSparseResult(const Session& session, const vexaSparseResult* result) {
    if (!result) return;
    char buf[TextBufferSize] = {};
    vexaSparseGetResultString(session.handle, result, buf, TextBufferSize);
    std::fprintf(session.out, "%s\n", buf);
}

// The words of the enumerated options, indexed by the values they stand for.
const char* const Reorderings[] = {"none", "amd", "symamd"};
const char* const AmgCycles[] = {"v", "w"};
const char* const AmgSmoothers[] = {"chebyshev", "jacobi", "gaussseidel", "hybridgaussseidel"};
const char* const AmgAggregations[] = {"smoothed", "plain"};
const char* const AmgCoarsenings[] = {"aggregation", "classical"};

// The index of value among the words (any case), or -1.
template <std::size_t N> int wordIndex(const char* const (&words)[N], const std::string& value) {
    for (std::size_t i = 0; i < N; ++i)
        if (CiEq(value, words[i])) return static_cast<int>(i);
    return -1;
}

// The amg options set by a word: the key, the index of a value among its words, the field.
struct WordOption {
    const char* key;
    int (*index)(const std::string& value);
    int Components::*field;
};
const WordOption WordOptions[] = {
    {"cycle", [](const std::string& v) { return wordIndex(AmgCycles, v); }, &Components::cycle},
    {"smoother", [](const std::string& v) { return wordIndex(AmgSmoothers, v); }, &Components::smoother},
    {"aggregation", [](const std::string& v) { return wordIndex(AmgAggregations, v); },
     &Components::aggregation},
    {"coarsening", [](const std::string& v) { return wordIndex(AmgCoarsenings, v); },
     &Components::coarsening},
};

const WordOption* wordOption(const std::string& key) {
    for (const WordOption& o : WordOptions)
        if (CiEq(key, o.key)) return &o;
    return nullptr;
}

// What the preconditioner reports about itself (the multigrid's hierarchy), when anything.
void printPreconditionerReport(const Session& session) {
    char buf[TextBufferSize] = {};
    if (vexaSparseGetPreconditionerReportString(session.handle, session.plan, buf, TextBufferSize) ==
            vexaSparseNoError &&
        buf[0] != '\0')
        std::fprintf(session.out, "preconditioner report:\n%s\n", buf);
}

// The catalogue entry sparsolve offers under that word (any case), or nullptr.
const catalogue::Entry* findComponent(catalogue::Kind kind, const std::string& word) {
    const catalogue::Entry* e = catalogue::find(
        kind, word, true, [](std::string_view a, const char* b) { return CiEq(std::string(a), b); });
    return e && e->inSparsolve ? e : nullptr;
}

// Every option of the command line, whichever component reads it.
catalogue::Settings settingsOf(const Components& c) {
    catalogue::Settings s;
    s.reordering = c.reordering;
    s.deviceId = c.deviceId;
    s.useHybridFormat = c.useHybridFormat;
    s.explicitTranspose = c.explicitTranspose;
    s.l = c.l;
    s.restart = c.restart;
    s.blockSize = c.blockSize;
    s.pattern = c.pattern;
    s.dropTolerance = c.dropTolerance;
    s.cycle = c.cycle;
    s.smoother = c.smoother;
    s.sweeps = c.sweeps;
    s.chebyshevDegree = c.chebyshevDegree;
    s.jacobiWeight = c.jacobiWeight;
    s.aggregation = c.aggregation;
    s.strengthThreshold = c.strengthThreshold;
    s.coarseSize = c.coarseSize;
    s.maxLevels = c.maxLevels;
    s.mixedPrecision = c.mixedPrecision;
    s.coarsening = c.coarsening;
    s.classicalThreshold = c.classicalThreshold;
    return s;
}

// Builds the named component from the options read so far; a failure ends the program.
void applyComponent(const Session& session, catalogue::Kind kind, const std::string& word,
                    const Components& components) {
    if (const catalogue::Entry* e = findComponent(kind, word))
        checkRuntimeStatus(session, e->set(session.handle, session.plan, settingsOf(components)), true);
}

void printInvalidValue(std::FILE* err, const std::string& key, const std::string& value) {
    std::fprintf(err, "error: invalid value used for %s (%s)\n", key.c_str(), value.c_str());
}

// The whole value must be one number; otherwise the field keeps its value.
template <typename Number>
bool parseNumber(std::FILE* err, const std::string& key, const std::string& value, Number& field) {
    try {
        field = boost::lexical_cast<Number>(value);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        printInvalidValue(err, key, value);
        return false;
    }
}

// An integer from low to high; otherwise the field keeps its value.
bool parseInteger(std::FILE* err, const std::string& key, const std::string& value, int low, int high,
                  int& field) {
    int number = 0;
    bool converted = true;
    try {
        number = boost::lexical_cast<int>(value);
    } catch (const boost::bad_lexical_cast&) {
        converted = false;
    }
    if (!converted || number < low || number > high) {
        printInvalidValue(err, key, value);
        return false;
    }
    field = number;
    return true;
}

// A finite number of at least 0, and below limit when one is given; otherwise the
// field keeps its value.
bool parseNonNegative(std::FILE* err, const std::string& key, const std::string& value, double& field,
                      double limit = HUGE_VAL) {
    double number = -1.0;
    try {
        number = boost::lexical_cast<double>(value);
    } catch (const boost::bad_lexical_cast&) {
    }
    if (!(number >= 0.0 && number < limit) || std::isinf(number)) {
        printInvalidValue(err, key, value);
        return false;
    }
    field = number;
    return true;
}

struct RunOptions {
    SolveData data;
    Components components;
    int threads = 0; // 0: the OpenMP default
};

// Applies the arguments in order; returns true when one of them was in error.
bool parseArguments(int argc, char** argv, Session& session, RunOptions& run, vexaSparseConfig& config) {
    SolveData& data = run.data;
    Components& c = run.components;
    std::FILE* err = session.err;
    bool parseError = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (CiEq(arg, "-h") || CiEq(arg, "--help") || CiEq(arg, "help") || CiEq(arg, "/?")) {
            printUsage(session.out);
            throw ExitRequest{0};
        }
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
            std::fprintf(err, "error: unknown option (%s)\n", arg.c_str());
            parseError = true;
            continue;
        }
        if (!IsValidKey(arg)) {
            std::fprintf(err, "error: option is missing value (%s)\n", arg.c_str());
            parseError = true;
            continue;
        }
        const auto [key, value] = GetKey(arg);
        bool ok = true;
        if (CiEq(key, "A")) {
            data.matrixFile = value;
            try {
                mmio::peekMmio(value, data.valueKind);
            } catch (const std::exception& e) {
                std::fprintf(err, "%s\n", e.what());
                ok = false;
            }
        } else if (CiEq(key, "b")) {
            data.rhsFile = value;
        } else if (CiEq(key, "x")) {
            data.solutionFile = value;
        } else if (CiEq(key, "xin")) {
            data.initialGuessFile = value;
            config.useInitialGuess = 1;
        } else if (CiEq(key, "platform")) {
            if (const catalogue::Entry* e = findComponent(catalogue::Kind::Platform, value)) {
                c.platform = e->name;
                c.platformStale = false;
                applyComponent(session, catalogue::Kind::Platform, c.platform, c);
            } else {
                std::fprintf(err, "error: unknown platform (%s)\n", value.c_str());
                ok = false;
            }
        } else if (CiEq(key, "solver")) {
            if (const catalogue::Entry* e = findComponent(catalogue::Kind::Solver, value)) {
                c.solver = e->name;
                c.solverStale = false;
                applyComponent(session, catalogue::Kind::Solver, c.solver, c);
            } else {
                std::fprintf(err, "error: unknown solver (%s)\n", value.c_str());
                ok = false;
            }
        } else if (CiEq(key, "preconditioner")) {
            if (const catalogue::Entry* e = findComponent(catalogue::Kind::Preconditioner, value)) {
                c.preconditioner = e->name;
                c.preconditionerStale = false;
                applyComponent(session, catalogue::Kind::Preconditioner, c.preconditioner, c);
            } else {
                std::fprintf(err, "error: unknown preconditioner (%s)\n", value.c_str());
                ok = false;
            }
        } else if (CiEq(key, "tolerance")) {
            ok = parseNumber(err, key, value, config.relativeTolerance);
        } else if (CiEq(key, "maxIterations")) {
            ok = parseNumber(err, key, value, config.maxIterations);
        } else if (CiEq(key, "maxRuntime")) {
            int seconds = 0;
            ok = parseNumber(err, key, value, seconds);
            if (ok) config.maxRuntime = seconds;
        } else if (CiEq(key, "absoluteTolerance")) {
            ok = parseNumber(err, key, value, config.absoluteTolerance);
        } else if (CiEq(key, "divergenceTolerance")) {
            ok = parseNumber(err, key, value, config.divergenceTolerance);
        } else if (CiEq(key, "stagnationCheck")) {
            ok = parseInteger(err, key, value, 0, 1, config.useStagnationCheck);
        } else if (CiEq(key, "bestAnswer")) {
            ok = parseInteger(err, key, value, 0, 1, config.useBestAnswer);
        } else if (CiEq(key, "restart")) {
            ok = parseInteger(err, key, value, 0, INT_MAX, c.restart);
            c.solverStale = true;
        } else if (CiEq(key, "l")) {
            ok = parseInteger(err, key, value, 0, INT_MAX, c.l);
            c.solverStale = true;
        } else if (CiEq(key, "explicitTranspose")) {
            ok = parseInteger(err, key, value, 0, 1, c.explicitTranspose);
            c.solverStale = true;
        } else if (CiEq(key, "blockSize")) {
            ok = parseInteger(err, key, value, 1, INT_MAX, c.blockSize);
            c.preconditionerStale = true;
        } else if (CiEq(key, "pattern")) {
            ok = parseInteger(err, key, value, 0, 3, c.pattern);
            c.preconditionerStale = true;
        } else if (CiEq(key, "dropTolerance")) {
            ok = parseNonNegative(err, key, value, c.dropTolerance);
            c.preconditionerStale = true;
        } else if (const WordOption* option = wordOption(key)) {
            const int found = option->index(value);
            ok = found >= 0;
            if (!ok)
                printInvalidValue(err, key, value);
            else
                c.*(option->field) = found;
            c.preconditionerStale = true;
        } else if (CiEq(key, "sweeps")) {
            ok = parseInteger(err, key, value, 1, 100, c.sweeps);
            c.preconditionerStale = true;
        } else if (CiEq(key, "chebyshevDegree")) {
            ok = parseInteger(err, key, value, 1, 16, c.chebyshevDegree);
            c.preconditionerStale = true;
        } else if (CiEq(key, "jacobiWeight")) {
            ok = parseNonNegative(err, key, value, c.jacobiWeight);
            c.preconditionerStale = true;
        } else if (CiEq(key, "strengthThreshold")) {
            ok = parseNonNegative(err, key, value, c.strengthThreshold);
            c.preconditionerStale = true;
        } else if (CiEq(key, "classicalThreshold")) {
            ok = parseNonNegative(err, key, value, c.classicalThreshold, 1.0);
            c.preconditionerStale = true;
        } else if (CiEq(key, "coarseSize")) {
            ok = parseInteger(err, key, value, 1, 4000, c.coarseSize);
            c.preconditionerStale = true;
        } else if (CiEq(key, "maxLevels")) {
            ok = parseInteger(err, key, value, 1, INT_MAX, c.maxLevels);
            c.preconditionerStale = true;
        } else if (CiEq(key, "mixedPrecision")) {
            ok = parseInteger(err, key, value, 0, 1, c.mixedPrecision);
            c.preconditionerStale = true;
        } else if (CiEq(key, "reordering")) {
            int found = -1;
            for (int r = 0; r < 3; ++r)
                if (CiEq(value, Reorderings[r])) found = r;
            if (found < 0) {
                std::fprintf(err, "error: unknown reordering (%s)\n", value.c_str());
                ok = false;
            } else {
                c.reordering = found;
                c.platformStale = true;
            }
        } else if (CiEq(key, "threads")) {
            ok = parseInteger(err, key, value, 1, INT_MAX, run.threads);
        } else if (CiEq(key, "deviceId")) {
            ok = parseInteger(err, key, value, 0, INT_MAX, c.deviceId);
            c.platformStale = true;
        } else if (CiEq(key, "hybridFormat")) {
            ok = parseInteger(err, key, value, 0, 1, c.useHybridFormat);
            c.platformStale = true;
        } else if (CiEq(key, "monitor")) {
            int monitor = 0;
            ok = parseInteger(err, key, value, 0, 1, monitor);
            data.monitor = monitor != 0;
        } else if (CiEq(key, "history")) {
            data.historyFile = value;
        } else {
            std::fprintf(err, "\nerror: unknown option (%s)\n", arg.c_str());
            printUsage(err);
            throw ExitRequest{1};
        }
        parseError |= !ok;
    }
    return parseError;
}

// Builds again the components whose options changed after they were set.
void applyStaleComponents(const Session& session, Components& c) {
    if (c.platformStale) applyComponent(session, catalogue::Kind::Platform, c.platform, c);
    if (c.solverStale && !c.solver.empty()) applyComponent(session, catalogue::Kind::Solver, c.solver, c);
    if (c.preconditionerStale && !c.preconditioner.empty())
        applyComponent(session, catalogue::Kind::Preconditioner, c.preconditioner, c);
    c.platformStale = c.solverStale = c.preconditionerStale = false;
}

const char* enabled(int flag) {
    return flag ? "enabled" : "disabled";
}

// The settings the configuration and result texts do not show, in their style:
// the lines of options that the chosen components do not read are left out.
void printRunOptions(const Session& session, const RunOptions& run, const vexaSparseConfig& config) {
    const Components& c = run.components;
    std::FILE* out = session.out;
    std::fprintf(out, "stagnation check:     %s\n", enabled(config.useStagnationCheck));
    std::fprintf(out, "best answer:          %s\n", enabled(config.useBestAnswer));
    std::fprintf(out, "reordering:           %s\n", Reorderings[c.reordering]);
    std::fprintf(out, "host threads:         %d\n", omp_get_max_threads());
    if (CiEq(c.platform, "mpi")) std::fprintf(out, "processes:            %d\n", ranks::size());
    const auto reads = [&](catalogue::Kind kind, const std::string& word, const catalogue::Option& option) {
        const catalogue::Entry* e = findComponent(kind, word);
        return e && catalogue::takes(*e, option);
    };
    if (reads(catalogue::Kind::Platform, c.platform, catalogue::DeviceId))
        std::fprintf(out, "device id:            %d\n", c.deviceId);
    if (reads(catalogue::Kind::Platform, c.platform, catalogue::HybridFormat))
        std::fprintf(out, "hybrid format:        %s\n", enabled(c.useHybridFormat));
    if (reads(catalogue::Kind::Solver, c.solver, catalogue::ExplicitTranspose))
        std::fprintf(out, "explicit transpose:   %s\n", enabled(c.explicitTranspose));
    if (reads(catalogue::Kind::Preconditioner, c.preconditioner, catalogue::Pattern))
        std::fprintf(out, "pattern:              %d\n", c.pattern);
    if (reads(catalogue::Kind::Preconditioner, c.preconditioner, catalogue::DropTolerance))
        std::fprintf(out, "drop tolerance:       %g\n", c.dropTolerance);
    if (reads(catalogue::Kind::Preconditioner, c.preconditioner, catalogue::Cycle)) {
        std::fprintf(out, "amg cycle:            %s\n", AmgCycles[c.cycle]);
        std::fprintf(out, "amg smoother:         %s\n", AmgSmoothers[c.smoother]);
        std::fprintf(out, "amg sweeps:           %d\n", c.sweeps);
        if (c.smoother == 0) std::fprintf(out, "amg chebyshev degree: %d\n", c.chebyshevDegree);
        if (c.smoother == 1) std::fprintf(out, "amg jacobi weight:    %g\n", c.jacobiWeight);
        // The threshold line is that of the coarsening in use.
        std::fprintf(out, "amg coarsening:       %s\n", AmgCoarsenings[c.coarsening]);
        if (c.coarsening == 0)
            std::fprintf(out, "amg aggregation:      %s\n", AmgAggregations[c.aggregation]);
        std::fprintf(out, "amg threshold:        %g\n",
                     c.coarsening == 0 ? c.strengthThreshold : c.classicalThreshold);
        std::fprintf(out, "amg coarse size:      %d\n", c.coarseSize);
        std::fprintf(out, "amg max levels:       %d\n", c.maxLevels);
        if (c.mixedPrecision) std::fprintf(out, "amg mixed precision:  single-precision hierarchy\n");
    }
    std::fputs("\n", out);
}

// True when path can be opened for writing. Nothing is truncated, and a file made
// only for the test is removed again.
bool writable(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader yet must not hang the check.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        unlink(path.c_str());
        return true;
    }
    if (errno != EEXIST) return false;
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == ENXIO;
}

void writeHistory(const std::string& path, const std::vector<double>& residuals) {
    std::string text = "iteration,relative residual\n";
    char number[64];
    for (std::size_t k = 0; k < residuals.size(); ++k) {
        text += std::to_string(k);
        text += ',';
        const auto r = std::to_chars(number, number + sizeof number, residuals[k]);
        text.append(number, r.ptr);
        text += '\n';
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!file || std::fclose(file) != 0 || !written)
        throw std::runtime_error("error: could not write the residual history to (" + path + ")");
}

vexaSparseStatus setCooData(const Session& s, const vexaSparseCooOptions* opts, int n, int nnz,
                            const std::vector<double>& a, const std::vector<int>& rows,
                            const std::vector<int>& columns, std::vector<double>& x,
                            const std::vector<double>& b) {
    return vexaSparseSetDcooData(s.handle, s.plan, opts, n, nnz, a.data(), rows.data(), columns.data(),
                                 x.data(), b.data());
}

vexaSparseStatus setCooData(const Session& s, const vexaSparseCooOptions* opts, int n, int nnz,
                            const std::vector<vexaSparseComplexDouble>& a, const std::vector<int>& rows,
                            const std::vector<int>& columns, std::vector<vexaSparseComplexDouble>& x,
                            const std::vector<vexaSparseComplexDouble>& b) {
    return vexaSparseSetZcooData(s.handle, s.plan, opts, n, nnz, a.data(), rows.data(), columns.data(),
                                 x.data(), b.data());
}

double physicalMemory() {
    return static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

template <typename T> T scalar(double re) {
    if constexpr (std::is_same_v<T, vexaSparseComplexDouble>)
        return T{re, 0.0};
    else
        return re;
}

// As the library's texts show a number; every NaN is "nan".
std::string formatNumber(double value) {
    if (std::isnan(value)) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double magnitudeSquared(double v) {
    return v * v;
}
double magnitudeSquared(const vexaSparseComplexDouble& v) {
    return v.re * v.re + v.im * v.im;
}

template <typename T> double norm(const std::vector<T>& v) {
    double sum = 0.0;
    for (const T& e : v)
        sum += magnitudeSquared(e);
    return std::sqrt(sum);
}

// ||b - A x|| of the one-based coordinate entries of A.
template <typename T>
double residualNorm(const std::vector<int>& rows, const std::vector<int>& columns,
                    const std::vector<T>& values, const std::vector<T>& x, const std::vector<T>& b) {
    std::vector<T> r = b;
    for (std::size_t k = 0; k < values.size(); ++k) {
        T& ri = r[static_cast<std::size_t>(rows[k] - 1)];
        const T& a = values[k];
        const T& xj = x[static_cast<std::size_t>(columns[k] - 1)];
        if constexpr (std::is_same_v<T, vexaSparseComplexDouble>) {
            ri.re -= a.re * xj.re - a.im * xj.im;
            ri.im -= a.re * xj.im + a.im * xj.re;
        } else {
            ri -= a * xj;
        }
    }
    return norm(r);
}

// The result text with one more line after its relative residual (which is relative
// to the initial residual).
void printResult(const Session& session, const vexaSparseResult& result, const std::string& line) {
    char buf[TextBufferSize] = {};
    vexaSparseGetResultString(session.handle, &result, buf, TextBufferSize);
    std::string text = buf;
    const std::size_t at = text.find("relative residual: ");
    const std::size_t end = at == std::string::npos ? std::string::npos : text.find('\n', at);
    if (end == std::string::npos)
        text += line + "\n";
    else
        text.insert(end + 1, line + "\n");
    std::fprintf(session.out, "%s\n", text.c_str());
}

// Watches the solve from the library's thread while the program waits: records the
// relative residual of every iteration for the history, and prints the iteration and
// the relative residual at most ten times a second (the first iteration, then one
// every 100 ms, and the last one once the solve has ended).
class Monitor {
public:
    Monitor(std::FILE* err, bool print, bool record) : err_(err), print_(print), record_(record) {}

    static int report(void* userData, int iteration, double relativeResidual) {
        Monitor& m = *static_cast<Monitor*>(userData);
        m.iteration_ = iteration;
        m.residual_ = relativeResidual;
        m.record(relativeResidual);
        if (!m.print_) return 0;
        const Clock::time_point now = Clock::now();
        m.shown_ = !m.anyShown_ || now - m.lastShown_ >= std::chrono::milliseconds(100);
        if (m.shown_) {
            m.show();
            m.lastShown_ = now;
            m.anyShown_ = true;
        }
        return 0;
    }
    void finish() {
        if (print_ && iteration_ >= 0 && !shown_) show();
    }
    const std::vector<double>& history() const {
        if (historyLost_) throw std::bad_alloc();
        return history_;
    }

private:
    using Clock = std::chrono::steady_clock;
    // Iteration k follows iteration k - 1, from 0. Nothing may throw into the library:
    // a history that cannot grow is reported once the solve is over.
    void record(double relativeResidual) noexcept {
        if (!record_ || historyLost_) return;
        try {
            history_.push_back(relativeResidual);
        } catch (const std::bad_alloc&) {
            historyLost_ = true;
        }
    }
    void show() const { std::fprintf(err_, "iteration %d, relative residual %g\n", iteration_, residual_); }

    std::FILE* err_;
    bool print_, record_;
    std::vector<double> history_;
    bool historyLost_ = false;
    int iteration_ = -1;
    double residual_ = 0.0;
    bool shown_ = false, anyShown_ = false;
    Clock::time_point lastShown_{};
};

// SIGINT interrupts the solve of the handle while the scope lasts; the earlier
// handler comes back after it. One key press can bring SIGINT twice (to the program
// and again to its process group), so a SIGINT within InterruptGrace of the first is
// the same request; a later one, when the program has not ended by then, is handled
// as it was before the scope: by default it ends the program at once.
constexpr long long InterruptGrace = 1'000'000'000; // nanoseconds
constexpr long long NoInterrupt = -1;

std::atomic<vexaSparseHandle> interruptTarget{nullptr};
std::atomic<long long> firstInterrupt{NoInterrupt}; // monotonic time of the first SIGINT
struct sigaction previousInterruptAction {};
static_assert(std::atomic<vexaSparseHandle>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<long long>::is_always_lock_free, "read in a signal handler");

void interruptSolve(int signal) {
    // Only async-signal-safe work: clock_gettime, atomics, vexaSparseInterrupt,
    // sigaction and raise.
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long at = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    long long first = NoInterrupt;
    if (firstInterrupt.compare_exchange_strong(first, at)) {
        if (vexaSparseHandle handle = interruptTarget.load()) vexaSparseInterrupt(handle);
    } else if (at - first >= InterruptGrace) {
        // Blocked in this thread until the handler returns, then delivered as before.
        sigaction(signal, &previousInterruptAction, nullptr);
        raise(signal);
    }
    errno = savedErrno;
}

class InterruptScope {
public:
    // A null handle leaves SIGINT alone (the program runs inside another process).
    explicit InterruptScope(vexaSparseHandle handle) : active_(handle != nullptr) {
        if (!active_) return;
        interruptTarget.store(handle);
        firstInterrupt.store(NoInterrupt);
        struct sigaction action {};
        action.sa_handler = interruptSolve;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInterruptAction);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
    ~InterruptScope() {
        if (!active_) return;
        sigaction(SIGINT, &previousInterruptAction, nullptr);
        interruptTarget.store(nullptr);
    }

private:
    bool active_;
};

int exitStatus(vexaSparseFlag flag) {
    if (flag == vexaSparseRelativeConvergence || flag == vexaSparseAbsoluteConvergence) return 0;
    return flag == vexaSparseUserInterrupted ? Interrupted : NotConverged;
}

// Reads the system, runs the plan on it, prints the result and writes the outputs.
template <typename T>
int solve(Session& session, const SolveData& data, const vexaSparseConfig& config,
          const vexaSparseCooOptions& cooOptions, bool catchInterrupt, bool distributed) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int n = 0, nnz = 0;
    std::vector<int> rows, columns;
    std::vector<T> values, b, x;
    // On several processes rank 0 reads and the others learn whether it could.
    std::exception_ptr readFailure;
    if (ranks::rank() == 0) try {
            mmio::readMmio<T>(data.matrixFile, &n, &nnz, rows, columns, values);
            // The size line alone can ask for vectors no machine holds; the pages of such an
            // allocation would only fail once written, so it is refused before.
            if (2.0 * sizeof(T) * n > physicalMemory()) throw std::bad_alloc();
            if (!data.rhsFile.empty() && data.rhsFile != "ones")
                mmio::readVector<T>(data.rhsFile, n, b);
            else
                b.assign(static_cast<std::size_t>(n), scalar<T>(1.0));
            if (!data.initialGuessFile.empty())
                mmio::readVector<T>(data.initialGuessFile, n, x);
            else
                x.assign(static_cast<std::size_t>(n), scalar<T>(0.0));
        } catch (...) {
            readFailure = std::current_exception();
        }
    ranks::Block<T> block;
    if (distributed) {
        const bool shared = ranks::scatter(!readFailure, n, rows, columns, values, x, b, block);
        // The whole system is no longer needed on rank 0.
        std::vector<int>().swap(rows);
        std::vector<int>().swap(columns);
        std::vector<T>().swap(values);
        if (!shared && !readFailure) return 1; // rank 0 reports the failure
    }
    if (readFailure) std::rethrow_exception(readFailure);
    // From here until the report and the outputs are written, SIGINT stops the solve (a
    // request made during the set-up, at the solve's first test) and a second SIGINT of
    // the same key press, perhaps after the solve has stopped, is not the end of the run.
    const InterruptScope interrupt(catchInterrupt ? session.handle : nullptr);
    const double readingTime = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(session.out,
                 "matrix order:         %d\nmatrix entries:       %d\nreading time:         %g s\n\n", n, nnz,
                 readingTime);
    std::fflush(session.out);

    // The plan records the addresses of these arrays: it goes before they do.
    struct PlanRelease {
        Session& session;
        ~PlanRelease() { session.releasePlan(); }
    } release{session};

    if (distributed)
        checkRuntimeStatus(session, ranks::setData(session.handle, session.plan, block), true);
    else
        checkRuntimeStatus(session, setCooData(session, &cooOptions, n, nnz, values, rows, columns, x, b),
                           true);
    Monitor monitor(session.err, data.monitor, !data.historyFile.empty());
    if (data.monitor || !data.historyFile.empty())
        checkRuntimeStatus(
            session, vexaSparseSetMonitor(session.handle, session.plan, &Monitor::report, &monitor), true);
    vexaSparseResult result{};
    const vexaSparseStatus status = vexaSparseExecutePlan(session.handle, session.plan, &config, &result);
    monitor.finish();
    checkRuntimeStatus(session, status, true);
    if (config.useInitialGuess) {
        const double toRhs = distributed ? result.absoluteResidual / norm(b)
                                         : residualNorm(rows, columns, values, x, b) / norm(b);
        printResult(session, result, "relative to ||b||: " + formatNumber(toRhs));
    } else {
        checkSparseResult(session, &result);
    }
    printPreconditionerReport(session);
    std::fflush(session.out);
    if (distributed) {
        x = ranks::gather(block);
        if (ranks::rank() != 0) return exitStatus(result.flag);
    }
    if (!data.solutionFile.empty()) mmio::writeVector(data.solutionFile, x);
    if (!data.historyFile.empty()) writeHistory(data.historyFile, monitor.history());
    return exitStatus(result.flag);
}

int run(int argc, char** argv, std::FILE* out, std::FILE* err, bool catchInterrupt) {
    Session session(out, err);
    const vexaSparseStatus created = vexaSparseCreate(&session.handle);
    if (created != vexaSparseNoError) {
        session.handle = nullptr;
        std::fprintf(session.err, "error: could not create a library handle (status %d)\n",
                     static_cast<int>(created));
        return 1;
    }
    checkRuntimeStatus(session, vexaSparseCreatePlan(session.handle, &session.plan), true);
    vexaSparseConfig config{};
    checkRuntimeStatus(session, vexaSparseConfigInit(session.handle, &config), true);

    RunOptions options;
    const SolveData& data = options.data;
    if (parseArguments(argc, argv, session, options, config)) {
        std::fprintf(session.err, "error: command line parse failed, can't continue\n");
        return 1;
    }
    if (data.matrixFile.empty()) {
        std::fprintf(session.err, "error: no input matrix specified\n");
        return 1;
    }
    applyStaleComponents(session, options.components);

    checkSparseConfig(session, &config);
    printRunOptions(session, options, config);
    std::fflush(session.out);

    // The outputs are checked before the input is read and the system solved, so that
    // a mistyped folder does not cost a long run.
    const std::pair<const std::string*, const char*> outputs[] = {{&data.solutionFile, "solution"},
                                                                  {&data.historyFile, "residual history"}};
    // Only rank 0 writes them, and the other processes follow its verdict.
    bool outputsWritable = true;
    if (ranks::rank() == 0)
        for (const auto& [path, what] : outputs)
            if (outputsWritable && !path->empty() && !writable(*path)) {
                std::fprintf(session.err, "error: could not write the %s to (%s)\n", what, path->c_str());
                outputsWritable = false;
            }
    if (!ranks::fromRankZero(outputsWritable)) return 1;

    vexaSparseCooOptions cooOptions{};
    vexaSparseCooOptionsInit(session.handle, &cooOptions);
    cooOptions.indexing = 1;
    const bool distributed = options.components.platform == "mpi";
    try {
        if (data.valueKind == DataType::ComplexValued)
            return solve<vexaSparseComplexDouble>(session, data, config, cooOptions, catchInterrupt,
                                                  distributed);
        return solve<double>(session, data, config, cooOptions, catchInterrupt, distributed);
    } catch (const std::bad_alloc&) {
        std::fprintf(session.err, "error: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(session.err, "%s\n", e.what());
        return 1;
    }
}

} // namespace

bool sparsolveWantsMpi(int argc, char** argv) {
    bool wanted = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (!IsValidKey(arg)) continue;
        const auto [key, value] = GetKey(arg);
        if (CiEq(key, "platform")) wanted = CiEq(value, "mpi");
    }
    return wanted;
}

int sparsolveRequestedThreads(int argc, char** argv) {
    int threads = 0;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (CiEq(arg, "-h") || CiEq(arg, "--help") || CiEq(arg, "help") || CiEq(arg, "/?")) break;
        if (!IsValidKey(arg)) continue;
        const auto [key, value] = GetKey(arg);
        if (!CiEq(key, "threads")) continue;
        try {
            const int n = boost::lexical_cast<int>(value);
            if (n > 0) threads = n;
        } catch (const boost::bad_lexical_cast&) {
        }
    }
    return threads;
}

int sparsolve(int argc, char** argv, std::FILE* out, std::FILE* err, bool catchInterrupt) {
    if (argc < 2) {
        printUsage(out);
        return 0;
    }
    std::fputs(Notice, out);
    std::fflush(out);
    try {
        return run(argc, argv, out, err, catchInterrupt);
    } catch (const ExitRequest& e) {
        return e.status;
    }
}
