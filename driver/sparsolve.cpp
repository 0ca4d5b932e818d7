// sparsolve: reads a sparse system A x = b from Matrix Market files, builds one
// VexaSparse plan from key=value arguments, executes it and prints the configuration
// and the result. Everything goes to one output stream; the exit status is 0 for a
// run that reached the solver (converged or not) and 1 for every failure.
#include "sparsolve.h"

#include "mmio.h"
#include "vexasparse.h"

#include <boost/lexical_cast.hpp>

#include <cstdio>
#include <new>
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
    "\n"
    "    platform            [cuda,host]\n"
    "    solver              [bicg,bicgstab,bicgstabl,cg,gmres,minres]\n"
    "    preconditioner      [none,jacobi,blockjacobi,ilu0,ainv,fainv]\n"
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
    "\n";

// Thrown to end the program; unwinding releases the plan and the handle first.
struct ExitRequest {
    int status;
};

struct SolveData {
    DataType::Enum valueKind = DataType::Unset;
    std::string matrixFile;
    std::string rhsFile;
    std::string initialGuessFile;
    std::string solutionFile;
};

// The library objects of the run, released in reverse order of creation.
struct Session {
    std::FILE* out;
    vexaSparseHandle handle = nullptr;
    vexaSparsePlan plan = nullptr;

    explicit Session(std::FILE* output) : out(output) {}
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

void printUsage(std::FILE* out) {
    std::fputs(Usage, out);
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
    std::fprintf(session.out, "%s\n", buf);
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

using PlanSetter = vexaSparseStatus (*)(vexaSparseHandle, vexaSparsePlan);

struct NamedSetter {
    const char* word;
    PlanSetter set;
};

const NamedSetter Solvers[] = {
    {"cg", [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetCgSolver(h, p, nullptr); }},
    {"bicg", [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetBicgSolver(h, p, nullptr); }},
    {"bicgstab",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetBicgstabSolver(h, p, nullptr); }},
    {"bicgstabl",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetBicgstablSolver(h, p, nullptr); }},
    {"gmres", [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetGmresSolver(h, p, nullptr); }},
    {"minres", [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetMinresSolver(h, p, nullptr); }},
};

const NamedSetter Preconditioners[] = {
    {"none",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetNoPreconditioner(h, p, nullptr); }},
    {"empty",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetNoPreconditioner(h, p, nullptr); }},
    {"jacobi",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetJacobiPreconditioner(h, p, nullptr); }},
    {"blockjacobi", [](vexaSparseHandle h,
                       vexaSparsePlan p) { return vexaSparseSetBlockJacobiPreconditioner(h, p, nullptr); }},
    {"ilu0",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetIlu0Preconditioner(h, p, nullptr); }},
    {"ainv",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetAinvPreconditioner(h, p, nullptr); }},
    {"fainv",
     [](vexaSparseHandle h, vexaSparsePlan p) { return vexaSparseSetFainvPreconditioner(h, p, nullptr); }},
};

template <std::size_t N>
const NamedSetter* findSetter(const NamedSetter (&table)[N], const std::string& word) {
    for (const NamedSetter& s : table)
        if (CiEq(word, s.word)) return &s;
    return nullptr;
}

// The whole value must be one number; otherwise the field keeps its value.
template <typename Number>
bool parseNumber(std::FILE* out, const std::string& key, const std::string& value, Number& field) {
    try {
        field = boost::lexical_cast<Number>(value);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        std::fprintf(out, "error: invalid value used for %s (%s)\n", key.c_str(), value.c_str());
        return false;
    }
}

