// Vectors in host memory. Every numeric operation is one call of the host BLAS
// binding over this vector's n() elements; the argument's length is not checked.
#pragma once

#include "data/HostArray.h"
#include "data/Vector.h"

namespace Iterative {

template <typename T> class HostVector : public Vector<T> {
public:
    PlatformType platform() const override { return PlatformType::Host; }
    std::string name() const override { return "host vector"; }

    void fill_(T a) override;
    // A zero-filled (real) or uninitialised (complex) HostVectorAlloc of stride 1.
    std::shared_ptr<Vector<T>> clone_() const override;
    void axpy_(T a, const Vector<T>& x) override;
    // this <- a*this + x in one pass (the same result as scal_ then axpy_).
    void xpay_(T a, const Vector<T>& x) override;
    void copy_(const Vector<T>& x) override;
    T dot_(const Vector<T>& y) const override;
    vexa::Real<T> nrm2_() const override;
    void scal_(T a) override;
    // One pass each for unit strides; otherwise the parts one after the other.
    vexa::Real<T> axpyNrm2_(T a, const Vector<T>& x) override;
    T axpyDot_(T a, const Vector<T>& x, const Vector<T>& y) override;
    void waxpy_(const Vector<T>& x, T a, const Vector<T>& y) override;
    void axpySum_(std::span<const T> a, std::span<const Vector<T>* const> x) override;
    vexa::Real<T> waxpyNrm2_(const Vector<T>& x, T a, const Vector<T>& y) override;
    std::pair<vexa::Real<T>, T> waxpyNrm2Dot_(const Vector<T>& x, T a, const Vector<T>& y,
                                              const Vector<T>& u) override;
    void axpbypcz_(T a, const Vector<T>& x, T b, const Vector<T>& y, T c) override;
    std::array<T, 2> dot2_(const Vector<T>& u, const Vector<T>& y) const override;

    T& operator()(int i) { return this->val()[i]; }
    const T& operator()(int i) const { return this->val()[i]; }
};

// Owns n*inc elements: zero-filled for real T, uninitialised for complex T.
template <typename T> class HostVectorAlloc : public HostVector<T> {
public:
    // Raises std::bad_alloc for a negative length, a stride below 1 or a count
    // that overflows.
    explicit HostVectorAlloc(int n, int inc = 1);

    int n() const override { return n_; }
    int inc() const override { return inc_; }
    // Null for an empty vector.
    T* val() override { return storage_.empty() ? nullptr : storage_.data(); }
    const T* val() const override { return storage_.empty() ? nullptr : storage_.data(); }

private:
    int n_;
    int inc_;
    HostBuffer<T> storage_;
};

// A view of memory owned by someone else; never frees it.
template <typename T> class HostVectorRef : public HostVector<T> {
public:
    HostVectorRef(int n, T* val, int inc = 1) : n_(n), inc_(inc), val_(val) {}
    // Wraps read-only data such as a right-hand side; nothing writes through such a view.
    HostVectorRef(int n, const T* val, int inc = 1) : n_(n), inc_(inc), val_(const_cast<T*>(val)) {}

    int n() const override { return n_; }
    int inc() const override { return inc_; }
    T* val() override { return val_; }
    const T* val() const override { return val_; }

private:
    int n_;
    int inc_;
    T* val_;
};

} // namespace Iterative
