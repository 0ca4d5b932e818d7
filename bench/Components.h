// The solver and preconditioner of a benchmark run, named as the peers' drivers name
// them, set through the library's catalogue. GMRES restarts every kGmresRestart
// steps: the peers count its inner steps, this library its cycles.
#pragma once

#include "api/Catalogue.h"
#include "vexasparse.h"

#include <string>

namespace bench {

constexpr int kGmresRestart = 20;

// Inner steps per iteration the library reports.
inline int stepsPerIteration(const std::string& solver) {
    return solver == "gmres" ? kGmresRestart : 1;
}

// Sets both on the plan ("amg-single": amg with its single-precision hierarchy; "amg-w": amg with
// W-cycles); on failure returns the
// status and names the step in `what`
// ("unknown solver ..." with status vexaSparseArgumentError where the name is not in the catalogue).
inline vexaSparseStatus setComponents(vexaSparseHandle h, vexaSparsePlan plan, const std::string& solver,
                                      const std::string& precond, std::string& what) {
    namespace cat = vexasparse::catalogue;
    const cat::Entry* s = cat::find(cat::Kind::Solver, solver);
    // The peers' drivers name block Jacobi "bjacobi".
    const bool single = precond == "amg-single", wCycle = precond == "amg-w";
    const cat::Entry* p = cat::find(cat::Kind::Preconditioner, precond == "bjacobi" ? "blockjacobi"
                                                               : single || wCycle   ? "amg"
                                                                                    : precond);
    if (!s || !p) {
        what = !s ? "unknown solver " + solver : "unknown preconditioner " + precond;
        return vexaSparseArgumentError;
    }
    cat::Settings settings;
    settings.restart = kGmresRestart;
    what = "solver";
    if (const vexaSparseStatus status = s->set(h, plan, settings); status != vexaSparseNoError) return status;
    what = "preconditioner";
    cat::Settings precondSettings;
    if (single) precondSettings.mixedPrecision = 1;
    if (wCycle) precondSettings.cycle = 1;
    return p->set(h, plan, precondSettings);
}

} // namespace bench