// Applies the arguments in order; returns true when one of them was in error.
bool parseArguments(int argc, char** argv, Session& session, SolveData& data, vexaSparseConfig& config) {
    bool parseError = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (CiEq(arg, "-h") || CiEq(arg, "--help") || CiEq(arg, "help") || CiEq(arg, "/?")) {
            printUsage(session.out);
            throw ExitRequest{0};
        }
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
            std::fprintf(session.out, "error: unknown option (%s)\n", arg.c_str());
            parseError = true;
            continue;
        }
        if (!IsValidKey(arg)) {
            std::fprintf(session.out, "error: option is missing value (%s)\n", arg.c_str());
            parseError = true;
            continue;
        }
        const auto [key, value] = GetKey(arg);
        if (CiEq(key, "A")) {
            data.matrixFile = value;
            try {
                mmio::peekMmio(value, data.valueKind);
            } catch (const std::exception& e) {
                std::fprintf(session.out, "%s\n", e.what());
                parseError = true;
            }
        } else if (CiEq(key, "b")) {
            data.rhsFile = value;
        } else if (CiEq(key, "x")) {
            data.solutionFile = value;
        } else if (CiEq(key, "xin")) {
            data.initialGuessFile = value;
            config.useInitialGuess = 1;
        } else if (CiEq(key, "platform")) {
            if (CiEq(value, "host")) {
                checkRuntimeStatus(session, vexaSparseSetHostPlatform(session.handle, session.plan, nullptr),
                                   true);
            } else if (CiEq(value, "cuda")) {
                checkRuntimeStatus(session, vexaSparseSetCudaPlatform(session.handle, session.plan, nullptr),
                                   true);
            } else {
                std::fprintf(session.out, "error: unknown platform (%s)\n", value.c_str());
                parseError = true;
            }
        } else if (CiEq(key, "solver")) {
            if (const NamedSetter* s = findSetter(Solvers, value)) {
                s->set(session.handle, session.plan);
            } else {
                std::fprintf(session.out, "error: unknown solver (%s)\n", value.c_str());
                parseError = true;
            }
        } else if (CiEq(key, "preconditioner")) {
            if (const NamedSetter* s = findSetter(Preconditioners, value)) {
                s->set(session.handle, session.plan);
            } else {
                std::fprintf(session.out, "error: unknown preconditioner (%s)\n", value.c_str());
                parseError = true;
            }
        } else if (CiEq(key, "tolerance")) {
            parseError |= !parseNumber(session.out, key, value, config.relativeTolerance);
        } else if (CiEq(key, "maxIterations")) {
            parseError |= !parseNumber(session.out, key, value, config.maxIterations);
        } else if (CiEq(key, "maxRuntime")) {
            int seconds = 0;
            if (parseNumber(session.out, key, value, seconds))
                config.maxRuntime = seconds;
            else
                parseError = true;
        } else {
            std::fprintf(session.out, "\nerror: unknown option (%s)\n", arg.c_str());
            printUsage(session.out);
            throw ExitRequest{1};
        }
    }
    return parseError;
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

// Reads the system, runs the plan on it and prints the result.
template <typename T>
void solve(Session& session, const SolveData& data, const vexaSparseConfig& config,
           const vexaSparseCooOptions& cooOptions) {
    int n = 0, nnz = 0;
    std::vector<int> rows, columns;
    std::vector<T> values, b, x;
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

    // The plan records the addresses of these arrays: it goes before they do.
    struct PlanRelease {
        Session& session;
        ~PlanRelease() { session.releasePlan(); }
    } release{session};

    checkRuntimeStatus(session, setCooData(session, &cooOptions, n, nnz, values, rows, columns, x, b), true);
    vexaSparseResult result{};
    checkRuntimeStatus(session, vexaSparseExecutePlan(session.handle, session.plan, &config, &result), true);
    checkSparseResult(session, &result);
    if (!data.solutionFile.empty()) mmio::writeVector(data.solutionFile, x);
}

int run(int argc, char** argv, std::FILE* out) {
    Session session(out);
    const vexaSparseStatus created = vexaSparseCreate(&session.handle);
    if (created != vexaSparseNoError) {
        session.handle = nullptr;
        std::fprintf(session.out, "error: could not create a library handle (status %d)\n",
                     static_cast<int>(created));
        return 1;
    }
    checkRuntimeStatus(session, vexaSparseCreatePlan(session.handle, &session.plan), true);
    vexaSparseConfig config{};
    checkRuntimeStatus(session, vexaSparseConfigInit(session.handle, &config), true);

    SolveData data;
    if (parseArguments(argc, argv, session, data, config)) {
        std::fprintf(session.out, "error: command line parse failed, can't continue\n");
        return 1;
    }
    if (data.matrixFile.empty()) {
        std::fprintf(session.out, "error: no input matrix specified\n");
        return 1;
    }
    checkSparseConfig(session, &config);

    vexaSparseCooOptions cooOptions{};
    vexaSparseCooOptionsInit(session.handle, &cooOptions);
    cooOptions.indexing = 1;
    try {
        if (data.valueKind == DataType::ComplexValued)
            solve<vexaSparseComplexDouble>(session, data, config, cooOptions);
        else
            solve<double>(session, data, config, cooOptions);
    } catch (const std::bad_alloc&) {
        std::fprintf(session.out, "error: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(session.out, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int sparsolve(int argc, char** argv, std::FILE* out) {
    if (argc < 2) {
        printUsage(out);
        return 0;
    }
    std::fputs(Notice, out);
    try {
        return run(argc, argv, out);
    } catch (const ExitRequest& e) {
        return e.status;
    }
}
