#include "data/HostVector.h"

#include "data/MklBlas.h"

#include "data/ScalarTypes.h"
#include <algorithm>

namespace Iterative {

template <typename T> void HostVector<T>::fill_(T a) {
    T* v = this->val();
    const int n = this->n();
    const int inc = this->inc();
    if (inc == 1)
        std::fill_n(v, n, a);
    else
        for (int i = 0; i < n; ++i)
            v[static_cast<std::ptrdiff_t>(i) * inc] = a;
}

template <typename T> std::shared_ptr<Vector<T>> HostVector<T>::clone_() const {
    return std::make_shared<HostVectorAlloc<T>>(this->n());
}

template <typename T> void HostVector<T>::axpy_(T a, const Vector<T>& x) {
    HostBlas::AXPY(this->n(), a, x.val(), x.inc(), this->val(), this->inc());
}

template <typename T> void HostVector<T>::copy_(const Vector<T>& x) {
    HostBlas::COPY(this->n(), x.val(), x.inc(), this->val(), this->inc());
}

// DOT conjugates its first operand, so y goes first.
template <typename T> T HostVector<T>::dot_(const Vector<T>& y) const {
    return HostBlas::DOT(this->n(), y.val(), y.inc(), this->val(), this->inc());
}

template <typename T> vexa::Real<T> HostVector<T>::nrm2_() const {
    return HostBlas::NRM2(this->n(), this->val(), this->inc());
}

template <typename T> void HostVector<T>::xpay_(T a, const Vector<T>& x) {
    HostBlas::XPAY(this->n(), a, x.val(), x.inc(), this->val(), this->inc());
}

template <typename T> void HostVector<T>::scal_(T a) {
    HostBlas::SCAL(this->n(), a, this->val(), this->inc());
}

namespace {

// A non-empty vector needs a positive stride, or its elements would share storage
// that was never allocated.
std::size_t vectorCount(int n, int inc) {
    if (n > 0 && inc < 1) throw std::bad_alloc();
    return hostArrayCount(n, inc);
}

} // namespace

template <typename T>
HostVectorAlloc<T>::HostVectorAlloc(int n, int inc) : n_(n), inc_(inc), storage_(vectorCount(n, inc)) {}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template class HostVector<T>;                                                                            \
    template class HostVectorAlloc<T>;                                                                       \
    template class HostVectorRef<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
