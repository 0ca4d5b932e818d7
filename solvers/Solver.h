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
template <typename T> struct LinearSystem {
    const Matrix<T>* A = nullptr;
    const Vector<T>* b = nullptr;
    std::shared_ptr<Vector<T>> product; // A x, made at its first use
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
        bestIteration_ = 0;
        bestResidual_ = std::numeric_limits<double>::max();
        bestIsTrue_ = true;
        lastFromRecurrence_ = false;
        best_ = {};
        system_ = {};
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

protected:
    // r <- b - A x (or b with x <- 0 without an initial guess), first residual,
    // history, best iterate, exit tests.
    template <typename T> void iteration0(const Matrix<T>& A, Vector<T>& x, const Vector<T>& b, Vector<T>& r);
    // The convergence step after an iteration, on the method's residual r.
    template <typename T> void checkConvergence(Vector<T>& x, const Vector<T>& r);
    // The convergence step when the method already knows ||r||; fromRecurrence
    // marks a norm not measured from b - A x.
    template <typename T>
    void checkConvergence(Vector<T>& x, double absoluteResidual, bool fromRecurrence = false);
    // The convergence step on a residual the method updates by recurrence, which
    // drifts from b - A x. Before a convergence is claimed r is replaced by
    // b - A x and the step runs on that; returns true when r was replaced, and the
    // method must then restart its recurrence from r.
    template <typename T> [[nodiscard]] bool checkRecurrence(Vector<T>& x, Vector<T>& r);
    // The same with ||r|| already known (from a fused update of r).
    template <typename T> [[nodiscard]] bool checkRecurrence(Vector<T>& x, Vector<T>& r, double norm);
    // Whether a residual norm meets the relative or the absolute tolerance.
    bool meetsTolerance(double absoluteResidual) const;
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
    template <typename T> [[noreturn]] void finish(Vector<T>& x, vexaSparseFlag flag);
    // A scalar the recurrence divides by must be finite and non-zero (for complex
    // values: either part non-zero); otherwise the solve ends with a breakdown.
    template <typename S> static bool degenerate(const S& value) {
        return !vexa::IsFinite(value) || value == S(0);
    }
    template <typename T, typename S> void breakdownIfDegenerate(Vector<T>& x, const S& value) {
        if (degenerate(value)) finish(x, vexaSparseBreakdown);
    }
    // Counts an update as stagnating when it is negligible against ||x||.
    void updateStagnation(bool negligible);

    int stagnationCount_ = 0;
    int bestIteration_ = 0;
    double bestResidual_ = std::numeric_limits<double>::max();
    bool bestIsTrue_ = true;          // bestResidual_ was measured from b - A x, not by a recurrence
    bool lastFromRecurrence_ = false; // the last residual tested came from a recurrence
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
