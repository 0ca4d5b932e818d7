#include "solvers/Solver.h"

#include "api/Context.h"
#include "api/Monitor.h"
#include "data/Matrix.h"
#include "data/Vector.h"

namespace Iterative {

namespace {
// Below this first residual the relative residual is reported as 0, in every precision.
constexpr double tinyResidual = 2.220446049250313e-16;
} // namespace

template <typename T> void Solver::iteration0(const Matrix<T>& A, Vector<T>& x, const Vector<T>& b, Vector<T>& r) {
    r.copy_(b);
    if (config_->useInitialGuess) {
        // r = b - A x
        auto scratch = b.clone_();
        A.mvm_(TransOp::NoTrans, T(1), x, T(0), *scratch);
        r.axpy_(T(-1), *scratch);
    } else {
        x.fill_(T(0));
    }
    checkConvergence(x, r);
}

template <typename T> void Solver::checkConvergence(Vector<T>& x, const Vector<T>& r) {
    checkConvergence(x, static_cast<double>(r.nrm2_()));
}

template <typename T> void Solver::checkConvergence(Vector<T>& x, double absoluteResidual) {
    result_->absoluteResidual = absoluteResidual;
    if (result_->iterations == 0) result_->initialResidual = absoluteResidual;
    setRelativeResidual();
    if (config_->residualVector) updateResidualVector();
    if (config_->useBestAnswer) storeBest(x);
    checkExitCondition(x);
}

void Solver::setRelativeResidual() {
    if (result_->initialResidual <= tinyResidual)
        result_->relativeResidual = 0;
    else
        result_->relativeResidual = result_->absoluteResidual / result_->initialResidual;
}

void Solver::updateResidualVector() {
    if (result_->residualVector) result_->residualVector[result_->iterations] = result_->relativeResidual;
}

template <typename T> void Solver::checkExitCondition(Vector<T>& x) {
    const vexaSparseConfig& c = *config_;
    const vexaSparseResult& r = *result_;
    // The caller's monitors see every residual test, the one that ends the solve included.
    const bool monitorStop = ctx_ && monitorAsksToStop(*ctx_, r, x);
    if (r.relativeResidual <= c.relativeTolerance) finish(x, vexaSparseRelativeConvergence);
    if (r.absoluteResidual <= c.absoluteTolerance) finish(x, vexaSparseAbsoluteConvergence);
    if (r.relativeResidual >= c.divergenceTolerance) finish(x, vexaSparseDivergence);
    if (r.iterations >= c.maxIterations) finish(x, vexaSparseMaxIterationsReached);
    if (stagnationCount_ > 4) finish(x, vexaSparseStagnation);
    if (c.maxRuntime != 0 && timer_.elapsed() >= c.maxRuntime) finish(x, vexaSparseMaxRuntimeExceeded);
    if ((ctx_ && ctx_->checkInterupt()) || monitorStop) finish(x, vexaSparseUserInterrupted);
}

template <typename T> void Solver::storeBest(const Vector<T>& x) {
    if (!(result_->absoluteResidual < bestResidual_)) return;
    auto& best = best_.get<T>();
    if (!best || best->n() != x.n()) best = x.clone_();
    bestResidual_ = result_->absoluteResidual;
    bestIteration_ = result_->iterations;
    best->copy_(x);
}

template <typename T> void Solver::finish(Vector<T>& x, vexaSparseFlag flag) {
    // Without a recorded best iterate (every residual so far was NaN or infinite)
    // the last iterate and its residual stand.
    if (config_->useBestAnswer && best_.get<T>()) {
        result_->absoluteResidual = bestResidual_;
        setRelativeResidual();
        result_->iterations = bestIteration_;
        x.copy_(*best_.get<T>());
    }
    throw flag;
}

void Solver::updateStagnation(bool negligible) {
    if (!config_->useStagnationCheck) return;
    stagnationCount_ = negligible ? stagnationCount_ + 1 : 0;
}

#define VEXA_INSTANTIATE(T)                                                                                          \
    template void Solver::iteration0(const Matrix<T>&, Vector<T>&, const Vector<T>&, Vector<T>&);                    \
    template void Solver::checkConvergence(Vector<T>&, const Vector<T>&);                                            \
    template void Solver::checkConvergence(Vector<T>&, double);                                                      \
    template void Solver::checkExitCondition(Vector<T>&);                                                            \
    template void Solver::storeBest(const Vector<T>&);                                                               \
    template void Solver::finish(Vector<T>&, vexaSparseFlag);
VEXA_INSTANTIATE(float)
VEXA_INSTANTIATE(double)
VEXA_INSTANTIATE(vexa::Complex<float>)
VEXA_INSTANTIATE(vexa::Complex<double>)
#undef VEXA_INSTANTIATE

} // namespace Iterative
