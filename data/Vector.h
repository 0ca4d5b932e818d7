// Vector<T>: the dense vector every solver and preconditioner works on, whatever
// memory it lives in. x.dot_(y) conjugates the ARGUMENT y: r.dot_(z) is z^H r.
#pragma once

#include "api/Exceptions.h"
#include "data/CodeTypes.h"
#include "data/Complex.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace Iterative {

template <typename T> class Vector {
public:
    virtual ~Vector() = default;

    virtual int n() const = 0;
    // Stride, in elements, between consecutive logical elements.
    virtual int inc() const = 0;
    virtual PlatformType platform() const = 0;
    virtual T* val() = 0;
    virtual const T* val() const = 0;
    virtual std::string name() const = 0;

    // this <- a in every element
    virtual void fill_(T) { NotImplementedException::raise("vector fill"); }
    // A new vector of the same kind and length; the contents are not copied.
    virtual std::shared_ptr<Vector<T>> clone_() const { NotImplementedException::raise("vector clone"); }
    // this <- this + a*x
    virtual void axpy_(T, const Vector<T>&) { NotImplementedException::raise("vector axpy"); }
    // this <- x
    virtual void copy_(const Vector<T>&) { NotImplementedException::raise("vector copy"); }
    // sum conj(y_i) * this_i
    virtual T dot_(const Vector<T>&) const { NotImplementedException::raise("vector dot"); }
    virtual vexa::Real<T> nrm2_() const { NotImplementedException::raise("vector nrm2"); }
    // this <- a*this
    virtual void scal_(T) { NotImplementedException::raise("vector scale"); }
    // this <- a*this + x
    virtual void xpay_(T a, const Vector<T>& x) {
        scal_(a);
        axpy_(T(1), x);
    }

    // Fused operations, which the methods call where the recurrences compute the
    // parts back to back. The defaults run the parts one after the other, so every
    // kind of vector has them; a vector overrides them to make one pass over memory.
    // this <- this + a*x, returning the new norm
    virtual vexa::Real<T> axpyNrm2_(T a, const Vector<T>& x) {
        axpy_(a, x);
        return nrm2_();
    }
    // this <- this + a*x, returning this.dot_(y) of the new this
    virtual T axpyDot_(T a, const Vector<T>& x, const Vector<T>& y) {
        axpy_(a, x);
        return dot_(y);
    }
    // this <- x + a*y (none of them the same vector as this)
    virtual void waxpy_(const Vector<T>& x, T a, const Vector<T>& y) {
        copy_(x);
        axpy_(a, y);
    }
    // this <- x + a*y, returning the new norm (none of them the same vector as this)
    virtual vexa::Real<T> waxpyNrm2_(const Vector<T>& x, T a, const Vector<T>& y) {
        waxpy_(x, a, y);
        return nrm2_();
    }
    // this <- x + a*y, returning the new norm and this.dot_(u) of the new this
    // (none of x, y, u the same vector as this)
    virtual std::pair<vexa::Real<T>, T> waxpyNrm2Dot_(const Vector<T>& x, T a, const Vector<T>& y,
                                                      const Vector<T>& u) {
        waxpy_(x, a, y);
        return {nrm2_(), dot_(u)};
    }
    // this <- this + sum_i a[i]*x[i], the terms added in the order of i (GMRES's update
    // by its basis; no x[i] the same vector as this)
    virtual void axpySum_(std::span<const T> a, std::span<const Vector<T>* const> x) {
        for (std::size_t i = 0; i < a.size(); ++i)
            axpy_(a[i], *x[i]);
    }
    // this <- a*x + b*y + c*this (x and y not the same vector as this)
    virtual void axpbypcz_(T a, const Vector<T>& x, T b, const Vector<T>& y, T c) {
        scal_(c);
        axpy_(a, x);
        axpy_(b, y);
    }
    // {this.dot_(y), u.dot_(y)}: two inner products with the same conjugated y
    virtual std::array<T, 2> dot2_(const Vector<T>& u, const Vector<T>& y) const {
        return {dot_(y), u.dot_(y)};
    }
};

} // namespace Iterative
