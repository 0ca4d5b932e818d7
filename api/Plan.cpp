/*
 * Gives a new plan a placeholder for each component, so every getter and name works before the
 * caller replaces them.
 */
#include "api/Plan.h"

#include "platform/HostPlatform.h"
#include "preconditioners/NoPreconditioner.h"
#include "solvers/NoSolver.h"

namespace Iterative {

Plan::Plan(const Context& context) : context_(context) {
    dataFormat_ = std::make_shared<NoDataFormat>();
    platform_ = std::make_shared<HostPlatform>(context, nullptr);
    preconditioner_ = std::make_shared<NoPreconditioner>(nullptr);
    solver_ = std::make_shared<NoSolver>(nullptr);
}

} // namespace Iterative
