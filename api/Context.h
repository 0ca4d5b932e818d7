// The object behind a library handle: a worker thread that runs every job of the
// handle, the API mutex that serialises calls, the last status text, the component
// names of past executions, the interrupt flag (in the handle's slot of the
// handle table) and the monitors of the running execution.
#pragma once

#include "vexasparse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Iterative {

namespace Cublas {
class Context;
}
namespace Cusparse {
class Context;
}

class MonitorRun;
struct HandleSlot;

// Component names of one execution.
struct ExtendedInfo {
    std::string dataFormat;
    std::string platform;
    std::string preconditioner;
    std::string solver;
    // With useBestAnswer, the iteration of the iterate returned; -1 otherwise.
    int bestIteration = -1;
    bool sameNames(const ExtendedInfo& o) const {
        return dataFormat == o.dataFormat && platform == o.platform && preconditioner == o.preconditioner &&
               solver == o.solver;
    }
};

class Context {
public:
    using Job = std::function<void(Context&)>;

    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Runs the job on the worker thread and returns when it has finished; an
    // exception thrown by the job is rethrown here with its dynamic type.
    void execute(const Job& job);

    std::mutex& getMutex();
    // True on the handle's worker thread: in a callback of a running job.
    bool onWorker() const;

    void setLastStatusString(const std::string& text);
    std::string getLastStatusString() const;

    void setInterrupt();
    // Test and clear: a request is consumed by the first check that sees it. While the
    // running execution agrees on stop requests across processes it answers false: the
    // request is then consumed by the agreement (takeInterrupt), so that a request
    // arriving between the two cannot stop this process alone.
    bool checkInterupt() const;
    bool takeInterrupt() const;
    void setInterruptsAgreed(bool agreed) { interruptsAgreed_ = agreed; }

    // The monitors of the execution running on the worker, null between executions.
    // Only the worker thread touches them.
    void setMonitor(MonitorRun* run) { monitor_ = run; }
    MonitorRun* monitor() const { return monitor_; }

    // The handle value of this context: unique for the life of the process, so a
    // plan records it to know its handle.
    vexaSparseHandle handle() const { return reinterpret_cast<vexaSparseHandle>(handle_); }
    // Clears an interrupt request left when an execution ends: a request made while
    // it ran belonged to it.
    void clearInterrupt() const;

    // The handle's cuBLAS and cuSPARSE handles, created on first request on the
    // device current then, and released after the worker thread has stopped.
    // Objects on the device share them.
    std::shared_ptr<Cublas::Context> cublasCtx() const;
    std::shared_ptr<Cusparse::Context> cusparseCtx() const;

    // Records the names of one more execution; returns its 1-based id. The names of
    // the last 4096 executions are kept (executions with the same names share one copy).
    unsigned addExtendedInfo(const ExtendedInfo& info);
    // Id 0, an id past the end or one older than the last 4096 gives "Unknown" four times.
    ExtendedInfo getExtendedInfo(unsigned id) const;

private:
    struct Impl;
    std::uintptr_t handle_ = 0;
    HandleSlot* slot_;
    MonitorRun* monitor_ = nullptr;
    bool interruptsAgreed_ = false;
    std::shared_ptr<Impl> impl_;
};

Context* createContext();
// The context of a live handle (issued by createContext and not destroyed); raises
// the handle error for anything else. Nothing keeps it alive: calls that can race
// with a destroy hold a HandlePin instead.
Context& getContext(vexaSparseHandle handle);
// True for a live handle; never touches the memory handle points to.
bool isLiveHandle(vexaSparseHandle handle) noexcept;
// The context whose worker is the calling thread, or null: a callback of a running
// job asks for it without touching any other context.
Context* workerContext() noexcept;
// Raises the handle error for anything but a live handle. Called from a callback of
// one of the handle's own jobs, sets the busy text and returns false. Otherwise waits
// until the calls running or waiting on the handle have left, destroys it and returns
// true; of two racing calls for one handle only one destroys it.
bool destroyContext(vexaSparseHandle handle);

// The text of a call made from a callback of a running job on that job's handle.
extern const char* const busyHandleText;

} // namespace Iterative
