// Where a plan's numbers live: a platform turns the caller's data format into one
// matrix and two vectors of its own kind, keeps them between executions, and
// makes work vectors and matrices of that kind.
//
// An execution runs, on the handle's worker thread:
//   1. prepareData(data), when the data are new (isPrepared() is false): check and
//      convert the caller's arrays, reorder, move them where the platform solves,
//      and fill matrix(), solution() and rhs();
//   2. beforeSolve(data);
//   3. the preconditioner's set-up and the method, which see only matrix(),
//      solution(), rhs() and the vectors and matrices the platform makes; when the
//      method finds its first residual not finite, checkFiniteInputs(data,
//      initialGuess) names the element of b (or of x, the initial guess) at fault;
//   4. afterSolve(data), also when the method stopped without converging (not when
//      it failed with an error).
// A new platform derives from PlatformBase<Name> and writes, each once over the
// scalar type: prepare_ for every data format it takes, makeVector_,
// makeCsrMatrix_, and the hooks beforeSolve_ and afterSolve_ where it needs them.
// One that keeps x in memory other than the host's overrides copyFromDevice; one
// that solves in its own ordering keeps it in order_ (see reorderForSolve), which
// copyToCaller follows.
#pragma once

#include "data/CodeTypes.h"
#include "data/DataFormat.h"
#include "data/ScalarTypes.h"
#include "data/TypedContainer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Iterative {

class Context;
template <typename T> class Vector;
template <typename T> class Matrix;
template <typename T> class HostCsrMatrix;
class Permutation;

// The caller's x and b of the prepared data, n elements each, in the memory the
// data format names (device memory for the CUDA device platform).
template <typename T> struct CallerVectors {
    T* x;
    const T* b;
    int n;
};

class Platform {
public:
    explicit Platform(const Context& context) : context_(context) {}
    virtual ~Platform() = default;
    virtual std::string name() const = 0;

    // Dispatches on the format's storage kind; sets the prepared mark on success.
    template <typename T> void prepareData(const DataFormat<T>& format);

    // The hooks around every solve, given the caller's x and b of format. Nothing
    // to do for a platform that solves on the caller's own arrays.
    template <typename T> void beforeSolve(const DataFormat<T>& format);
    // Raises the argument error for the first element of the caller's b that is
    // infinite or NaN, and, when initialGuess is set, of x (read back first where
    // they live on a device); returns when they are all finite. Run when a method's
    // first residual is not finite, so that a solve with finite data pays nothing.
    template <typename T> void checkFiniteInputs(const DataFormat<T>& format, bool initialGuess);
    template <typename T> void afterSolve(const DataFormat<T>& format);
    // Before: make the platform's device current (another plan of the handle may
    // have changed it); fill solution() and rhs() from the caller's arrays when they
    // are copies that follow those arrays at every solve.
    // After: write solution() into the caller's x where it is not that array, in
    // the caller's ordering (copyToCaller).
#define VEXA_HOOKS(T)                                                                                        \
    virtual void beforeSolve(const CallerVectors<T>& caller) = 0;                                            \
    virtual void afterSolve(const CallerVectors<T>& caller) = 0;
    VEXA_FOR_EACH_SCALAR(VEXA_HOOKS)
#undef VEXA_HOOKS
    // After beforeSolve, when the execution ends in an error before afterSolve has
    // run: gives back what beforeSolve changed outside the plan (the MPI platform's
    // thread count of the worker). The caller's x is left as it is.
    virtual void abandonSolve() noexcept {}

    // A platform whose plan runs on several processes at once makes each step that can
    // fail on one of them end the same way on all: step runs, then the processes agree
    // on the first failure and all raise it. Elsewhere step just runs.
    virtual void agree(const std::function<void()>& step) const {
        step();
    }
    // True when the solve's stop requests (interrupts, monitors) must be agreed by all
    // processes; agreeOnStop then returns whether any of them asks to stop.
    virtual bool stopsTogether() const {
        return false;
    }
    virtual bool agreeOnStop(bool localStop) const {
        return localStop;
    }

    bool isPrepared() const {
        return prepared_;
    }
    void clearPrepared() {
        prepared_ = false;
    }

