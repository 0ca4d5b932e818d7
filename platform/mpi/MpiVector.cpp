/*
 * Distributes a vector over MPI ranks: each rank stores its own rows in a host vector and runs
 * element-wise work on it alone. Inner products and norms reduce the rank's local result through
 * the layout's communicator, so every rank must reach those calls together. Operands are unwrapped
 * to their parts by partOf, which rejects vectors of other platforms. MpiLayout::owner maps a
 * global row to its rank from the layout's first rows.
 */
#include "platform/mpi/MpiVector.h"

#include "data/ScalarTypes.h"

#include "api/Exceptions.h"

#include <algorithm>

namespace Iterative {

// With first = {0, 4, 4, 9} (rank 1 empty), row 4 gives upper_bound at index 3 and owner 2, and
// row 3 gives index 1 and owner 0.
int MpiLayout::owner(int i) const {
    // The last rank whose first row is <= i; empty blocks share their first row with
    // the next rank and are skipped by upper_bound.
    return static_cast<int>(std::upper_bound(first.begin(), first.end() - 1, i) - first.begin()) - 1;
}

template <typename T>
MpiVector<T>::MpiVector(std::shared_ptr<const MpiLayout> layout)
    : layout_(std::move(layout)), part_(std::make_unique<HostVectorAlloc<T>>(layout_->localRows())) {
    part_->fill_(T(0));
}

template <typename T>
MpiVector<T>::MpiVector(std::shared_ptr<const MpiLayout> layout, T* part)
    : layout_(std::move(layout)), part_(std::make_unique<HostVectorRef<T>>(layout_->localRows(), part)) {}

template <typename T>
MpiVector<T>::MpiVector(std::shared_ptr<const MpiLayout> layout, const T* part)
    : layout_(std::move(layout)), part_(std::make_unique<HostVectorRef<T>>(layout_->localRows(), part)) {}

template <typename T> std::shared_ptr<Vector<T>> MpiVector<T>::clone_() const {
    std::shared_ptr<Vector<T>> v;
    // Every rank clones at the same point: a rank out of memory fails them all.
    layout_->comm->agree([&] { v = std::make_shared<MpiVector<T>>(layout_); });
    return v;
}

template <typename T> T MpiVector<T>::dot_(const Vector<T>& y) const {
    // Each rank forms the dot of its own rows, and the sum over ranks returns the same global
    // value on every rank.
    return layout_->comm->sum(part_->dot_(partOf(y)));
}

template <typename T> vexa::Real<T> MpiVector<T>::nrm2_() const {
    // The local norm passes through double to the communicator, which combines the ranks' norms
    // into the global one.
    return static_cast<vexa::Real<T>>(layout_->comm->norm(static_cast<double>(part_->nrm2_())));
}

template <typename T> vexa::Real<T> MpiVector<T>::axpyNrm2_(T a, const Vector<T>& x) {
    const double local = static_cast<double>(part_->axpyNrm2_(a, partOf(x)));
    return static_cast<vexa::Real<T>>(layout_->comm->norm(local));
}

template <typename T> void MpiVector<T>::axpySum_(std::span<const T> a, std::span<const Vector<T>* const> x) {
    std::vector<const Vector<T>*> parts;
    parts.reserve(x.size());
    for (const Vector<T>* v : x)
        parts.push_back(&partOf(*v));
    // Coefficient a[i] pairs with the part of x[i], and the whole combination stays local to the
    // rank.
    part_->axpySum_(a, parts);
}

template <typename T> vexa::Real<T> MpiVector<T>::waxpyNrm2_(const Vector<T>& x, T a, const Vector<T>& y) {
    const double local = static_cast<double>(part_->waxpyNrm2_(partOf(x), a, partOf(y)));
    return static_cast<vexa::Real<T>>(layout_->comm->norm(local));
}

template <typename T>
std::pair<vexa::Real<T>, T> MpiVector<T>::waxpyNrm2Dot_(const Vector<T>& x, T a, const Vector<T>& y,
                                                        const Vector<T>& u) {
    const auto [norm, dot] = part_->waxpyNrm2Dot_(partOf(x), a, partOf(y), partOf(u));
    return layout_->comm->normAndSum(norm, dot);
}

template <typename T> HostVector<T>& MpiVector<T>::partOf(Vector<T>& v) {
    auto* d = dynamic_cast<MpiVector<T>*>(&v);
    // A vector of another platform fails here instead of being read as a part.
    if (!d) InternalException::raise("a vector of another platform on the mpi platform");
    return d->part();
}

template <typename T> const HostVector<T>& MpiVector<T>::partOf(const Vector<T>& v) {
    auto* d = dynamic_cast<const MpiVector<T>*>(&v);
    if (!d) InternalException::raise("a vector of another platform on the mpi platform");
    return d->part();
}

#define VEXA_INSTANTIATE(T) template class MpiVector<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
