/*
 * Implements host vector operations. The basic ones are single host BLAS calls. The fused updates
 * run one kernel pass when every vector involved has stride 1, and otherwise fall back to the
 * generic Vector<T> versions, which do the parts in turn. A fused norm kernel returns false when
 * its plain sum of squares leaves the representable range; the update has still been made, so only
 * the norm is recomputed with the scaled NRM2. The owning constructor checks length and stride
 * before any storage is allocated.
 */
#include "data/HostVector.h"

#include "data/MklBlas.h"
#include "data/VectorKernels.h"

#include "data/ScalarTypes.h"
#include <algorithm>

namespace Iterative {

template <typename T> void HostVector<T>::fill_(T a) {
    T* v = this->val();
    const int n = this->n();
    const int inc = this->inc();
    // For stride 1 the elements are contiguous and std::fill_n covers them. The strided loop
    // widens i*inc to ptrdiff_t, because, for example, i = 50000 and inc = 50000 give 2.5e9,
    // beyond the range of int.
    if (inc == 1)
        std::fill_n(v, n, a);
    else
        for (int i = 0; i < n; ++i)
            v[static_cast<std::ptrdiff_t>(i) * inc] = a;
}

template <typename T> std::shared_ptr<Vector<T>> HostVector<T>::clone_() const {
    // Only the length is carried over; the clone has stride 1 and none of this vector's values.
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
    // XPAY scales this vector and adds x in a single pass of the binding.
    HostBlas::XPAY(this->n(), a, x.val(), x.inc(), this->val(), this->inc());
}

template <typename T> void HostVector<T>::scal_(T a) {
    HostBlas::SCAL(this->n(), a, this->val(), this->inc());
}

template <typename T> vexa::Real<T> HostVector<T>::axpyNrm2_(T a, const Vector<T>& x) {
    vexa::Real<T> norm = 0;
    // A strided operand on either side sends the whole operation to the generic version.
    if (this->inc() != 1 || x.inc() != 1) return Vector<T>::axpyNrm2_(a, x);
    if (kernels::axpyNrm2(this->n(), a, x.val(), this->val(), norm)) return norm;
    // At this point the kernel has written the updated vector and failed only on the norm, so NRM2
    // over this vector gives the result.
    return nrm2_(); // out of the plain sum's range: the scaled norm of the updated vector
}

template <typename T> T HostVector<T>::axpyDot_(T a, const Vector<T>& x, const Vector<T>& y) {
    if (this->inc() != 1 || x.inc() != 1 || y.inc() != 1) return Vector<T>::axpyDot_(a, x, y);
    return kernels::axpyDot(this->n(), a, x.val(), this->val(), y.val());
}

template <typename T> void HostVector<T>::waxpy_(const Vector<T>& x, T a, const Vector<T>& y) {
    if (this->inc() != 1 || x.inc() != 1 || y.inc() != 1) return Vector<T>::waxpy_(x, a, y);
    kernels::waxpy(this->n(), x.val(), a, y.val(), this->val());
}

template <typename T>
void HostVector<T>::axpySum_(std::span<const T> a, std::span<const Vector<T>* const> x) {
    // Pointers are gathered only while strides are 1. The loop breaks at the first strided vector,
    // and the size mismatch that follows sends the operation to the generic version.
    std::vector<const T*> arrays;
    arrays.reserve(x.size());
    for (const Vector<T>* v : x) {
        if (v->inc() != 1) break;
        arrays.push_back(v->val());
    }
    if (this->inc() != 1 || arrays.size() != x.size()) return Vector<T>::axpySum_(a, x);
    // a.size() terms are taken while arrays holds x.size() pointers, so a and x must have equal
    // length.
    kernels::axpySum(this->n(), static_cast<int>(a.size()), a.data(), arrays.data(), this->val());
}

template <typename T> vexa::Real<T> HostVector<T>::waxpyNrm2_(const Vector<T>& x, T a, const Vector<T>& y) {
    if (this->inc() != 1 || x.inc() != 1 || y.inc() != 1) return Vector<T>::waxpyNrm2_(x, a, y);
    vexa::Real<T> norm = 0;
    // On false the new vector has already been written, and only its norm is redone.
    if (kernels::waxpyNrm2(this->n(), x.val(), a, y.val(), this->val(), norm)) return norm;
    return nrm2_(); // out of the plain sum's range: the scaled norm of the new vector
}

template <typename T>
std::pair<vexa::Real<T>, T> HostVector<T>::waxpyNrm2Dot_(const Vector<T>& x, T a, const Vector<T>& y,
                                                         const Vector<T>& u) {
    if (this->inc() != 1 || x.inc() != 1 || y.inc() != 1 || u.inc() != 1)
        return Vector<T>::waxpyNrm2Dot_(x, a, y, u);
    vexa::Real<T> norm = 0;
    T dot = T(0);
    if (kernels::waxpyNrm2Dot(this->n(), x.val(), a, y.val(), this->val(), u.val(), norm, dot))
        return {norm, dot};
    // Only the norm is recomputed; the inner product that the kernel returned in dot is kept.
    return {nrm2_(), dot};
}

template <typename T> void HostVector<T>::axpbypcz_(T a, const Vector<T>& x, T b, const Vector<T>& y, T c) {
    if (this->inc() != 1 || x.inc() != 1 || y.inc() != 1) return Vector<T>::axpbypcz_(a, x, b, y, c);
    kernels::axpbypcz(this->n(), a, x.val(), b, y.val(), c, this->val());
}

template <typename T> std::array<T, 2> HostVector<T>::dot2_(const Vector<T>& u, const Vector<T>& y) const {
    if (this->inc() != 1 || u.inc() != 1 || y.inc() != 1) return Vector<T>::dot2_(u, y);
    return kernels::dot2(this->n(), y.val(), this->val(), u.val());
}

namespace {

// A non-empty vector needs a positive stride, or its elements would share storage
// that was never allocated.
std::size_t vectorCount(int n, int inc) {
    // An empty vector may have any stride. Other sizes are left to hostArrayCount, which raises
    // std::bad_alloc for a negative length or an overflowing count. For example, n = 3 with inc =
    // 0 throws here instead of allocating nothing.
    if (n > 0 && inc < 1) throw std::bad_alloc();
    return hostArrayCount(n, inc);
}

} // namespace

template <typename T>
HostVectorAlloc<T>::HostVectorAlloc(int n, int inc) : n_(n), inc_(inc), storage_(vectorCount(n, inc)) {}

// Each of the three classes is instantiated for every scalar type that VEXA_FOR_EACH_SCALAR lists.
#define VEXA_INSTANTIATE(T)                                                                                  \
    template class HostVector<T>;                                                                            \
    template class HostVectorAlloc<T>;                                                                       \
    template class HostVectorRef<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
