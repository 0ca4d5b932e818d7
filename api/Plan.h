// A plan: one data format, one platform, one solver and one preconditioner,
// assembled by the caller and run by an execution.
#pragma once

#include "api/Monitor.h"
#include "data/DataFormat.h"
#include "platform/Platform.h"
#include "preconditioners/Preconditioner.h"
#include "solvers/Solver.h"

#include <memory>
#include <string>

namespace Iterative {

class Context;

class Plan {
public:
    // A new plan: no data, the host platform, no preconditioner, no solver.
    explicit Plan(const Context& context);

    void setDataFormat(std::shared_ptr<DataFormatBase> f) { dataFormat_ = std::move(f); }
    void setPlatform(std::shared_ptr<Platform> p) { platform_ = std::move(p); }
    void setPreconditioner(std::shared_ptr<Preconditioner> p) { preconditioner_ = std::move(p); }
    void setSolver(std::shared_ptr<Solver> s) { solver_ = std::move(s); }

    DataFormatBase& getDataFormat() const { return *dataFormat_; }
    Platform& getPlatform() const { return *platform_; }
    Preconditioner& getPreconditioner() const { return *preconditioner_; }
    Solver& getSolver() const { return *solver_; }

    std::string dataFormatName() const { return dataFormat_->name(); }
    std::string getPlatformName() const { return platform_->name(); }
    std::string preconditionerName() const { return preconditioner_->name(); }
    std::string solverName() const { return solver_->name(); }

    const Context& context() const { return context_; }

    // The caller's monitors, kept across changes of the components.
    Monitors& monitors() { return monitors_; }
    const Monitors& monitors() const { return monitors_; }

private:
    const Context& context_;
    Monitors monitors_;
    std::shared_ptr<DataFormatBase> dataFormat_;
    std::shared_ptr<Solver> solver_;
    std::shared_ptr<Platform> platform_;
    std::shared_ptr<Preconditioner> preconditioner_;
};

} // namespace Iterative