    template <typename T> std::shared_ptr<Matrix<T>> matrix() const {
        return A_.get<T>();
    }
    template <typename T> std::shared_ptr<Vector<T>> solution() const {
        return x_.get<T>();
    }
    template <typename T> std::shared_ptr<Vector<T>> rhs() const {
        return b_.get<T>();
    }

    const Context& context() const {
        return context_;
    }
    // The ordering the platform solves in against the caller's; null when the two are
    // the same (read by set-ups that take caller-ordered vectors, such as multigrid's
    // near-null-space vectors).
    const Permutation* solvingOrder() const {
        return order_.get();
    }

    // host[0..n) <- x, a vector of this platform's kind in its solving order, in the
    // caller's ordering (copied from the device where x lives there).
    template <typename T> void copyToCaller(const Vector<T>& x, T* host) const;

    // Preparation of each data format. A platform that takes no matrix-free data
    // keeps the default, which raises NotImplementedException; distributed data are
    // for the MPI platform only (the default raises NotImplementedException too).
    //
    // makeVector: a new vector of length n (unit stride) of this platform's kind;
    // the pointer only selects the precision.
    // makeCsrMatrix: a new owning n x n CSR matrix with room for nnz entries.
    //
    // A preconditioner's set-up that computes on the host reads A through a host
    // CSR matrix and hands its result back as a matrix of this platform's kind,
    // whose own operations (products, triangular views) it then uses. hostCsr
    // gives A as a host CSR matrix: the host platform A itself (no copy; valid
    // while A lives), a device platform its host copy of A. It raises
    // InternalException for a matrix that is not a CSR matrix of this platform's kind.
    // adopt gives M, of any m x n, as a matrix of this platform's kind: the host
    // platform returns M itself, so that a host matrix with operators of its own
    // (such as an ILU0 factor with its scheduled triangular views) keeps them; a
    // device platform moves it to the device, where its own library does the
    // products and solves, and keeps M as its host copy.
    // rankOperator gives an operator of hostCsr's size that works on host vectors
    // (a preconditioner whose whole application runs on the host) as an operator of
    // this platform's kind: the MPI platform applies it to each rank's parts of the
    // vectors; the other platforms keep their own vectors and raise
    // NotImplementedException.
#define VEXA_OPERATIONS(T)                                                                                   \
    virtual void prepareData(const CooDataFormat<T>& f) = 0;                                                 \
    virtual void prepareData(const CsrDataFormat<T>& f) = 0;                                                 \
    virtual void prepareData(const CscDataFormat<T>& f) = 0;                                                 \
    virtual void prepareData(const MatrixFreeDataFormat<T>& f);                                              \
    virtual void prepareData(const DistributedCsrDataFormat<T>& f);                                          \
    virtual std::shared_ptr<Vector<T>> makeVector(T* tag, int n) const = 0;                                  \
    virtual std::shared_ptr<Matrix<T>> makeCsrMatrix(T* tag, int n, int nnz, IndexType index) const = 0;     \
    virtual std::shared_ptr<const HostCsrMatrix<T>> hostCsr(const Matrix<T>& A) const = 0;                   \
    virtual std::shared_ptr<Matrix<T>> adopt(std::shared_ptr<HostCsrMatrix<T>> M) const = 0;                 \
    virtual std::shared_ptr<Matrix<T>> rankOperator(std::shared_ptr<Matrix<T>> local) const;
    VEXA_FOR_EACH_SCALAR(VEXA_OPERATIONS)
#undef VEXA_OPERATIONS

protected:
    const Context& context_;
    bool prepared_ = false;
    TypedContainer<Matrix> A_;
    TypedContainer<Vector> x_;
    TypedContainer<Vector> b_;
    // The ordering the platform solves in against the caller's; null when the two
    // are the same.
    std::shared_ptr<const Permutation> order_;

private:
    template <typename T>
    void checkFinite(const T* caller, int n, bool initialGuess, long long first, int base) const;
    // True where the caller's arrays are in device memory (read through copyFromDevice).
    virtual bool callerArraysOnDevice() const {
        return false;
    }
    // host <- bytes of device memory; only platforms with device vectors override it.
    virtual void copyFromDevice(void* host, const void* device, std::size_t bytes) const;
    // host <- this process's part of a distributed vector, elements of elementBytes
    // bytes; only distributed platforms override it.
    virtual void copyFromDistributed(void* host, const void* local, std::size_t elementBytes) const;
};

} // namespace Iterative
