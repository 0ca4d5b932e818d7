// Which entries of x each rank needs from the others for its rows' product, made
// once when the matrix is prepared. Ghosts are the off-block columns a rank's rows
// touch, in increasing global order and so grouped by owner; the plan also holds,
// for every neighbour, the local rows it must send. The transposed product runs the
// same messages backwards: ghost contributions go to their owners and are added there.
#pragma once

#include "platform/mpi/MpiLayout.h"

#include <vector>

namespace Iterative {

struct HaloPlan {
    // Builds the plan from this rank's sorted, distinct ghost columns (collective).
    HaloPlan(const MpiLayout& layout, const std::vector<int>& ghosts);

    // Ranks this rank receives ghosts from, with where their ghosts start and how many.
    std::vector<int> recvRanks, recvStart, recvCount;
    // Ranks this rank sends to, with where their entries of sendRows start and how many.
    std::vector<int> sendRanks, sendStart, sendCount;
    // Local rows whose x entries go out, neighbour by neighbour.
    std::vector<int> sendRows;
    int ghostCount = 0;
};

// y <- x's entries the neighbours need (forward), or the reverse for the transposed
// product; buffers and requests live here so that a product allocates nothing.
template <typename T> class HaloExchange {
public:
    explicit HaloExchange(const HaloPlan& plan)
        : send_(plan.sendRows.size()), recv_(static_cast<std::size_t>(plan.ghostCount)) {}
    // Starts sending x[sendRows] and receiving the ghosts into ghosts().
    void startForward(const MpiLayout& layout, const HaloPlan& plan, const T* x);
    // Starts sending the ghosts' contributions (in ghosts()) to their owners and
    // receiving the contributions to this rank's rows into the send buffer.
    void startBackward(const MpiLayout& layout, const HaloPlan& plan);
    void wait();
    // After a backward exchange: y[sendRows[i]] += alpha * contribution i.
    void addBackward(const HaloPlan& plan, T alpha, T* y) const;

    std::vector<T>& ghosts() { return recv_; }

private:
    std::vector<T> send_;
    std::vector<T> recv_;
    std::vector<MPI_Request> requests_;
};

} // namespace Iterative
