#include "solvers/Solver.h"

#include "api/Context.h"
#include "api/Monitor.h"
#include "data/Matrix.h"
#include "data/ScalarTypes.h"
#include "data/Vector.h"

namespace Iterative {

namespace {
// Below this first residual the relative residual is reported as 0, in every precision.
constexpr double tinyResidual = 2.220446049250313e-16;
} // namespace

template <typename T>
void Solver::iteration0(const Matrix<T>& A, Vector<T>& x, const Vector<T>& b, Vector<T>& r) {
    auto& system = system_.get<T>();
    system = std::make_shared<LinearSystem<T>>();
    system->A = &A;
    system->b = &b;
    if (config_->useInitialGuess) {
        trueResidual(x, r);
    } else {
        r.copy_(b);
        x.fill_(T(0));
    }
    checkConvergence(x, r);
}

template <typename T> void Solver::checkConvergence(Vector<T>& x, const Vector<T>& r) {
    checkConvergence(x, static_cast<double>(r.nrm2_()));
}

template <typename T>
void Solver::checkConvergence(Vector<T>& x, double absoluteResidual, bool fromRecurrence) {
    result_->absoluteResidual = absoluteResidual;
    lastFromRecurrence_ = fromRecurrence;
    if (result_->iterations == 0) result_->initialResidual = absoluteResidual;
    setRelativeResidual();
    if (config_->residualVector) updateResidualVector();
    if (config_->useBestAnswer) storeBest(x, fromRecurrence);
    checkExitCondition(x);
}

template <typename T> bool Solver::checkRecurrence(Vector<T>& x, Vector<T>& r) {
    return checkRecurrence(x, r, static_cast<double>(r.nrm2_()));
}

template <typename T> bool Solver::checkRecurrence(Vector<T>& x, Vector<T>& r, double norm) {
    if (!meetsTolerance(norm)) {
        checkConvergence(x, norm, true);
        return false;
    }
    // Rounding in the updates lets the recurrence run below what x achieves: a
    // convergence is only claimed on b - A x, at one product per claim.
    trueResidual(x, r);
    checkConvergence(x, r);
    return true;
}

bool Solver::meetsTolerance(double absoluteResidual) const {
    const double relative =
        result_->initialResidual <= tinyResidual ? 0.0 : absoluteResidual / result_->initialResidual;
    return relative <= config_->relativeTolerance || absoluteResidual <= config_->absoluteTolerance;
}

template <typename T> Vector<T>& Solver::product(const Vector<T>& x) {
    LinearSystem<T>& system = *system_.get<T>();
    if (!system.product) system.product = system.b->clone_();
    system.A->mvm_(TransOp::NoTrans, T(1), x, T(0), *system.product);
    return *system.product;
}

template <typename T> void Solver::trueResidual(const Vector<T>& x, Vector<T>& r) {
    Vector<T>& Ax = product(x);
    r.copy_(*system_.get<T>()->b);
    r.axpy_(T(-1), Ax); // r = b - A x
}

template <typename T> double Solver::trueResidualNorm(const Vector<T>& x) {
    Vector<T>& r = product(x);
    r.scal_(T(-1));
    r.axpy_(T(1), *system_.get<T>()->b); // r = b - A x
    return r.nrm2_();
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

template <typename T> void Solver::storeBest(const Vector<T>& x, bool fromRecurrence) {
    if (!(result_->absoluteResidual < bestResidual_)) return;
    auto& best = best_.get<T>();
    if (!best || best->n() != x.n()) best = x.clone_();
    bestResidual_ = result_->absoluteResidual;
    bestIsTrue_ = !fromRecurrence;
    bestIteration_ = result_->iterations;
    best->copy_(x);
}

template <typename T> void Solver::finish(Vector<T>& x, vexaSparseFlag flag) {
    // Without a recorded best iterate (every residual so far was NaN or infinite)
    // the last iterate and its residual stand.
    if (config_->useBestAnswer && best_.get<T>()) {
        x.copy_(*best_.get<T>());
        // The best iterate was chosen by a recurrence residual: it is reported
        // with the residual it really has.
        if (!bestIsTrue_ && system_.get<T>()) {
            bestResidual_ = trueResidualNorm(x);
            bestIsTrue_ = true;
        }
        result_->absoluteResidual = bestResidual_;
        setRelativeResidual();
        result_->iterations = bestIteration_;
    } else if (lastFromRecurrence_ && system_.get<T>()) {
        // A solve that ends without converging on a recurrence residual reports the
        // residual its x really has (one product), in the result and the history.
        result_->absoluteResidual = trueResidualNorm(x);
        setRelativeResidual();
        if (config_->residualVector) updateResidualVector();
    }
    system_.get<T>().reset(); // the solve ends: its work vector goes now
    throw flag;
}

void Solver::updateStagnation(bool negligible) {
    if (!config_->useStagnationCheck) return;
    stagnationCount_ = negligible ? stagnationCount_ + 1 : 0;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Solver::iteration0(const Matrix<T>&, Vector<T>&, const Vector<T>&, Vector<T>&);            \
    template void Solver::checkConvergence(Vector<T>&, const Vector<T>&);                                    \
    template void Solver::checkConvergence(Vector<T>&, double, bool);                                        \
    template bool Solver::checkRecurrence(Vector<T>&, Vector<T>&);                                           \
    template bool Solver::checkRecurrence(Vector<T>&, Vector<T>&, double);                                   \
    template void Solver::trueResidual(const Vector<T>&, Vector<T>&);                                        \
    template void Solver::checkExitCondition(Vector<T>&);                                                    \
    template void Solver::storeBest(const Vector<T>&, bool);                                                 \
    template void Solver::finish(Vector<T>&, vexaSparseFlag);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
