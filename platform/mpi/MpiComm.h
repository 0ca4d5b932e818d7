// The communicator of an MPI platform: a duplicate of the caller's, so that the
// platform's messages never meet the caller's, with the few collective operations
// the platform needs. Every rank calls these in the same order.
#pragma once

#include <mpi.h>

#include "data/Complex.h"

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Iterative {

// The MPI datatype of a scalar type.
template <typename T> MPI_Datatype mpiType();

class MpiComm {
public:
    // Duplicates comm (collective over comm).
    explicit MpiComm(MPI_Comm comm);
    ~MpiComm();
    MpiComm(const MpiComm&) = delete;
    MpiComm& operator=(const MpiComm&) = delete;

    MPI_Comm get() const { return comm_; }
    int rank() const { return rank_; }
    int size() const { return size_; }

    // The sum over the ranks of value.
    template <typename T> T sum(T value) const;
    // The sums over the ranks of two values, in one reduction.
    template <typename T> std::array<T, 2> sum(const std::array<T, 2>& values) const;
    // The 2-norm of the vector whose parts have the 2-norms given by each rank, without
    // overflow or underflow in the squares; NaN when any part is NaN.
    double norm(double localNorm) const;
    // norm(localNorm) and sum(localSum), as the fused operations return them.
    template <typename R, typename T> std::pair<R, T> normAndSum(R localNorm, T localSum) const {
        return {static_cast<R>(norm(static_cast<double>(localNorm))), sum(localSum)};
    }
    // True on every rank when any rank passes true.
    bool any(bool value) const;
    // values[r] = value of rank r.
    std::vector<long long> gather(long long value) const;

    // Runs step; then the ranks agree on the failure of the lowest failing rank, if
    // any, and every rank raises it: the same status and text everywhere. A failure
    // that is itself the outcome of an agreement passes through untouched, so that
    // agreements nest.
    void agree(const std::function<void()>& step) const;

private:
    [[noreturn]] void raiseAgreed(int status, const std::string& text) const;

    MPI_Comm comm_ = MPI_COMM_NULL;
    int rank_ = 0;
    int size_ = 1;
    MPI_Datatype normPair_ = MPI_DATATYPE_NULL;
    MPI_Op normOp_ = MPI_OP_NULL;
    // The exception the last agreement raised, recognised when it comes back through
    // an enclosing agreement.
    mutable std::exception_ptr agreed_;
};

} // namespace Iterative
