// How the rows of a distributed system are spread: rank r owns the contiguous rows
// first[r] .. first[r + 1] - 1 of n. Shared by the matrix and every vector of a plan.
#pragma once

#include "platform/mpi/MpiComm.h"

#include <memory>
#include <vector>

namespace Iterative {

struct MpiLayout {
    std::shared_ptr<const MpiComm> comm;
    int n = 0;              // global rows
    std::vector<int> first; // size + 1 entries; first[size] == n

    int firstRow() const { return first[comm->rank()]; }
    int localRows() const { return first[comm->rank() + 1] - first[comm->rank()]; }
    // The rank that owns global row i (0 <= i < n).
    int owner(int i) const;
};

} // namespace Iterative
