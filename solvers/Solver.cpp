#include "solvers/Solver.h"

#include "api/Context.h"
#include "api/Monitor.h"
#include "data/Matrix.h"
#include "data/ScalarTypes.h"
#include "data/Vector.h"

#include <cmath>

namespace Iterative {

namespace {
// Below this first residual the relative residual is reported as 0, in every precision.
constexpr double tinyResidual = 2.220446049250313e-16;

// The power of two that brings a first residual norm near 1, or 1 when it is near
// enough already: within 2^(+-e/4) of 1 for a real type whose range is 2^(+-e), the
// inner products of the method (squares of the residual's size, times ||A||) stay
// far inside the range. A zero, tiny or non-finite norm is left as it is.
template <typename R> double scaleFor(double norm) {
    if (!(norm > tinyResidual) || !std::isfinite(norm)) return 1.0;
    int exponent = 0;
    std::frexp(norm, &exponent);
    const int limit = std::numeric_limits<R>::max_exponent / 4;
    if (exponent > -limit && exponent <= limit) return 1.0;
    return std::ldexp(1.0, -exponent);
}

template <typename T> T scalarOf(double value) {
    return T(static_cast<vexa::Real<T>>(value));
}
} // namespace

template <typename T>
void Solver::iteration0(const Matrix<T>& A, Vector<T>& x, const Vector<T>& b, Vector<T>& r) {
    auto& system = system_.get<T>();
    system = std::make_shared<LinearSystem<T>>();
    system->A = &A;
    system->b = &b;
    if (config_->useInitialGuess)
        trueResidual(x, r);
    else
        r.copy_(b);
    double norm = r.nrm2_(); // computed without overflow, as the BLAS nrm2
    if (!std::isfinite(norm) && inputCheck_) inputCheck_();
    if (!config_->useInitialGuess) x.fill_(T(0));
    const double factor = scaleFor<vexa::Real<T>>(norm);
    if (factor != 1.0) {
        // A power of two scales exactly: the scaled solve computes the scaled iterates.
        system->scaledB = b.clone_();
        system->scaledB->copy_(b);
        system->scaledB->scal_(scalarOf<T>(factor));
        system->b = system->scaledB.get();
        r.scal_(scalarOf<T>(factor));
        x.scal_(scalarOf<T>(factor));
        unscale_ = 1.0 / factor;
        norm *= factor;
    }
    checkConvergence(x, norm);
}

template <typename T> void Solver::checkConvergence(Vector<T>& x, const Vector<T>& r) {
    checkConvergence(x, static_cast<double>(r.nrm2_()));
}

template <typename T> void Solver::checkConvergence(Vector<T>& x, double norm, Measured measured) {
    result_->absoluteResidual = norm * unscale_;
    lastFromRecurrence_ = measured == Measured::Recurrence;
    unmeasured_ = false;
    if (result_->iterations == 0) result_->initialResidual = result_->absoluteResidual;
    setRelativeResidual();
    if (config_->residualVector) updateResidualVector();
    if (config_->useBestAnswer) storeBest(x, lastFromRecurrence_);
    floorTest(x, measured);
    checkExitCondition(x);
}

template <typename T> bool Solver::checkRecurrence(Vector<T>& x, Vector<T>& r) {
    return checkRecurrence(x, r, static_cast<double>(r.nrm2_()));
}

template <typename T> bool Solver::checkRecurrence(Vector<T>& x, Vector<T>& r, double norm) {
    if (!meetsTolerance(norm)) {
        checkConvergence(x, norm, Measured::Recurrence);
        return false;
    }
    // Rounding in the updates lets the recurrence run below what x achieves: a
    // convergence is only claimed on b - A x, at one product per claim.
    trueResidual(x, r);
    checkConvergence(x, static_cast<double>(r.nrm2_()), Measured::Claim);
    return true;
}

bool Solver::meetsTolerance(double norm) const {
    const double absolute = norm * unscale_;
    const double relative =
        result_->initialResidual <= tinyResidual ? 0.0 : absolute / result_->initialResidual;
    return relative <= config_->relativeTolerance || absolute <= config_->absoluteTolerance;
}

bool Solver::stopRequested() {
    if (config_->maxRuntime != 0 && timer_.elapsed() >= config_->maxRuntime) return true;
    if (!interruptPending_ && ctx_ && ctx_->checkInterupt()) interruptPending_ = true;
    return interruptPending_;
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
    // The caller's monitors see every residual test, the one that ends the solve
    // included, and the iterate in the caller's scale.
    bool monitorStop = false;
    if (ctx_ && ctx_->monitor()) {
        if (unscale_ != 1.0) x.scal_(scalarOf<T>(unscale_));
        monitorStop = monitorAsksToStop(*ctx_, r, x);
        if (unscale_ != 1.0) x.scal_(scalarOf<T>(1.0 / unscale_));
    }
    if (r.relativeResidual <= c.relativeTolerance) finish(x, vexaSparseRelativeConvergence);
    if (r.absoluteResidual <= c.absoluteTolerance) finish(x, vexaSparseAbsoluteConvergence);
    if (r.relativeResidual >= c.divergenceTolerance) finish(x, vexaSparseDivergence);
    if (r.iterations >= c.maxIterations) finish(x, vexaSparseMaxIterationsReached);
    // A NaN residual meets none of the tests above, and no iteration can mend it.
    if (!std::isfinite(r.absoluteResidual)) finish(x, vexaSparseBreakdown);
    if (stagnationCount_ > 4 || floorStop_) finish(x, vexaSparseStagnation);
    if (c.maxRuntime != 0 && timer_.elapsed() >= c.maxRuntime) finish(x, vexaSparseMaxRuntimeExceeded);
    if (interruptPending_ || (ctx_ && ctx_->checkInterupt()) || monitorStop)
        finish(x, vexaSparseUserInterrupted);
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

// The floor: a claim that fails on b - A x means the recurrence ran below what x
// achieves, and when the tolerance lies below the accuracy the problem allows,
// every restart claims and fails again. The floor is reached at the first failed
// claim, and again at each that halves the smallest true residual of the failed
// claims so far. The solve ends with stagnation at the third failed claim in a row
// that lowers that residual by nothing, or, with two failed claims at the floor,
// once it has run twice the iterations it took to reach it unless b - A x (measured
// then, one product, if the step's residual is a recurrence) halved it or meets the
// tolerance. The iterate
// of the smallest true residual is kept, and returned when it beats the last.
template <typename T> void Solver::floorTest(const Vector<T>& x, Measured measured) {
    const int k = result_->iterations;
    const auto keep = [&](double residual) {
        floorResidual_ = residual;
        floorBestIteration_ = k;
        auto& best = system_.get<T>()->floorBest;
        if (!best) best = x.clone_();
        best->copy_(x);
    };
    const auto reach = [&]() {
        floorIteration_ = k;
        floorClaims_ = 1;
        floorIdle_ = 0;
    };
    const double residual = result_->absoluteResidual;
    if (measured == Measured::Claim && !meetsTolerance(residual / unscale_)) {
        const bool lower = residual < floorResidual_;
        if (residual <= floorResidual_ / 2) {
            reach();
        } else {
            ++floorClaims_;
            floorIdle_ = lower ? 0 : floorIdle_ + 1;
        }
        if (lower) keep(residual);
        floorStop_ = floorIdle_ >= 3;
    }
    if (!floorStop_ && floorClaims_ > 1 && k >= 2 * floorIteration_) {
        const double measuredNow =
            measured == Measured::Recurrence ? unscale_ * trueResidualNorm(x) : residual;
        // A true residual that halved the floor's, or that meets the tolerance (the
        // next claim then succeeds), is progress.
        if (measuredNow <= floorResidual_ / 2 || meetsTolerance(measuredNow / unscale_)) {
            reach();
            keep(measuredNow);
        } else {
            floorStop_ = true;
        }
    }
}

template <typename T> void Solver::finish(Vector<T>& x, vexaSparseFlag flag) {
    LinearSystem<T>* system = system_.get<T>().get();
    const std::shared_ptr<Vector<T>> floorBest = system ? system->floorBest : nullptr;
    if (config_->useBestAnswer && best_.get<T>()) {
        // Without a recorded best iterate (every residual so far was NaN or infinite)
        // the last iterate and its residual stand.
        x.copy_(*best_.get<T>());
        // The best iterate was chosen by a recurrence residual: it is reported
        // with the residual it really has.
        if (!bestIsTrue_ && system) {
            bestResidual_ = unscale_ * trueResidualNorm(x);
            bestIsTrue_ = true;
        }
        if (floorBest && floorResidual_ < bestResidual_) {
            x.copy_(*floorBest);
            bestResidual_ = floorResidual_;
            bestIteration_ = floorBestIteration_;
        }
        result_->absoluteResidual = bestResidual_;
        setRelativeResidual();
    } else {
        bestIteration_ = -1;
        if ((lastFromRecurrence_ || unmeasured_) && system) {
            // A solve that ends on a recurrence residual without converging, or after x
            // moved (a breakdown), reports the residual its x really has (one
            // product), in the result and the history.
            result_->absoluteResidual = unscale_ * trueResidualNorm(x);
            setRelativeResidual();
            if (config_->residualVector) updateResidualVector();
        }
        if (floorStop_ && flag == vexaSparseStagnation && floorBest &&
            floorResidual_ < result_->absoluteResidual) {
            x.copy_(*floorBest);
            result_->absoluteResidual = floorResidual_;
            setRelativeResidual();
        }
    }
    if (unscale_ != 1.0) x.scal_(scalarOf<T>(unscale_));
    system_.get<T>().reset(); // the solve ends: its work vectors go now
    throw flag;
}

void Solver::updateStagnation(bool negligible) {
    if (!config_->useStagnationCheck) return;
    stagnationCount_ = negligible ? stagnationCount_ + 1 : 0;
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template void Solver::iteration0(const Matrix<T>&, Vector<T>&, const Vector<T>&, Vector<T>&);            \
    template void Solver::checkConvergence(Vector<T>&, const Vector<T>&);                                    \
    template void Solver::checkConvergence(Vector<T>&, double, Measured);                                    \
    template bool Solver::checkRecurrence(Vector<T>&, Vector<T>&);                                           \
    template bool Solver::checkRecurrence(Vector<T>&, Vector<T>&, double);                                   \
    template void Solver::trueResidual(const Vector<T>&, Vector<T>&);                                        \
    template void Solver::checkExitCondition(Vector<T>&);                                                    \
    template void Solver::storeBest(const Vector<T>&, bool);                                                 \
    template void Solver::floorTest(const Vector<T>&, Measured);                                             \
    template void Solver::finish(Vector<T>&, vexaSparseFlag);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
