/*
 * Builds the library's English texts from results and configurations. formatNumber renders every
 * floating value. Flags are read as raw bits, so any stored value yields some text. resultString
 * recovers component names through the extended-info id that an execution stored. The get
 * functions check their pointers and buffer, build the whole text, then let copyText truncate it.
 */
#include "api/Texts.h"

#include "api/Context.h"
#include "api/Exceptions.h"
#include "api/SafeInterface.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>

namespace Iterative {

// Uses the stream's default six significant digits: 0.000123456789 becomes 0.000123457 and 1e-6
// becomes 1e-06.
std::string formatNumber(double value) {
    // A NaN made by 0/0 carries a sign bit; the texts show every NaN as "nan".
    if (std::isnan(value)) return "nan";
    std::ostringstream out;
    // The classic locale keeps the decimal point a '.' whatever global locale the host program has
    // set.
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

namespace {
// A caller may store any 32-bit value in a result's flag: read its bits, not the
// enumeration, so values outside it are well defined.
std::uint32_t rawFlag(const vexaSparseFlag& flag) {
    // memcpy copies the bytes without ever forming an enumeration value; the static_assert makes
    // sure exactly 32 bits are read.
    std::uint32_t value;
    static_assert(sizeof(value) == sizeof(flag));
    std::memcpy(&value, &flag, sizeof(value));
    return value;
}
} // namespace

// The raw value indexes the table directly, so the table's order must follow the enumerator
// values. A negative value read as unsigned is huge and falls through to the fallback text.
std::string flagMessages(const vexaSparseFlag& flag) {
    static const char* const texts[] = {
        "the solver converged to the relative tolerance",
        "the solver converged to the absolute tolerance",
        "the solver diverged by the divergence tolerance",
        "the maximum number of iterations was reached",
        "the maximum runtime was exceeded",
        "the solver has stagnated",
        "the solver has broken down",
        "the solver was interrupted by the user",
        "no solver was selected",
        "an unknown iteration error has occurred",
    };
    const std::uint32_t value = rawFlag(flag);
    // The bound is the element count, 10 here, so value 9 is the last one with its own text.
    if (value < sizeof(texts) / sizeof(texts[0])) return texts[value];
    return "no flag string available";
}

std::string resultString(const Context& context, const vexaSparseResult& r) {
    // Zero is the id left by SolverInterface's memset when an execution raised before storing its
    // record; nothing is looked up then.
    if (r.extendedInfoId == 0) return "error: solver did not successfully execute\n";
    // The id is resolved in this context, so a result only has names in the context whose
    // execution stored them.
    const ExtendedInfo info = context.getExtendedInfo(r.extendedInfoId);
    std::string s;
    s += "data format:       " + info.dataFormat + "\n";
    s += "platform:          " + info.platform + "\n";
    s += "preconditioner:    " + info.preconditioner + "\n";
    s += "solver:            " + info.solver + "\n";
    s += "result flag:       " + flagMessages(r.flag) + "\n";
    s += "iterations:        " + std::to_string(r.iterations) + "\n";
    // The residuals below are those of the x returned: the best iterate when kept.
    if (info.bestIteration >= 0) s += "best iterate:      " + std::to_string(info.bestIteration) + "\n";
    s += "relative residual: " + formatNumber(r.relativeResidual) + "\n";
    s += "absolute residual: " + formatNumber(r.absoluteResidual) + "\n";
    s += "overhead time:     " + formatNumber(r.overheadTime) + " s\n";
    s += "precond. time:     " + formatNumber(r.preconditionerTime) + " s\n";
    s += "solver time:       " + formatNumber(r.solverTime) + " s\n";
    s += "total time:        " + formatNumber(r.totalTime) + " s\n";
    return s;
}

std::string configString(const vexaSparseConfig& c) {
    std::string s;
    s += "relative tolerance:   " + formatNumber(c.relativeTolerance) + "\n";
    s += "absolute tolerance:   " + formatNumber(c.absoluteTolerance) + "\n";
    s += "divergence tolerance: " + formatNumber(c.divergenceTolerance) + "\n";
    s += "max iterations:       " + std::to_string(c.maxIterations) + "\n";
    // Exactly 0 prints as disabled; any other value, negative included, is printed as a number.
    s += "max runtime:          " +
         (c.maxRuntime == 0 ? std::string("disabled") : formatNumber(c.maxRuntime)) + "\n";
    s += "residual vector:      " + std::string(c.residualVector ? "enabled" : "disabled") + "\n";
    return s;
}

// S and P are the solver and preconditioner names. Example: iterations 12 and relativeResidual
// 1e-7 under relative convergence give "S with P converged at iteration 12 to a relative residual
// of 1e-07".
std::string resultSummary(const std::string& S, const std::string& P, const vexaSparseResult* result) {
    const vexaSparseResult& r = *result;
    const std::string k = std::to_string(r.iterations);
    const std::string rel = formatNumber(r.relativeResidual);
    // Shared prefix of the four flags that stop without converging; each of them appends its own
    // reason.
    const std::string stopped =
        S + " with " + P + " stopped at iteration " + k + " with a relative residual of " + rel;
    // Switching on the raw bits lets values outside the enumeration reach the default text instead
    // of relying on an out-of-range enum.
    switch (rawFlag(r.flag)) {
    case vexaSparseRelativeConvergence:
        return S + " with " + P + " converged at iteration " + k + " to a relative residual of " + rel;
    case vexaSparseAbsoluteConvergence:
        // Only absolute convergence reports the absolute residual; every other sentence uses the
        // relative one.
        return S + " with " + P + " converged at iteration " + k + " to an absolute residual of " +
               formatNumber(r.absoluteResidual);
    case vexaSparseDivergence:
        return S + " with " + P + " diverged at iteration " + k + " with a relative residual of " + rel;
    case vexaSparseMaxIterationsReached:
        return stopped + " because the maximum number of iterations was reached";
    case vexaSparseMaxRuntimeExceeded:
        return stopped + " because the maximum execution time was reached";
    case vexaSparseStagnation:
        return stopped + " because stagnation has occurred";
    case vexaSparseBreakdown:
        return stopped + " because algorithmic breakdown occurred";
    case vexaSparseUserInterrupted:
        return stopped + " because the solver was interrupted by the user";
    // This sentence ignores both names.
    case vexaSparseNoSolverSelected:
        return "the solver was not configured to execute";
    default:
        return S + " with " + P + " solver stopped at iteration " + k + " with a relative residual of " +
               rel + " due to an unknown error";
    }
}

// bufsize must be at least 1 because copyText always writes buf[bufsize - 1]; 0 or a negative size
// is an argument error.
void checkBuffer(const char* buf, int bufsize) {
    if (buf == nullptr) ArgumentException::raise("buf != 0");
    if (bufsize < 1) ArgumentException::raise("bufsize > 0");
}

void getResultString(const Context& context, const vexaSparseResult* result, char* buf, int bufsize) {
    // The result is checked before the buffer, so when both are null the message names result.
    if (result == nullptr) ArgumentException::raise("result != 0");
    checkBuffer(buf, bufsize);
    // The whole report is built first; a short buffer receives only its first bufsize - 1 bytes
    // followed by the NUL.
    copyText(resultString(context, *result), buf, bufsize);
}

// The context is unused: the configuration text depends only on the struct.
void getConfigString(const Context&, const vexaSparseConfig* config, char* buf, int bufsize) {
    if (config == nullptr) ArgumentException::raise("config != 0");
    checkBuffer(buf, bufsize);
    copyText(configString(*config), buf, bufsize);
}

} // namespace Iterative
