#include "api/PlanManager.h"

#include "api/Context.h"
#include "api/Exceptions.h"
#include "api/HandleTable.h"
#include "api/SafeInterface.h"
#include "api/Texts.h"
#include "preconditioners/UserDefinedPreconditioner.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace Iterative {

namespace {

// The live plans by value, each with the handle it was made on. A plan's value is
// not its address but a number never issued twice (even, so that it is never a
// handle's value either): a destroyed plan stays refused for the life of the process.
struct Registry {
    struct Entry {
        Plan* plan;
        vexaSparseHandle owner;
    };
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, Entry> plans;
    std::uintptr_t last = 0;
};

Registry& registry() {
    static Registry* r = new Registry; // never destroyed: plans may outlive static destruction
    return *r;
}

std::uintptr_t valueOf(vexaSparsePlan plan) {
    return reinterpret_cast<std::uintptr_t>(plan);
}

// The live plan and its handle, or a null plan when plan is not live.
Registry::Entry find(vexaSparsePlan plan) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.plans.find(valueOf(plan));
    return it == r.plans.end() ? Registry::Entry{nullptr, nullptr} : it->second;
}

// Removes plan from the registry and deletes it; false when another call did first.
bool erase(vexaSparsePlan plan) {
    Plan* found = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.plans.find(valueOf(plan));
        if (it == r.plans.end()) return false;
        found = it->second.plan;
        r.plans.erase(it);
    }
    delete found;
    return true;
}

const char* const notLive = "invalid plan (destroyed or never created)";

} // namespace

vexaSparsePlan createPlan(const Context& context) {
    auto plan = std::make_unique<Plan>(context);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.last += 16;
    const std::uintptr_t value = r.last;
    r.plans.emplace(value, Registry::Entry{plan.get(), context.handle()});
    plan.release();
    return reinterpret_cast<vexaSparsePlan>(value);
}

Plan& getPlan(const Context& context, vexaSparsePlan plan) {
    if (plan == nullptr) PlanException::raise("null plan");
    const Registry::Entry entry = find(plan);
    if (entry.plan == nullptr) PlanException::raise(notLive);
    if (entry.owner != context.handle()) PlanException::raise("plan of another handle");
    return *entry.plan;
}

Plan& getPlan(vexaSparsePlan plan) {
    if (plan == nullptr) PlanException::raise("null plan");
    const Registry::Entry entry = find(plan);
    if (entry.plan == nullptr) PlanException::raise(notLive);
    return *entry.plan;
}

PlanDestruction destroyPlan(vexaSparsePlan plan) {
    if (plan == nullptr) PlanException::raise("null plan");
    const Registry::Entry entry = find(plan);
    if (entry.plan == nullptr) return PlanDestruction::NotLive;
    // From a callback of an execution on the plan's handle: that execution may be
    // running this very plan, and waiting for it would never end.
    if (Context* worker = workerContext(); worker != nullptr && worker->handle() == entry.owner) {
        worker->setLastStatusString("argument error: " + std::string(busyHandleText));
        return PlanDestruction::Busy;
    }
    // Every call that touches a plan runs under its handle's API mutex: holding it,
    // no execution or setter is using the plan.
    if (const HandlePin pin(entry.owner); pin) {
        std::lock_guard<std::mutex> lock(pin.context().getMutex());
        return erase(plan) ? PlanDestruction::Destroyed : PlanDestruction::NotLive;
    }
    // The handle is gone or going: a destroy in progress waits for the calls still
    // inside it (which may use the plan) before it ends.
    while (handleClosing(entry.owner))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return erase(plan) ? PlanDestruction::Destroyed : PlanDestruction::NotLive;
}

void setUserDefinedPreconditioner(const Context& context, vexaSparsePlan handle,
                                  const vexaSparseUserDefinedOptions* options, void* userData) {
    Plan& plan = getPlan(context, handle);
    auto preconditioner = std::make_shared<UserDefinedPreconditioner>(options, userData);
    preconditioner->parameterCheck();
    plan.setPreconditioner(preconditioner);
}

void setData(const Context& context, vexaSparsePlan handle, std::shared_ptr<DataFormatBase> format) {
    Plan& plan = getPlan(context, handle);
    plan.setDataFormat(std::move(format));
    plan.getPlatform().clearPrepared();
    plan.getPreconditioner().reset();
}

void setMonitor(const Context& context, vexaSparsePlan handle, vexaSparseMonitorFunction monitor,
                void* userData) {
    Monitors& m = getPlan(context, handle).monitors();
    m.residual = monitor;
    m.residualData = monitor ? userData : nullptr;
}

void setIterateMonitor(const Context& context, vexaSparsePlan handle,
                       vexaSparseIterateMonitorFunction monitor, void* userData) {
    Monitors& m = getPlan(context, handle).monitors();
    m.iterate = monitor;
    m.iterateData = monitor ? userData : nullptr;
}

void getPlanString(const Context& context, vexaSparsePlan handle, PlanText which, char* buf, int bufsize) {
    const Plan& plan = getPlan(context, handle);
    checkBuffer(buf, bufsize);
    std::string text;
    switch (which) {
    case PlanText::Plan:
        text = "Data Format    : " + plan.dataFormatName() + "\n" +
               "Platform       : " + plan.getPlatformName() + "\n" +
               "Preconditioner : " + plan.preconditionerName() + "\n" +
               "Solver         : " + plan.solverName();
        break;
    case PlanText::DataFormat:
        text = plan.dataFormatName();
        break;
    case PlanText::Platform:
        text = plan.getPlatformName();
        break;
    case PlanText::Preconditioner:
        text = plan.preconditionerName();
        break;
    case PlanText::Solver:
        text = plan.solverName();
        break;
    case PlanText::PreconditionerReport:
        text = plan.getPreconditioner().report();
        break;
    }
    copyText(text, buf, bufsize);
}

} // namespace Iterative
