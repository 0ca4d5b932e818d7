/*
 * Runs the platform's collective operations on a private duplicate of the caller's communicator:
 * sums, an overflow-safe distributed 2-norm, a logical OR, an all-gather and the failure
 * agreement. The constructor builds a two-double datatype and a commutative user operation for the
 * norm reduction. The destructor frees them, with the duplicate, only while MPI is still running.
 * agree finds the lowest failing rank and broadcasts its status and text, and raiseAgreed rebuilds
 * that exception on every rank.
 */
#include "platform/mpi/MpiComm.h"

#include "api/Exceptions.h"
#include "data/ScalarTypes.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace Iterative {

// Each specialisation names the MPI datatype that sum's reductions use for one scalar type; the
// complex types map to MPI's C complex types.
template <> MPI_Datatype mpiType<float>() {
    return MPI_FLOAT;
}
template <> MPI_Datatype mpiType<double>() {
    return MPI_DOUBLE;
}
template <> MPI_Datatype mpiType<vexa::Complex<float>>() {
    return MPI_C_FLOAT_COMPLEX;
}
template <> MPI_Datatype mpiType<vexa::Complex<double>>() {
    return MPI_C_DOUBLE_COMPLEX;
}

namespace {

// Codes of failures that are not a library status of their own.
constexpr int standardException = 100; // a std::exception: reported as an internal error
constexpr int unknownException = 101;  // anything else: reported as unspecified

// raiseAgreed throws this for any status it has no exception type for, so a failure of no known
// kind still ends every rank alike.
struct UnknownFailure {};

// (scale, sum of squares) pairs: the norm is scale * sqrt(sum). Merging two pairs
// rescales to the larger scale, as the reference BLAS nrm2 does element by element.
void mergeNorms(void* in, void* inout, int* len, MPI_Datatype*) {
    // Worked example: local norms 3 and 4 enter as (3, 1) and (4, 1). Then s = 4 and q = 1·0.5625
    // + 1·1 = 1.5625, so norm returns 4·sqrt(1.5625) = 5. NaN is tested before infinity, so NaN
    // wins over infinity.
    const double* a = static_cast<const double*>(in);
    double* b = static_cast<double*>(inout);
    for (int i = 0; i < *len; ++i, a += 2, b += 2) {
        const double s1 = a[0], q1 = a[1], s2 = b[0], q2 = b[1];
        if (std::isnan(s1) || std::isnan(s2)) {
            b[0] = std::numeric_limits<double>::quiet_NaN();
            b[1] = 1;
        } else if (s1 == 0) {
            continue;
        } else if (s2 == 0) {
            b[0] = s1;
            b[1] = q1;
        } else if (std::isinf(s1) || std::isinf(s2)) {
            b[0] = std::numeric_limits<double>::infinity();
            b[1] = 1;
        } else {
            const double s = std::max(s1, s2);
            b[0] = s;
            b[1] = q1 * (s1 / s) * (s1 / s) + q2 * (s2 / s) * (s2 / s);
        }
    }
}

// The status and text a failure is reported with.
void describe(std::exception_ptr failure, int& status, std::string& text) {
    try {
        std::rethrow_exception(failure);
    } catch (const VexaSparseException& x) {
        status = x.code();
        text = x.what();
    } catch (const std::bad_alloc&) {
        status = vexaSparseInsufficientMemory;
    } catch (const std::exception& x) {
        status = standardException;
        text = x.what();
    } catch (...) {
        status = unknownException;
    }
}

} // namespace

MpiComm::MpiComm(MPI_Comm comm) {
    MPI_Comm_dup(comm, &comm_);
    MPI_Comm_rank(comm_, &rank_);
    MPI_Comm_size(comm_, &size_);
    MPI_Type_contiguous(2, MPI_DOUBLE, &normPair_);
    MPI_Type_commit(&normPair_);
    // The 1 declares mergeNorms commutative, so MPI may combine the ranks' pairs in any order.
    MPI_Op_create(&mergeNorms, 1, &normOp_);
}

MpiComm::~MpiComm() {
    // A plan may outlive MPI: after MPI_Finalize nothing may be freed.
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (finalized) return;
    MPI_Op_free(&normOp_);
    MPI_Type_free(&normPair_);
    MPI_Comm_free(&comm_);
}

