// The MPI platform: one plan per rank solves one system whose rows are spread over
// the ranks of a communicator. Its matrix and vectors are distributed (MpiCsrMatrix,
// MpiVector); its preconditioners act on each rank's diagonal block. Every step that
// can fail on one rank is agreed, so that all ranks end an execution alike.
#pragma once

#include "platform/PlatformBase.h"
#include "platform/mpi/MpiLayout.h"

namespace Iterative {

class MpiPlatform : public PlatformBase<MpiPlatform> {
public:
    // Checks the options and MPI's state, then duplicates the communicator (collective).
    MpiPlatform(const Context& context, const vexaSparseMpiOptions* options);
    std::string name() const override { return "mpi"; }

    using PlatformBase<MpiPlatform>::prepareData;
    void prepareData(const DistributedCsrDataFormat<float>& f) override { prepareDistributed(f); }
    void prepareData(const DistributedCsrDataFormat<double>& f) override { prepareDistributed(f); }
    void prepareData(const DistributedCsrDataFormat<vexa::Complex<float>>& f) override {
        prepareDistributed(f);
    }
    void prepareData(const DistributedCsrDataFormat<vexa::Complex<double>>& f) override {
        prepareDistributed(f);
    }

    std::shared_ptr<Matrix<float>> rankOperator(std::shared_ptr<Matrix<float>> local) const override {
        return rankOperator_(std::move(local));
    }
    std::shared_ptr<Matrix<double>> rankOperator(std::shared_ptr<Matrix<double>> local) const override {
        return rankOperator_(std::move(local));
    }
    std::shared_ptr<Matrix<vexa::Complex<float>>>
    rankOperator(std::shared_ptr<Matrix<vexa::Complex<float>>> local) const override {
        return rankOperator_(std::move(local));
    }
    std::shared_ptr<Matrix<vexa::Complex<double>>>
    rankOperator(std::shared_ptr<Matrix<vexa::Complex<double>>> local) const override {
        return rankOperator_(std::move(local));
    }

    void agree(const std::function<void()>& step) const override { comm_->agree(step); }
    bool stopsTogether() const override { return true; }
    bool agreeOnStop(bool localStop) const override { return comm_->any(localStop); }

    const MpiComm& comm() const { return *comm_; }

private:
    friend class PlatformBase<MpiPlatform>;
    // Every other data format.
    template <typename Format> void prepare_(const Format&);
    template <typename T> void prepareDistributed(const DistributedCsrDataFormat<T>& format);
    template <typename T> std::shared_ptr<Vector<T>> makeVector_(T* tag, int n) const;
    template <typename T>
    std::shared_ptr<Matrix<T>> makeCsrMatrix_(T* tag, int n, int nnz, IndexType index) const;
    // The rank's diagonal block of the distributed matrix A.
    template <typename T> std::shared_ptr<const HostCsrMatrix<T>> hostCsr_(const Matrix<T>& A) const;
    // M, made from the rank's diagonal block, applied to each rank's own rows.
    template <typename T> std::shared_ptr<Matrix<T>> adopt_(std::shared_ptr<HostCsrMatrix<T>> M) const;
    // The same for any host operator of the block's size.
    template <typename T> std::shared_ptr<Matrix<T>> rankOperator_(std::shared_ptr<Matrix<T>> local) const;
    // The kernels' thread count of threadsPerRank during each solve.
    template <typename T> void beforeSolve_(const CallerVectors<T>& caller);
    template <typename T> void afterSolve_(const CallerVectors<T>& caller);
    void copyFromDistributed(void* host, const void* local, std::size_t elementBytes) const override;
    void abandonSolve() noexcept override { restoreThreads(); }
    void restoreThreads() noexcept;

    vexaSparseMpiOptions options_;
    std::shared_ptr<const MpiComm> comm_;
    std::shared_ptr<const MpiLayout> layout_; // of the prepared data
    int savedThreads_ = 0;                    // the worker's OpenMP thread count outside solves
};

} // namespace Iterative
