/*
 * Builds each rank's halo plan with two collective calls and then runs its messages. The
 * constructor groups the sorted ghost columns by owning rank into receive ranges. It tells every
 * owner how many rows it wants through MPI_Alltoall and which rows through MPI_Alltoallv, then
 * turns the requested global rows into local send rows. HaloExchange posts nonblocking receives
 * and sends for a forward exchange (owned rows out, ghosts in) or a backward one (ghost
 * contributions back to their owners). wait() must complete before ghosts(), the send buffer or
 * addBackward are used.
 */
#include "platform/mpi/HaloPlan.h"

#include "data/ScalarTypes.h"

namespace Iterative {

namespace {
constexpr int haloTag = 17;
}

HaloPlan::HaloPlan(const MpiLayout& layout, const std::vector<int>& ghosts)
    : ghostCount(static_cast<int>(ghosts.size())) {
    const MpiComm& comm = *layout.comm;
    const int size = comm.size();
    std::vector<int> wanted(static_cast<std::size_t>(size), 0);
    // Relies on ghosts being sorted: the inner loop takes every ghost below the owner's end,
    // layout.first[owner + 1]. With first {0, 4, 8, 12} and ghosts {5, 6, 9} on rank 0, rank 1
    // gets start 0 and count 2, and rank 2 gets start 2 and count 1.
    for (std::size_t i = 0; i < ghosts.size();) {
        const int owner = layout.owner(ghosts[i]);
        const std::size_t start = i;
        while (i < ghosts.size() && ghosts[i] < layout.first[owner + 1])
            ++i;
        recvRanks.push_back(owner);
        recvStart.push_back(static_cast<int>(start));
        recvCount.push_back(static_cast<int>(i - start));
        wanted[owner] = static_cast<int>(i - start);
    }
    // How many rows each rank wants from this one, then which.
    std::vector<int> asked(static_cast<std::size_t>(size), 0);
    MPI_Alltoall(wanted.data(), 1, MPI_INT, asked.data(), 1, MPI_INT, comm.get());
    std::vector<int> wantedStart(static_cast<std::size_t>(size), 0),
        askedStart(static_cast<std::size_t>(size), 0);
    // Exclusive prefix sums give each rank's block offset in ghosts and in sendRows.
    for (int r = 1; r < size; ++r) {
        wantedStart[r] = wantedStart[r - 1] + wanted[r - 1];
        askedStart[r] = askedStart[r - 1] + asked[r - 1];
    }
    sendRows.resize(static_cast<std::size_t>(askedStart[size - 1] + asked[size - 1]));
    // Each rank receives the global rows wanted from it, grouped by requesting rank in rank order.
    MPI_Alltoallv(ghosts.data(), wanted.data(), wantedStart.data(), MPI_INT, sendRows.data(), asked.data(),
                  askedStart.data(), MPI_INT, comm.get());
    const int firstRow = layout.firstRow();
    for (int& row : sendRows)
        row -= firstRow;
    for (int r = 0; r < size; ++r) {
        if (asked[r] == 0) continue;
        sendRanks.push_back(r);
        sendStart.push_back(askedStart[r]);
        sendCount.push_back(asked[r]);
    }
}

template <typename T>
void HaloExchange<T>::startForward(const MpiLayout& layout, const HaloPlan& plan, const T* x) {
    MPI_Comm comm = layout.comm->get();
    const MPI_Datatype type = mpiType<T>();
    // Receives are posted before the sends. recv_ is filled at recvStart, so ghosts() follows the
    // order of the ghost columns.
    requests_.resize(plan.recvRanks.size() + plan.sendRanks.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < plan.recvRanks.size(); ++i)
        MPI_Irecv(recv_.data() + plan.recvStart[i], plan.recvCount[i], type, plan.recvRanks[i], haloTag, comm,
                  &requests_[k++]);
    for (std::size_t i = 0; i < plan.sendRows.size(); ++i)
        send_[i] = x[plan.sendRows[i]];
    for (std::size_t i = 0; i < plan.sendRanks.size(); ++i)
        MPI_Isend(send_.data() + plan.sendStart[i], plan.sendCount[i], type, plan.sendRanks[i], haloTag, comm,
                  &requests_[k++]);
}

// The same messages with the roles swapped: contributions to owned rows arrive in send_ at the
// positions of their sendRows.
template <typename T> void HaloExchange<T>::startBackward(const MpiLayout& layout, const HaloPlan& plan) {
    MPI_Comm comm = layout.comm->get();
    const MPI_Datatype type = mpiType<T>();
    requests_.resize(plan.recvRanks.size() + plan.sendRanks.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < plan.sendRanks.size(); ++i)
        MPI_Irecv(send_.data() + plan.sendStart[i], plan.sendCount[i], type, plan.sendRanks[i], haloTag, comm,
                  &requests_[k++]);
    for (std::size_t i = 0; i < plan.recvRanks.size(); ++i)
        MPI_Isend(recv_.data() + plan.recvStart[i], plan.recvCount[i], type, plan.recvRanks[i], haloTag, comm,
                  &requests_[k++]);
}

template <typename T> void HaloExchange<T>::wait() {
    MPI_Waitall(static_cast<int>(requests_.size()), requests_.data(), MPI_STATUSES_IGNORE);
}

template <typename T> void HaloExchange<T>::addBackward(const HaloPlan& plan, T alpha, T* y) const {
    // A row may be wanted by several neighbours: the additions stay sequential.
    for (std::size_t i = 0; i < plan.sendRows.size(); ++i)
        y[plan.sendRows[i]] += alpha * send_[i];
}

#define VEXA_INSTANTIATE(T) template class HaloExchange<T>;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
