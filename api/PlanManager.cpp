#include "api/PlanManager.h"

#include "api/Context.h"
#include "api/Exceptions.h"
#include "api/SafeInterface.h"
#include "api/Texts.h"
#include "preconditioners/UserDefinedPreconditioner.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace Iterative {

namespace {

// The live plans, each with the serial of the handle it was made on. Pointers are
// only compared here, never followed, until they are found.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, unsigned long long> plans;
};

Registry& registry() {
    static Registry* r = new Registry; // never destroyed: plans may outlive static destruction
    return *r;
}

// The serial of plan's handle, 0 when plan is not live.
unsigned long long ownerOf(vexaSparsePlan plan) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.plans.find(plan);
    return it == r.plans.end() ? 0 : it->second;
}

const char* const notLive = "invalid plan (destroyed or never created)";

} // namespace

Plan* createPlan(const Context& context) {
    auto plan = std::make_unique<Plan>(context);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.plans.emplace(plan.get(), context.serial());
    return plan.release();
}

Plan& getPlan(const Context& context, vexaSparsePlan plan) {
    if (plan == nullptr) PlanException::raise("null plan");
    const unsigned long long owner = ownerOf(plan);
    if (owner == 0) PlanException::raise(notLive);
    if (owner != context.serial()) PlanException::raise("plan of another handle");
    return *reinterpret_cast<Plan*>(plan);
}

Plan& getPlan(vexaSparsePlan plan) {
    if (plan == nullptr) PlanException::raise("null plan");
    if (ownerOf(plan) == 0) PlanException::raise(notLive);
    return *reinterpret_cast<Plan*>(plan);
}

bool destroyPlan(vexaSparsePlan plan) {
    if (plan == nullptr) PlanException::raise("null plan");
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.plans.erase(plan) == 0) return false;
    }
    delete reinterpret_cast<Plan*>(plan);
    return true;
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
    }
    copyText(text, buf, bufsize);
}

} // namespace Iterative
