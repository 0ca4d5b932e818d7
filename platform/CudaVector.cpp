/*
 * Device vectors of every scalar type. The base class does all its arithmetic through cuBLAS calls
 * on the shared handle, with each vector's own stride. The allocating subclass sizes its buffer
 * through a checked element count and can start from host data. Fill is the one operation with a
 * special case, because a memset only covers contiguous elements.
 */
#include "platform/CudaVector.h"

#include "cudalib/CudaMemset.h"

#include "data/ScalarTypes.h"
#include <limits>
#include <new>

namespace Iterative {

namespace {

// Refuses a negative length, a stride below 1, or more than INT_MAX elements, reporting each as an
// allocation failure. The product is taken in long long so it cannot overflow first: for example,
// n = 100000 and stride = 30000 give 3e9 and throw, while n = 0 gives an empty buffer.
std::size_t elementCount(int n, int stride) {
    if (n < 0 || stride < 1) throw std::bad_alloc();
    const long long count = static_cast<long long>(n) * stride;
    if (count > std::numeric_limits<int>::max()) throw std::bad_alloc();
    return static_cast<std::size_t>(count);
}

} // namespace

template <typename T>
CudaVectorAlloc<T>::CudaVectorAlloc(std::shared_ptr<Cublas::Context> ctx, int n, int stride)
    : CudaVector<T>(std::move(ctx)), n_(n), stride_(stride), buffer_(elementCount(n, stride)) {}

template <typename T>
CudaVectorAlloc<T>::CudaVectorAlloc(std::shared_ptr<Cublas::Context> ctx, int n, const T* host, int stride)
    : CudaVectorAlloc(std::move(ctx), n, stride) {
    // With n = 0 no copy is made, so host may then be null; otherwise the first n elements of the
    // buffer are filled from host.
    if (n > 0)
        cudalib::CudaErrorChecker::check(cudalib::device::memcpy(buffer_.get(), host, sizeof(T) * n,
                                                                 cudalib::device::CopyKind::HostToDevice));
}

template <typename T> void CudaVector<T>::fill_(T a) {
    if (this->inc() == 1) {
        cudalib::CudaMemsetType(this->val(), a, static_cast<std::uint64_t>(this->n()));
        return;
    }
    // A strided vector: fill a contiguous one and copy it in.
    CudaVectorAlloc<T> t(ctx_, this->n());
    // The temporary has stride 1, so this call takes the memset path; the strided COPY below then
    // spreads it over this vector.
    t.fill_(a);
    copy_(t);
}

template <typename T> std::shared_ptr<Vector<T>> CudaVector<T>::clone_() const {
    return std::make_shared<CudaVectorAlloc<T>>(ctx_, this->n());
}

template <typename T> void CudaVector<T>::axpy_(T a, const Vector<T>& x) {
    CudaBlas::AXPY(ctx_->get(), this->n(), a, x.val(), x.inc(), this->val(), this->inc());
}

template <typename T> void CudaVector<T>::copy_(const Vector<T>& x) {
    CudaBlas::COPY(ctx_->get(), this->n(), x.val(), x.inc(), this->val(), this->inc());
}

template <typename T> T CudaVector<T>::dot_(const Vector<T>& y) const {
    return CudaBlas::DOT(ctx_->get(), this->n(), y.val(), y.inc(), this->val(), this->inc());
}

template <typename T> vexa::Real<T> CudaVector<T>::nrm2_() const {
    return CudaBlas::NRM2(ctx_->get(), this->n(), this->val(), this->inc());
}

template <typename T> void CudaVector<T>::scal_(T a) {
    CudaBlas::SCAL(ctx_->get(), this->n(), a, this->val(), this->inc());
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template class CudaVector<T>;                                                                            \
    template class CudaVectorAlloc<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
