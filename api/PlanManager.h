// Plan creation, look-up, destruction and the component setters. A setter builds
// and checks the new component before touching the plan, so a failing call leaves
// the plan exactly as it was.
#pragma once

#include "api/Plan.h"
#include "vexasparse.h"

#include <memory>
#include <string>

namespace Iterative {

Plan* createPlan(const Context& context);
Plan& getPlan(vexaSparsePlan plan);
void destroyPlan(vexaSparsePlan plan);

template <typename P, typename Options>
void setPlatform(const Context& context, vexaSparsePlan handle, const Options* options) {
    Plan& plan = getPlan(handle);
    auto platform = std::make_shared<P>(context, options);
    plan.setPlatform(platform);
    plan.getPreconditioner().reset();
}

template <typename S, typename Options> void setSolver(const Context&, vexaSparsePlan handle, const Options* options) {
    Plan& plan = getPlan(handle);
    auto solver = std::make_shared<S>(options);
    solver->parameterCheck();
    plan.setSolver(solver);
}

template <typename P, typename Options>
void setPreconditioner(const Context&, vexaSparsePlan handle, const Options* options) {
    Plan& plan = getPlan(handle);
    auto preconditioner = std::make_shared<P>(options);
    preconditioner->parameterCheck();
    plan.setPreconditioner(preconditioner);
}

void setUserDefinedPreconditioner(const Context& context, vexaSparsePlan handle,
                                  const vexaSparseUserDefinedOptions* options, void* userData);

// Attaches an already checked data format: the next execution prepares it and
// generates the preconditioner again.
void setData(vexaSparsePlan handle, std::shared_ptr<DataFormatBase> format);

// The five plan texts.
enum class PlanText { Plan, DataFormat, Platform, Preconditioner, Solver };
void getPlanString(const Context& context, vexaSparsePlan handle, PlanText which, char* buf, int bufsize);

} // namespace Iterative
