// Where a plan's numbers live: a platform turns the caller's data format into one
// matrix and two vectors of its own kind, keeps them between executions, and
// makes work vectors and matrices of that kind.
#pragma once

#include "data/CodeTypes.h"
#include "data/DataFormat.h"
#include "data/TypedContainer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Iterative {

class Context;
template <typename T> class Vector;
template <typename T> class Matrix;

class Platform {
public:
    explicit Platform(const Context& context) : context_(context) {}
    virtual ~Platform() = default;
    virtual std::string name() const = 0;

    // Dispatches on the format's storage kind; sets the prepared mark on success.
    template <typename T> void prepareData(const DataFormat<T>& format);
    // Same dispatch; platforms that keep their own copy of x write it back here.
    template <typename T> void cleanupData(DataFormat<T>& format);

    // Runs before every solve and after every clean-up: a platform that solves in
    // its own ordering moves x and b between the caller's arrays and its own here.
    void beforeSolve() {
        if (beforeSolve_) beforeSolve_();
    }

    // A platform whose plan runs on several processes at once makes each step that can
    // fail on one of them end the same way on all: step runs, then the processes agree
    // on the first failure and all raise it. Elsewhere step just runs.
    virtual void agree(const std::function<void()>& step) const { step(); }
    // True when the solve's stop requests (interrupts, monitors) must be agreed by all
    // processes; agreeOnStop then returns whether any of them asks to stop.
    virtual bool stopsTogether() const { return false; }
    virtual bool agreeOnStop(bool localStop) const { return localStop; }

    bool isPrepared() const { return prepared_; }
    void clearPrepared() { prepared_ = false; }

    template <typename T> std::shared_ptr<Matrix<T>> matrix() const { return A_.get<T>(); }
    template <typename T> std::shared_ptr<Vector<T>> solution() const { return x_.get<T>(); }
    template <typename T> std::shared_ptr<Vector<T>> rhs() const { return b_.get<T>(); }

    const Context& context() const { return context_; }

    // host[0..n) <- x, a vector of this platform's kind in its solving order, in the
    // caller's ordering (copied from the device where x lives there).
    template <typename T> void copyToCaller(const Vector<T>& x, T* host) const;

    virtual void prepareData(const CooDataFormat<float>& f) = 0;
    virtual void prepareData(const CooDataFormat<double>& f) = 0;
    virtual void prepareData(const CooDataFormat<vexa::Complex<float>>& f) = 0;
    virtual void prepareData(const CooDataFormat<vexa::Complex<double>>& f) = 0;
    virtual void prepareData(const CsrDataFormat<float>& f) = 0;
    virtual void prepareData(const CsrDataFormat<double>& f) = 0;
    virtual void prepareData(const CsrDataFormat<vexa::Complex<float>>& f) = 0;
    virtual void prepareData(const CsrDataFormat<vexa::Complex<double>>& f) = 0;
    virtual void prepareData(const CscDataFormat<float>& f) = 0;
    virtual void prepareData(const CscDataFormat<double>& f) = 0;
    virtual void prepareData(const CscDataFormat<vexa::Complex<float>>& f) = 0;
    virtual void prepareData(const CscDataFormat<vexa::Complex<double>>& f) = 0;
    virtual void prepareData(const MatrixFreeDataFormat<float>& f);
    virtual void prepareData(const MatrixFreeDataFormat<double>& f);
    virtual void prepareData(const MatrixFreeDataFormat<vexa::Complex<float>>& f);
    virtual void prepareData(const MatrixFreeDataFormat<vexa::Complex<double>>& f);
    // Distributed data: only the MPI platform takes them.
    virtual void prepareData(const DistributedCsrDataFormat<float>& f);
    virtual void prepareData(const DistributedCsrDataFormat<double>& f);
    virtual void prepareData(const DistributedCsrDataFormat<vexa::Complex<float>>& f);
    virtual void prepareData(const DistributedCsrDataFormat<vexa::Complex<double>>& f);

