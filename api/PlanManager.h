// Plan creation, look-up, destruction and the component setters. A setter builds
// and checks the new component before touching the plan, so a failing call leaves
// the plan exactly as it was. The library keeps the set of plans it issued, each
// with the handle it was made on, and looks a plan up there before touching it.
#pragma once

#include "api/Plan.h"
#include "vexasparse.h"

#include <memory>
#include <string>

namespace Iterative {

// A new plan of context's handle; the value handed to the caller.
vexaSparsePlan createPlan(const Context& context);
// A live plan of context's handle; raises the plan error for a null, destroyed or
// never-issued plan and for a plan of another handle.
Plan& getPlan(const Context& context, vexaSparsePlan plan);
// A live plan of any handle.
Plan& getPlan(vexaSparsePlan plan);
// Raises the plan error for a null plan. Of two racing calls for one plan only one
// destroys it. Waits for a call running on the plan's handle to end; from a callback
// of such a call, sets that handle's busy text and destroys nothing.
enum class PlanDestruction { Destroyed, NotLive, Busy };
PlanDestruction destroyPlan(vexaSparsePlan plan);

template <typename P, typename Options>
void setPlatform(const Context& context, vexaSparsePlan handle, const Options* options) {
    Plan& plan = getPlan(context, handle);
    auto platform = std::make_shared<P>(context, options);
    plan.setPlatform(platform);
    plan.getPreconditioner().reset();
}

template <typename S, typename Options>
void setSolver(const Context& context, vexaSparsePlan handle, const Options* options) {
    Plan& plan = getPlan(context, handle);
    auto solver = std::make_shared<S>(options);
    solver->parameterCheck();
    plan.setSolver(solver);
}

template <typename P, typename Options>
void setPreconditioner(const Context& context, vexaSparsePlan handle, const Options* options) {
    Plan& plan = getPlan(context, handle);
    auto preconditioner = std::make_shared<P>(options);
    preconditioner->parameterCheck();
    plan.setPreconditioner(preconditioner);
}

void setUserDefinedPreconditioner(const Context& context, vexaSparsePlan handle,
                                  const vexaSparseUserDefinedOptions* options, void* userData);

// Attaches an already checked data format: the next execution prepares it and
// generates the preconditioner again.
void setData(const Context& context, vexaSparsePlan handle, std::shared_ptr<DataFormatBase> format);

// Replaces the plan's residual monitor or iterate monitor; a null function removes it.
void setMonitor(const Context& context, vexaSparsePlan handle, vexaSparseMonitorFunction monitor,
                void* userData);
void setIterateMonitor(const Context& context, vexaSparsePlan handle,
                       vexaSparseIterateMonitorFunction monitor, void* userData);

// The five plan texts.
enum class PlanText { Plan, DataFormat, Platform, Preconditioner, Solver, PreconditionerReport };
void getPlanString(const Context& context, vexaSparsePlan handle, PlanText which, char* buf, int bufsize);

} // namespace Iterative