template <typename T> T MpiComm::sum(T value) const {
    T result{};
    MPI_Allreduce(&value, &result, 1, mpiType<T>(), MPI_SUM, comm_);
    return result;
}

template <typename T> std::array<T, 2> MpiComm::sum(const std::array<T, 2>& values) const {
    std::array<T, 2> result{};
    MPI_Allreduce(values.data(), result.data(), 2, mpiType<T>(), MPI_SUM, comm_);
    return result;
}

double MpiComm::norm(double localNorm) const {
    // A zero local norm enters with scale 0, which mergeNorms skips; any other local norm enters
    // as its own scale with a sum of squares of 1.
    double mine[2] = {localNorm, localNorm == 0 ? 0.0 : 1.0};
    double all[2];
    MPI_Allreduce(mine, all, 1, normPair_, normOp_, comm_);
    // NaN and infinity carry a sum of 1, so they come back unchanged.
    return all[0] == 0 ? 0.0 : all[0] * std::sqrt(all[1]);
}

bool MpiComm::any(bool value) const {
    int mine = value ? 1 : 0, all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_LOR, comm_);
    return all != 0;
}

std::vector<long long> MpiComm::gather(long long value) const {
    std::vector<long long> values(static_cast<std::size_t>(size_));
    MPI_Allgather(&value, 1, MPI_LONG_LONG, values.data(), 1, MPI_LONG_LONG, comm_);
    return values;
}

void MpiComm::agree(const std::function<void()>& step) const {
    std::exception_ptr failure;
    try {
        step();
    } catch (...) {
        // An inner agree raised this failure on every rank, so each rank rethrows it here without
        // entering the reduction.
        if (agreed_ && std::current_exception() == agreed_) throw;
        failure = std::current_exception();
    }
    // Ranks without a failure offer size_, so the MIN gives the lowest failing rank, or size_ when
    // none failed. For example, with 4 ranks where ranks 1 and 3 fail, the inputs 4, 1, 4, 3 give
    // 1.
    int mine = failure ? rank_ : size_, first = size_;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, comm_);
    if (first == size_) return;
    int head[2] = {0, 0}; // status, text length
    std::string text;
    if (rank_ == first) {
        describe(failure, head[0], text);
        head[1] = static_cast<int>(text.size());
    }
    // The length is sent first so that every other rank can size its buffer before the text
    // arrives.
    MPI_Bcast(head, 2, MPI_INT, first, comm_);
    text.resize(static_cast<std::size_t>(head[1]));
    MPI_Bcast(text.data(), head[1], MPI_CHAR, first, comm_);
    raiseAgreed(head[0], text);
}

void MpiComm::raiseAgreed(int status, const std::string& text) const {
    switch (status) {
    case vexaSparseNonConvergence:
        agreed_ = std::make_exception_ptr(NonConvergenceException(text));
        break;
    case vexaSparsePreconditionerError:
        agreed_ = std::make_exception_ptr(PreconditionerException(text));
        break;
    case vexaSparseArgumentError:
        agreed_ = std::make_exception_ptr(ArgumentException(text));
        break;
    case vexaSparseDataFormatError:
        agreed_ = std::make_exception_ptr(DataFormatException(text));
        break;
    case vexaSparseInsufficientMemory:
        agreed_ = std::make_exception_ptr(std::bad_alloc());
        break;
    case vexaSparseFeatureNotImplemented:
        agreed_ = std::make_exception_ptr(NotImplementedException(text));
        break;
    case vexaSparseAlignmentError:
        agreed_ = std::make_exception_ptr(AlignmentException(text));
        break;
    case vexaSparseInternalError:
        agreed_ = std::make_exception_ptr(InternalException(text));
        break;
    case vexaSparsePlanError:
        agreed_ = std::make_exception_ptr(PlanException(text));
        break;
    case standardException:
        agreed_ = std::make_exception_ptr(std::runtime_error(text));
        break;
    // Any status without a case, unknownException among them, becomes UnknownFailure. bad_alloc
    // and UnknownFailure carry no text.
    default:
        agreed_ = std::make_exception_ptr(UnknownFailure{});
        break;
    }
    std::rethrow_exception(agreed_);
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template T MpiComm::sum(T) const;                                                                        \
    template std::array<T, 2> MpiComm::sum(const std::array<T, 2>&) const;
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