    virtual void cleanupData(CooDataFormat<float>&) {}
    virtual void cleanupData(CooDataFormat<double>&) {}
    virtual void cleanupData(CooDataFormat<vexa::Complex<float>>&) {}
    virtual void cleanupData(CooDataFormat<vexa::Complex<double>>&) {}
    virtual void cleanupData(CsrDataFormat<float>&) {}
    virtual void cleanupData(CsrDataFormat<double>&) {}
    virtual void cleanupData(CsrDataFormat<vexa::Complex<float>>&) {}
    virtual void cleanupData(CsrDataFormat<vexa::Complex<double>>&) {}
    virtual void cleanupData(CscDataFormat<float>&) {}
    virtual void cleanupData(CscDataFormat<double>&) {}
    virtual void cleanupData(CscDataFormat<vexa::Complex<float>>&) {}
    virtual void cleanupData(CscDataFormat<vexa::Complex<double>>&) {}
    virtual void cleanupData(MatrixFreeDataFormat<float>&) {}
    virtual void cleanupData(MatrixFreeDataFormat<double>&) {}
    virtual void cleanupData(MatrixFreeDataFormat<vexa::Complex<float>>&) {}
    virtual void cleanupData(MatrixFreeDataFormat<vexa::Complex<double>>&) {}
    virtual void cleanupData(DistributedCsrDataFormat<float>&) {}
    virtual void cleanupData(DistributedCsrDataFormat<double>&) {}
    virtual void cleanupData(DistributedCsrDataFormat<vexa::Complex<float>>&) {}
    virtual void cleanupData(DistributedCsrDataFormat<vexa::Complex<double>>&) {}

    // A new vector of length n (unit stride) of this platform's kind; the pointer
    // only selects the precision.
    virtual std::shared_ptr<Vector<float>> makeVector(float* tag, int n) const = 0;
    virtual std::shared_ptr<Vector<double>> makeVector(double* tag, int n) const = 0;
    virtual std::shared_ptr<Vector<vexa::Complex<float>>> makeVector(vexa::Complex<float>* tag, int n) const = 0;
    virtual std::shared_ptr<Vector<vexa::Complex<double>>> makeVector(vexa::Complex<double>* tag, int n) const = 0;

    // A new owning n x n CSR matrix with room for nnz entries.
    virtual std::shared_ptr<Matrix<float>> makeCsrMatrix(float* tag, int n, int nnz, IndexType index) const = 0;
    virtual std::shared_ptr<Matrix<double>> makeCsrMatrix(double* tag, int n, int nnz, IndexType index) const = 0;
    virtual std::shared_ptr<Matrix<vexa::Complex<float>>> makeCsrMatrix(vexa::Complex<float>* tag, int n, int nnz,
                                                                        IndexType index) const = 0;
    virtual std::shared_ptr<Matrix<vexa::Complex<double>>> makeCsrMatrix(vexa::Complex<double>* tag, int n, int nnz,
                                                                         IndexType index) const = 0;

protected:
    const Context& context_;
    bool prepared_ = false;
    TypedContainer<Matrix> A_;
    TypedContainer<Vector> x_;
    TypedContainer<Vector> b_;
    std::function<void()> beforeSolve_;
    std::function<void()> afterSolve_;
    // Element i of the solving order is element order_[i] of the caller's; null when
    // the two orders are the same.
    std::shared_ptr<const std::vector<int>> order_;

private:
    // host <- bytes of device memory; only platforms with device vectors override it.
    virtual void copyFromDevice(void* host, const void* device, std::size_t bytes) const;
    // host <- this process's part of a distributed vector, elements of elementBytes
    // bytes; only distributed platforms override it.
    virtual void copyFromDistributed(void* host, const void* local, std::size_t elementBytes) const;
};

} // namespace Iterative
