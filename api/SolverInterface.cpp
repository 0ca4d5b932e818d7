/*
 * Carries out one execution of a plan. executePlan resolves the plan and picks the element type
 * from the data format's type code. doExecutePlan casts the format to that type and records the
 * component names. SolverInterface then fills the result phase by phase and ends by raising a
 * status exception that carries the summary sentence.
 */
#include "api/SolverInterface.h"

#include "api/Context.h"
#include "api/DefaultValues.h"
#include "api/Exceptions.h"
#include "api/Monitor.h"
#include "api/Options.h"
#include "api/PlanManager.h"
#include "api/Texts.h"
#include "cudalib/HighResolutionTimer.h"
#include "data/Matrix.h"
#include "data/Vector.h"

#include <cstring>

namespace Iterative {

namespace {

// The solver reads its limits through result->config, so the copy made here governs the run, not
// the caller's struct. Each phase's time goes to its own result field.
template <typename T>
void SolverInterface(Context& context, const vexaSparseConfig* config, DataFormat<T>& data,
                     Platform& platform, Preconditioner& preconditioner, Solver& solver,
                     vexaSparseResult* result, const ExtendedInfo& names, const Monitors& monitors) {
    if (result == nullptr) ArgumentException::raise("result != 0");
    // Zeroing leaves extendedInfoId at 0 until the record is stored near the end, so a run that
    // raises earlier shows in resultString as not successfully executed.
    std::memset(static_cast<void*>(result), 0, sizeof(*result));
    if (config)
        result->config = *config;
    else
        SetDefault(result->config);
    checkConfig(result->config);
    result->residualVector = result->config.residualVector;

    cudalib::HighResolutionTimer timer;
    // Preparation runs only while the platform reports itself unprepared, so repeated executions
    // of one plan pay for it once. beforeSolve runs on every execution.
    if (!platform.isPrepared()) platform.agree([&] { platform.prepareData(data); });
    platform.beforeSolve(data);
    // An error from here to the end of afterSolve leaves the platform as before.
    struct Abandon {
        Platform& platform;
        bool armed = true;
        ~Abandon() {
            if (armed) platform.abandonSolve();
        }
    } abandon{platform};
    result->overheadTime = timer.elapsed();

    const Matrix<T>& A = *platform.matrix<T>();
    Vector<T>& x = *platform.solution<T>();
    const Vector<T>& b = *platform.rhs<T>();

    timer.restart();
    if (!preconditioner.isInit()) platform.agree([&] { preconditioner.generate(context, platform, A); });
    result->preconditionerTime = timer.elapsed();

    timer.restart();
    // Sized in bytes as one vector of T, multiplied in size_t: for double and n = 1000 that is
    // 8000 bytes.
    MonitorRun monitorRun(monitors, platform, sizeof(T) * static_cast<std::size_t>(x.n()));
    solver.bind(&context, &result->config, result);
    // A NaN or infinity of the caller's b or initial guess is an argument error naming it.
    const bool initialGuess = result->config.useInitialGuess != 0;
    // The check holds references to this call's platform and data. ForgetCheck removes it on every
    // exit, so the solver keeps no callable pointing at them.
    solver.setInputCheck(
        [&platform, &data, initialGuess] { platform.checkFiniteInputs(data, initialGuess); });
    struct ForgetCheck {
        Solver& solver;
        ~ForgetCheck() { solver.setInputCheck(nullptr); }
    } forgetCheck{solver};
    solver.restartTimer();
    try {
        const bool monitored = monitors.residual || monitors.iterate || platform.stopsTogether();
        const MonitorGuard guard(context, monitored ? &monitorRun : nullptr);
        solver.details(platform, preconditioner, A, b, x);
        // Reached only when details returns without throwing a flag, which is recorded as an
        // unknown iteration error.
        result->flag = vexaSparseUnknownIterationError;
    } catch (vexaSparseFlag flag) {
        result->flag = flag;
    }
    // Counted from the restart before MonitorRun, so monitor setup and binding are part of
    // solverTime.
    result->solverTime = timer.elapsed();

    timer.restart();
    platform.afterSolve(data);
    abandon.armed = false;
    result->overheadTime += timer.elapsed();

    ExtendedInfo record = names;
    record.bestIteration = solver.bestIteration();
    result->extendedInfoId = context.addExtendedInfo(record);
    // For example, overhead 0.2 s, preconditioner 0.5 s and solver 1.3 s give a total of 2 s.
    result->totalTime = result->overheadTime + result->preconditionerTime + result->solverTime;

    std::string summary = resultSummary(names.solver, names.preconditioner, result);
    if (record.bestIteration >= 0)
        summary += "; x is the best iterate, from iteration " + std::to_string(record.bestIteration);
    // Only the two convergence flags and vexaSparseNoSolverSelected raise NoErrorException.
    // Divergence, the limits, stagnation, breakdown, interruption and unknown values all raise
    // NonConvergenceException.
    switch (result->flag) {
    case vexaSparseRelativeConvergence:
    case vexaSparseAbsoluteConvergence:
    case vexaSparseNoSolverSelected:
        NoErrorException::raise(summary);
    default:
        NonConvergenceException::raise(summary);
    }
}

template <typename T>
void doExecutePlan(Context& context, Plan& plan, const vexaSparseConfig* config, vexaSparseResult* result) {
    // T was chosen from this format's own type code; a mismatch would throw std::bad_cast.
    auto& data = dynamic_cast<DataFormat<T>&>(plan.getDataFormat());
    // Names as they are at this execution, before anything can change them.
    const ExtendedInfo names{plan.dataFormatName(), plan.getPlatformName(), plan.preconditionerName(),
                             plan.solverName()};
    SolverInterface<T>(context, config, data, plan.getPlatform(), plan.getPreconditioner(), plan.getSolver(),
                       result, names, plan.monitors());
}

} // namespace

void executePlan(Context& context, vexaSparsePlan handle, const vexaSparseConfig* config,
                 vexaSparseResult* result) {
    // The ClearInterrupt guard is declared after this lookup, so a plan that fails to resolve
    // leaves a pending request in place.
    Plan& plan = getPlan(context, handle);
    // A request made while this execution runs belongs to it, however it ends: left
    // pending, it would stop the next execution at its start.
    struct ClearInterrupt {
        const Context& context;
        ~ClearInterrupt() { context.clearInterrupt(); }
    } clearInterrupt{context};
    // Codes 1 to 4 select float, double, complex float and complex double. Any other code, as when
    // no data was set, ends as a NoErrorException with its own sentence.
    switch (plan.getDataFormat().dataType()) {
    case 1:
        return doExecutePlan<float>(context, plan, config, result);
    case 2:
        return doExecutePlan<double>(context, plan, config, result);
    case 3:
        return doExecutePlan<vexa::Complex<float>>(context, plan, config, result);
    case 4:
        return doExecutePlan<vexa::Complex<double>>(context, plan, config, result);
    default:
        NoErrorException::raise("nothing to run as data has not yet been set");
    }
}

} // namespace Iterative
