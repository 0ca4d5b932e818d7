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
// W-cycles; "amg-rs": amg with classical coarsening and hybrid Gauss-Seidel, "amg-rs-single" the
// same with the single-precision hierarchy); on failure returns the
// status and names the step in `what`
// ("unknown solver ..." with status vexaSparseArgumentError where the name is not in the catalogue).
inline vexaSparseStatus setComponents(vexaSparseHandle h, vexaSparsePlan plan, const std::string& solver,
                                      const std::string& precond, std::string& what) {
    namespace cat = vexasparse::catalogue;
    const cat::Entry* s = cat::find(cat::Kind::Solver, solver);
    // The peers' drivers name block Jacobi "bjacobi".
    const bool classical = precond == "amg-rs" || precond == "amg-rs-single";
    const bool single = precond == "amg-single" || precond == "amg-rs-single", wCycle = precond == "amg-w";
    const cat::Entry* p = cat::find(cat::Kind::Preconditioner, precond == "bjacobi"            ? "blockjacobi"
                                                               : single || wCycle || classical ? "amg"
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
    if (classical) {
        precondSettings.coarsening = 1;
        precondSettings.smoother = 3;
    }
    return p->set(h, plan, precondSettings);
}

} // namespace bench
