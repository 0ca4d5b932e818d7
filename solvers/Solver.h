// The base of every iterative method: the bookkeeping of the result record, the
// ordered exit tests, the best iterate and the way a solve ends (by throwing its
// vexaSparseFlag). A method supplies only its recurrences, its breakdown tests and
// its stagnation measure.
#pragma once

#include "cudalib/HighResolutionTimer.h"
#include "data/Complex.h"
#include "data/ScalarTypes.h"
#include "data/TypedContainer.h"
#include "vexasparse.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace Iterative {

class Context;
class Platform;
class Preconditioner;
template <typename T> class Vector;
template <typename T> class Matrix;

// The system of the solve in progress, kept from iteration0 on to measure b - A x.
// When the first residual is far from 1 in size the solve runs on b and x scaled by a
// power of two (exact), so that inner products neither overflow nor underflow: b then
// points to the scaled copy.
template <typename T> struct LinearSystem {
    const Matrix<T>* A = nullptr;
    const Vector<T>* b = nullptr;
    std::shared_ptr<Vector<T>> scaledB;   // b times the scale, when the solve is scaled
    std::shared_ptr<Vector<T>> product;   // A x, made at its first use
    std::shared_ptr<Vector<T>> floorBest; // the iterate of the smallest residual of a failed claim
};

// What a residual handed to the convergence step measures.
enum class Measured {
    TrueResidual, // ||b - A x||
    Recurrence,   // a recurrence that drifts from b - A x
    Claim,        // ||b - A x|| measured because the method's own estimate met the tolerance
};

class Solver {
public:
    virtual ~Solver() = default;
    virtual void parameterCheck() const = 0;
    virtual std::string name() const = 0;
#define VEXA_DETAILS(T)                                                                                      \
    virtual void details(const Platform&, const Preconditioner&, const Matrix<T>& A, const Vector<T>& b,     \
                         Vector<T>& x) = 0;
    VEXA_FOR_EACH_SCALAR(VEXA_DETAILS)
#undef VEXA_DETAILS

    // Set by plan execution before each solve. Each solve starts afresh: a best
    // iterate or stagnation count left by an earlier execution must not leak into it.
    void bind(Context* context, const vexaSparseConfig* config, vexaSparseResult* result) {
        ctx_ = context;
        config_ = config;
        result_ = result;
        stagnationCount_ = 0;
        bestIteration_ = -1;
        bestResidual_ = std::numeric_limits<double>::max();
        bestIsTrue_ = true;
        lastFromRecurrence_ = false;
        unmeasured_ = false;
        interruptPending_ = false;
        unscale_ = 1.0;
        floorIteration_ = 0;
        floorClaims_ = 0;
        floorIdle_ = 0;
        floorResidual_ = std::numeric_limits<double>::max();
        floorStop_ = false;
        floorBestIteration_ = -1;
        best_ = {};
        system_ = {};
    }
    // Called by iteration0, before x is changed, when the first residual is not
    // finite: raises the error naming a NaN or infinity of b or of the initial guess,
    // returns when they are finite (A x0 overflowed: the exit tests then decide).
    // A solve with finite data pays nothing, as the first residual's norm is needed anyway.
    void setInputCheck(std::function<void()> check) {
        inputCheck_ = std::move(check);
    }
    void restartTimer() {
        timer_.restart();
    }

