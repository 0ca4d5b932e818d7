// Plan execution: the one place where data, platform, preconditioner and solver
// meet. Its outcome is always raised as a status carrying the summary sentence.
#pragma once

#include "vexasparse.h"

namespace Iterative {

class Context;

void executePlan(Context& context, vexaSparsePlan plan, const vexaSparseConfig* config,
                 vexaSparseResult* result);

} // namespace Iterative
