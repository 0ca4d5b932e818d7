// The base of every preconditioner: built from options when selected, generated
// once from the platform's prepared matrix, then applied as y = op(M^-1) x.
#pragma once

#include "data/CodeTypes.h"
#include "data/Complex.h"
#include "data/ScalarTypes.h"
#include "data/TypedContainer.h"
#include "data/Vector.h"

#include <optional>
#include <string>

namespace Iterative {

class Context;
class Platform;
template <typename T> class Vector;
template <typename T> class Matrix;

class Preconditioner {
public:
    virtual ~Preconditioner() = default;
    virtual std::string name() const = 0;
    virtual void parameterCheck() const = 0;
    // What the generated preconditioner reports about itself (the multigrid's
    // hierarchy); empty by default.
    virtual std::string report() const { return {}; }

    bool isInit() const { return initialised_; }
    void reset() { initialised_ = false; }

    // Generation sets the mark only when it succeeds, so a failed generation is
    // retried at the next execution.
    template <typename T> void generate(const Context& ctx, const Platform& platform, const Matrix<T>& A) {
        doGenerate(ctx, platform, A);
        initialised_ = true;
    }
    template <typename T> void apply(TransOp op, const Vector<T>& x, Vector<T>& y) const {
        doApply(op, x, y);
    }
    // y = M^-1 x, returning y.dot_(x) (x^H M^-1 x, CG's rho): in one pass where the
    // preconditioner can, else the application and the inner product in turn.
    template <typename T> T applyDot(const Vector<T>& x, Vector<T>& y) const { return doApplyDot(x, y); }
    // r <- r + a*q, returning the new ||r||; where the preconditioner can do it in
    // the same pass, also z = M^-1 r and r^H M^-1 r (then set, else left empty).
    template <typename T>
    vexa::Real<T> updateApplyDot(T a, const Vector<T>& q, Vector<T>& r, Vector<T>& z,
                                 std::optional<T>& rho) const {
        return doUpdateApplyDot(a, q, r, z, rho);
    }

protected:
#define VEXA_OVERRIDES(T)                                                                                    \
    virtual void doGenerate(const Context&, const Platform&, const Matrix<T>&) = 0;                          \
    virtual void doApply(TransOp, const Vector<T>&, Vector<T>&) const = 0;                                   \
    virtual T doApplyDot(const Vector<T>& x, Vector<T>& y) const {                                           \
        doApply(TransOp::NoTrans, x, y);                                                                     \
        return y.dot_(x);                                                                                    \
    }                                                                                                        \
    virtual vexa::Real<T> doUpdateApplyDot(T a, const Vector<T>& q, Vector<T>& r, Vector<T>&,                \
                                           std::optional<T>& rho) const {                                    \
        rho.reset();                                                                                         \
        return r.axpyNrm2_(a, q);                                                                            \
    }
    VEXA_FOR_EACH_SCALAR(VEXA_OVERRIDES)
#undef VEXA_OVERRIDES

private:
    bool initialised_ = false;
};

// Forwards the overrides of Derived to its member templates generate_ and apply_.
template <typename Derived> class PreconditionerBase : public Preconditioner {
protected:
#define VEXA_FORWARD(T)                                                                                      \
    void doGenerate(const Context& c, const Platform& p, const Matrix<T>& A) override {                      \
        self().generate_(c, p, A);                                                                           \
    }                                                                                                        \
    void doApply(TransOp op, const Vector<T>& x, Vector<T>& y) const override {                              \
        cself().apply_(op, x, y);                                                                            \
    }                                                                                                        \
    T doApplyDot(const Vector<T>& x, Vector<T>& y) const override {                                          \
        if constexpr (requires(const Derived& d) { d.applyDot_(x, y); })                                     \
            return cself().applyDot_(x, y);                                                                  \
        else                                                                                                 \
            return Preconditioner::doApplyDot(x, y);                                                         \
    }                                                                                                        \
    vexa::Real<T> doUpdateApplyDot(T a, const Vector<T>& q, Vector<T>& r, Vector<T>& z,                      \
                                   std::optional<T>& rho) const override {                                   \
        if constexpr (requires(const Derived& d) { d.updateApplyDot_(a, q, r, z, rho); })                    \
            return cself().updateApplyDot_(a, q, r, z, rho);                                                 \
        else                                                                                                 \
            return Preconditioner::doUpdateApplyDot(a, q, r, z, rho);                                        \
    }
    VEXA_FOR_EACH_SCALAR(VEXA_FORWARD)
#undef VEXA_FORWARD

private:
    Derived& self() {
        return static_cast<Derived&>(*this);
    }
    const Derived& cself() const {
        return static_cast<const Derived&>(*this);
    }
};

} // namespace Iterative
