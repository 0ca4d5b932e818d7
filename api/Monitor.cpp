/*
 * Runs the caller's monitors after each residual test and tells the solve whether to stop. A
 * MonitorRun copies a plan's monitors and owns the host buffer for the iterate. A MonitorGuard
 * installs the run on the context, where monitorAsksToStop finds it, and removes it when the
 * execution ends. Both templates are instantiated for each scalar type.
 */
#include "api/Monitor.h"

#include "api/Context.h"
#include "data/Complex.h"
#include "data/ScalarTypes.h"
#include "data/Vector.h"
#include "platform/Platform.h"

namespace Iterative {

MonitorRun::MonitorRun(const Monitors& monitors, const Platform& platform, std::size_t iterateBytes)
    : monitors_(monitors), platform_(platform) {
    // With no buffer the iterate monitor receives a null pointer and no copy is made.
    if (monitors_.iterate && iterateBytes > 0) iterate_ = std::make_unique<std::byte[]>(iterateBytes);
}

bool MonitorRun::stopsTogether() const {
    return platform_.stopsTogether();
}

template <typename T>
bool MonitorRun::operator()(const Context& context, int iteration, double relativeResidual,
                            const Vector<T>& x) {
    bool stop = false;
    if (monitors_.residual)
        stop = monitors_.residual(monitors_.residualData, iteration, relativeResidual) != 0;
    if (monitors_.iterate) {
        T* host = reinterpret_cast<T*>(iterate_.get());
        if (host) platform_.copyToCaller(x, host);
        // The monitor is called before `|| stop` is evaluated, so it runs even when the residual
        // monitor already asked to stop.
        stop = monitors_.iterate(monitors_.iterateData, iteration, relativeResidual, host) != 0 || stop;
    }
    // The pending interrupt is read and combined with the monitors' answer, and the platform
    // settles one shared result.
    if (platform_.stopsTogether()) stop = platform_.agreeOnStop(context.takeInterrupt() || stop);
    return stop;
}

template <typename T>
bool monitorAsksToStop(const Context& context, const vexaSparseResult& result, const Vector<T>& x) {
    MonitorRun* run = context.monitor();
    return run && (*run)(context, result.iterations, result.relativeResidual, x);
}

MonitorGuard::MonitorGuard(Context& context, MonitorRun* run) : context_(context) {
    context_.setMonitor(run);
    // Processes agree on interrupts only while a run exists on a platform that stops together; the
    // destructor turns this off again.
    context_.setInterruptsAgreed(run && run->stopsTogether());
}

MonitorGuard::~MonitorGuard() {
    context_.setMonitor(nullptr);
    context_.setInterruptsAgreed(false);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template bool MonitorRun::operator()(const Context&, int, double, const Vector<T>&);                     \
    template bool monitorAsksToStop(const Context&, const vexaSparseResult&, const Vector<T>&);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
