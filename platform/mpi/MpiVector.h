// A vector of a distributed system: each rank holds its own rows as a host vector;
// n() is the global length, val() the rank's part. Element-wise operations run on
// the part alone; an inner product or a norm costs one MPI_Allreduce of one scalar,
// and the two inner products of dot2_ (BiCGSTAB's omega) one of two scalars.
#pragma once

#include "data/HostVector.h"
#include "platform/mpi/MpiComm.h"
#include "platform/mpi/MpiLayout.h"

#include <memory>

namespace Iterative {

template <typename T> class MpiVector : public Vector<T> {
public:
    // Owns its part, zero-filled.
    explicit MpiVector(std::shared_ptr<const MpiLayout> layout);
    // Works in the caller's array of localRows elements (x or b of the data).
    MpiVector(std::shared_ptr<const MpiLayout> layout, T* part);
    // Wraps a read-only array (b of the data); nothing writes through it.
    MpiVector(std::shared_ptr<const MpiLayout> layout, const T* part);

    int n() const override { return layout_->n; }
    int inc() const override { return 1; }
    PlatformType platform() const override { return PlatformType::Mpi; }
    T* val() override { return part_->val(); }
    const T* val() const override { return part_->val(); }
    std::string name() const override { return "mpi vector"; }

    void fill_(T a) override { part_->fill_(a); }
    std::shared_ptr<Vector<T>> clone_() const override;
    void axpy_(T a, const Vector<T>& x) override { part_->axpy_(a, partOf(x)); }
    void xpay_(T a, const Vector<T>& x) override { part_->xpay_(a, partOf(x)); }
    void copy_(const Vector<T>& x) override { part_->copy_(partOf(x)); }
    T dot_(const Vector<T>& y) const override;
    vexa::Real<T> nrm2_() const override;
    void scal_(T a) override { part_->scal_(a); }
    // The fused operations run the host vector's one-pass kernels on the part, so
    // that one rank computes exactly what the host platform does.
    vexa::Real<T> axpyNrm2_(T a, const Vector<T>& x) override;
    T axpyDot_(T a, const Vector<T>& x, const Vector<T>& y) override {
        return layout_->comm->sum(part_->axpyDot_(a, partOf(x), partOf(y)));
    }
    void waxpy_(const Vector<T>& x, T a, const Vector<T>& y) override {
        part_->waxpy_(partOf(x), a, partOf(y));
    }
    vexa::Real<T> waxpyNrm2_(const Vector<T>& x, T a, const Vector<T>& y) override;
    void axpySum_(std::span<const T> a, std::span<const Vector<T>* const> x) override;
    std::pair<vexa::Real<T>, T> waxpyNrm2Dot_(const Vector<T>& x, T a, const Vector<T>& y,
                                              const Vector<T>& u) override;
    void axpbypcz_(T a, const Vector<T>& x, T b, const Vector<T>& y, T c) override {
        part_->axpbypcz_(a, partOf(x), b, partOf(y), c);
    }
    std::array<T, 2> dot2_(const Vector<T>& u, const Vector<T>& y) const override {
        return layout_->comm->sum(part_->dot2_(partOf(u), partOf(y)));
    }

    HostVector<T>& part() { return *part_; }
    const HostVector<T>& part() const { return *part_; }
    const MpiLayout& layout() const { return *layout_; }

    // The rank's part of a vector of the MPI platform.
    static HostVector<T>& partOf(Vector<T>& v);
    static const HostVector<T>& partOf(const Vector<T>& v);

private:
    std::shared_ptr<const MpiLayout> layout_;
    std::unique_ptr<HostVector<T>> part_;
};

} // namespace Iterative
