#include "api/PlanManager.h"

#include "api/Exceptions.h"
#include "api/SafeInterface.h"
#include "api/Texts.h"
#include "preconditioners/UserDefinedPreconditioner.h"

namespace Iterative {

Plan* createPlan(const Context& context) { return new Plan(context); }

Plan& getPlan(vexaSparsePlan plan) {
    if (plan == nullptr) PlanException::raise("null plan");
    return *reinterpret_cast<Plan*>(plan);
}

void destroyPlan(vexaSparsePlan plan) { delete &getPlan(plan); }

void setUserDefinedPreconditioner(const Context&, vexaSparsePlan handle, const vexaSparseUserDefinedOptions* options,
                                  void* userData) {
    Plan& plan = getPlan(handle);
    auto preconditioner = std::make_shared<UserDefinedPreconditioner>(options, userData);
    preconditioner->parameterCheck();
    plan.setPreconditioner(preconditioner);
}

void setData(vexaSparsePlan handle, std::shared_ptr<DataFormatBase> format) {
    Plan& plan = getPlan(handle);
    plan.setDataFormat(std::move(format));
    plan.getPlatform().clearPrepared();
    plan.getPreconditioner().reset();
}

void getPlanString(const Context&, vexaSparsePlan handle, PlanText which, char* buf, int bufsize) {
    const Plan& plan = getPlan(handle);
    checkBuffer(buf, bufsize);
    std::string text;
    switch (which) {
    case PlanText::Plan:
        text = "Data Format    : " + plan.dataFormatName() + "\n" + "Platform       : " + plan.getPlatformName() +
               "\n" + "Preconditioner : " + plan.preconditionerName() + "\n" + "Solver         : " + plan.solverName();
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
