// The caller's monitors: functions a plan calls after the residual test of every
// iteration (the initial residual included), with the iteration number and the
// relative residual the history records, and for the iterate monitor a host copy
// of the current iterate in the caller's ordering. A non-zero return stops the
// solve with the user-interrupt flag, as an interrupt request does.
#pragma once

#include "vexasparse.h"

#include <cstddef>
#include <memory>

namespace Iterative {

class Context;
class Platform;
template <typename T> class Vector;

// What a plan holds; null functions are not called.
struct Monitors {
    vexaSparseMonitorFunction residual = nullptr;
    void* residualData = nullptr;
    vexaSparseIterateMonitorFunction iterate = nullptr;
    void* iterateData = nullptr;
};

// The monitors of one execution, with the host buffer for the iterate, allocated
// before the solve starts (only when the iterate monitor is set).
class MonitorRun {
public:
    MonitorRun(const Monitors& monitors, const Platform& platform, std::size_t iterateBytes);
    // Calls the monitors; true when one of them asks to stop. Both are called even
    // when the first asks to stop, so that each sees every iteration. On a platform
    // whose processes stop together, the answer (with a pending interrupt request of
    // context) is the agreement of all processes.
    template <typename T>
    bool operator()(const Context& context, int iteration, double relativeResidual, const Vector<T>& x);
    bool stopsTogether() const;

private:
    Monitors monitors_;
    const Platform& platform_;
    std::unique_ptr<std::byte[]> iterate_;
};

// The solver framework's call after each residual test: the monitors of the
// execution running on context, if any; true when one asks to stop.
template <typename T>
bool monitorAsksToStop(const Context& context, const vexaSparseResult& result, const Vector<T>& x);

// Makes run the context's monitors for the lifetime of the guard.
class MonitorGuard {
public:
    MonitorGuard(Context& context, MonitorRun* run);
    ~MonitorGuard();
    MonitorGuard(const MonitorGuard&) = delete;
    MonitorGuard& operator=(const MonitorGuard&) = delete;

private:
    Context& context_;
};

} // namespace Iterative
