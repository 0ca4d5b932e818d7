// The ordering a platform solves in against the caller's, for the platforms that
// reorder the matrix: element i of the solving order is element q[i] of the
// caller's. x and b move between the two orderings through this helper only.
#pragma once

#include "data/HostCsrMatrix.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Iterative {

class Permutation {
public:
    // q holds every index of [0, q.size()) once.
    explicit Permutation(std::vector<int> q) : q_(std::move(q)) {}

    int n() const { return static_cast<int>(q_.size()); }
    // to[i] = from[q[i]]: a caller-ordered array into the solving order.
    template <typename T> void gather(const T* from, T* to) const;
    // to[q[i]] = from[i * inc]: a solving-ordered vector back into the caller's order.
    template <typename T> void scatter(const T* from, std::ptrdiff_t inc, T* to) const;

private:
    std::vector<int> q_;
};

// A reordered for a solve with the platform option `reordering`: A becomes the
// reordered copy and the result the ordering it solves in. With no reordering A
// stays as it is and the result is null.
template <typename T>
std::shared_ptr<const Permutation> reorderForSolve(int reordering, std::shared_ptr<HostCsrMatrix<T>>& A);

} // namespace Iterative
