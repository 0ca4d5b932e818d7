// The base of every preconditioner: built from options when selected, generated
// once from the platform's prepared matrix, then applied as y = op(M^-1) x.
#pragma once

#include "data/CodeTypes.h"
#include "data/Complex.h"
#include "data/TypedContainer.h"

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
    template <typename T> void apply(TransOp op, const Vector<T>& x, Vector<T>& y) const { doApply(op, x, y); }

protected:
    virtual void doGenerate(const Context&, const Platform&, const Matrix<float>&) = 0;
    virtual void doGenerate(const Context&, const Platform&, const Matrix<double>&) = 0;
    virtual void doGenerate(const Context&, const Platform&, const Matrix<vexa::Complex<float>>&) = 0;
    virtual void doGenerate(const Context&, const Platform&, const Matrix<vexa::Complex<double>>&) = 0;
    virtual void doApply(TransOp, const Vector<float>&, Vector<float>&) const = 0;
    virtual void doApply(TransOp, const Vector<double>&, Vector<double>&) const = 0;
    virtual void doApply(TransOp, const Vector<vexa::Complex<float>>&, Vector<vexa::Complex<float>>&) const = 0;
    virtual void doApply(TransOp, const Vector<vexa::Complex<double>>&, Vector<vexa::Complex<double>>&) const = 0;

private:
    bool initialised_ = false;
};

// Forwards the eight overrides of Derived to its member templates generate_ and apply_.
template <typename Derived> class PreconditionerBase : public Preconditioner {
protected:
    void doGenerate(const Context& c, const Platform& p, const Matrix<float>& A) override { self().generate_(c, p, A); }
    void doGenerate(const Context& c, const Platform& p, const Matrix<double>& A) override {
        self().generate_(c, p, A);
    }
    void doGenerate(const Context& c, const Platform& p, const Matrix<vexa::Complex<float>>& A) override {
        self().generate_(c, p, A);
    }
    void doGenerate(const Context& c, const Platform& p, const Matrix<vexa::Complex<double>>& A) override {
        self().generate_(c, p, A);
    }
    void doApply(TransOp op, const Vector<float>& x, Vector<float>& y) const override { cself().apply_(op, x, y); }
    void doApply(TransOp op, const Vector<double>& x, Vector<double>& y) const override { cself().apply_(op, x, y); }
    void doApply(TransOp op, const Vector<vexa::Complex<float>>& x, Vector<vexa::Complex<float>>& y) const override {
        cself().apply_(op, x, y);
    }
    void doApply(TransOp op, const Vector<vexa::Complex<double>>& x,
                 Vector<vexa::Complex<double>>& y) const override {
        cself().apply_(op, x, y);
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& cself() const { return static_cast<const Derived&>(*this); }
};

} // namespace Iterative