    const Context* ctx() const {
        return ctx_;
    }
    const vexaSparseConfig* config() const {
        return config_;
    }
    vexaSparseResult* result() {
        return result_;
    }
    // The iteration of the iterate the last solve returned under useBestAnswer; -1
    // without it or when no iterate was recorded. result.iterations counts the
    // iterations performed.
    int bestIteration() const {
        return bestIteration_;
    }

protected:
    // r <- b - A x (or b with x <- 0 without an initial guess), first residual,
    // history, best iterate, exit tests. From here on the method works on b and x
    // scaled as LinearSystem describes; every norm it hands to the framework is in
    // those units, and finish scales x back.
    template <typename T> void iteration0(const Matrix<T>& A, Vector<T>& x, const Vector<T>& b, Vector<T>& r);
    // The right-hand side of the solve in progress (b, or its scaled copy).
    template <typename T> const Vector<T>& rhs() const {
        return *system_.get<T>()->b;
    }
    // The convergence step after an iteration, on the method's residual r.
    template <typename T> void checkConvergence(Vector<T>& x, const Vector<T>& r);
    // The convergence step when the method already knows ||r||.
    template <typename T>
    void checkConvergence(Vector<T>& x, double norm, Measured measured = Measured::TrueResidual);
    // The convergence step on a residual the method updates by recurrence, which
    // drifts from b - A x. Before a convergence is claimed r is replaced by
    // b - A x and the step runs on that; returns true when r was replaced, and the
    // method must then restart its recurrence from r.
    template <typename T> [[nodiscard]] bool checkRecurrence(Vector<T>& x, Vector<T>& r);
    // The same with ||r|| already known (from a fused update of r).
    template <typename T> [[nodiscard]] bool checkRecurrence(Vector<T>& x, Vector<T>& r, double norm);
    // Whether a residual norm meets the relative or the absolute tolerance.
    bool meetsTolerance(double norm) const;
    // Whether the run-time limit is reached or an interrupt is requested: tested at
    // the inner steps of a cycle (GMRES, BiCGSTAB(l)), which then ends with the steps
    // done so far and reaches the exit tests. A request taken here stays pending for them.
    bool stopRequested();
    // r <- b - A x with the system of the solve in progress.
    template <typename T> void trueResidual(const Vector<T>& x, Vector<T>& r);
    // ||b - A x||, in the framework's work vector.
    template <typename T> double trueResidualNorm(const Vector<T>& x);
    // A x in a work vector of the framework, valid until the next call.
    template <typename T> Vector<T>& product(const Vector<T>& x);
    void setRelativeResidual();
    void updateResidualVector();
    template <typename T> void checkExitCondition(Vector<T>& x);
    template <typename T> void storeBest(const Vector<T>& x, bool fromRecurrence);
    // The bounded work after a failed claim (see the .cpp).
    template <typename T> void floorTest(const Vector<T>& x, Measured measured);
    // Ends the solve. A method that ends it by a breakdown calls breakdown instead:
    // x may have moved since the last convergence step.
    template <typename T> [[noreturn]] void finish(Vector<T>& x, vexaSparseFlag flag);
    template <typename T> [[noreturn]] void breakdown(Vector<T>& x) {
        unmeasured_ = true;
        finish(x, vexaSparseBreakdown);
    }
    // A scalar the recurrence divides by must be finite and non-zero (for complex
    // values: either part non-zero); otherwise the solve ends with a breakdown.
    template <typename S> static bool degenerate(const S& value) {
        return !vexa::IsFinite(value) || value == S(0);
    }
    template <typename T, typename S> void breakdownIfDegenerate(Vector<T>& x, const S& value) {
        if (degenerate(value)) breakdown(x);
    }
    // Every scalar that goes into x must be finite: a NaN or infinity stops the solve
    // before x takes it, so that x stays the last finite iterate.
    template <typename T, typename S> void breakdownIfNotFinite(Vector<T>& x, const S& value) {
        if (!vexa::IsFinite(value)) breakdown(x);
    }
    // Counts an update as stagnating when it is negligible against ||x||.
    void updateStagnation(bool negligible);

    int stagnationCount_ = 0;
    int bestIteration_ = -1;
    double bestResidual_ = std::numeric_limits<double>::max();
    bool bestIsTrue_ = true;          // bestResidual_ was measured from b - A x, not by a recurrence
    bool lastFromRecurrence_ = false; // the last residual tested came from a recurrence
    bool unmeasured_ = false;         // x moved after the last residual tested
    bool interruptPending_ = false;   // an interrupt request taken at an inner step
    double unscale_ = 1.0;            // a norm of the scaled solve times this is the caller's
    int floorIteration_ = 0;          // iteration of the first failed claim at the current floor
    int floorClaims_ = 0;             // failed claims at the current floor
    int floorIdle_ = 0;               // failed claims in a row that lowered no residual
    double floorResidual_ = std::numeric_limits<double>::max(); // smallest true residual of a failed claim
    bool floorStop_ = false;                                    // the floor test ends the solve
    int floorBestIteration_ = -1;                               // iteration of the iterate kept for the floor
    std::function<void()> inputCheck_;
    cudalib::HighResolutionTimer timer_;
    Context* ctx_ = nullptr;
    const vexaSparseConfig* config_ = nullptr;
    vexaSparseResult* result_ = nullptr;
    TypedContainer<Vector> best_;
    TypedContainer<LinearSystem> system_;
};

// Forwards the four details overloads of Derived to its member template details_.
template <typename Derived> class SolverBase : public Solver {
public:
#define VEXA_FORWARD(T)                                                                                      \
    void details(const Platform& p, const Preconditioner& m, const Matrix<T>& A, const Vector<T>& b,         \
                 Vector<T>& x) override {                                                                    \
        static_cast<Derived*>(this)->details_(p, m, A, b, x);                                                \
    }
    VEXA_FOR_EACH_SCALAR(VEXA_FORWARD)
#undef VEXA_FORWARD
};

} // namespace Iterative
