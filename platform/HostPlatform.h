// The host platform: works in host memory, directly on the caller's arrays
// wherever it can.
#pragma once

#include "platform/Platform.h"

namespace Iterative {

template <typename T> class HostCsrMatrix;

class HostPlatform : public Platform {
public:
    HostPlatform(const Context& context, const vexaSparseHostOptions* options);
    std::string name() const override { return "host"; }
    const vexaSparseHostOptions& options() const { return options_; }

    void prepareData(const CooDataFormat<float>& f) override { prepare_(f); }
    void prepareData(const CooDataFormat<double>& f) override { prepare_(f); }
    void prepareData(const CooDataFormat<vexa::Complex<float>>& f) override { prepare_(f); }
    void prepareData(const CooDataFormat<vexa::Complex<double>>& f) override { prepare_(f); }
    void prepareData(const CsrDataFormat<float>& f) override { prepare_(f); }
    void prepareData(const CsrDataFormat<double>& f) override { prepare_(f); }
    void prepareData(const CsrDataFormat<vexa::Complex<float>>& f) override { prepare_(f); }
    void prepareData(const CsrDataFormat<vexa::Complex<double>>& f) override { prepare_(f); }
    void prepareData(const CscDataFormat<float>& f) override { prepare_(f); }
    void prepareData(const CscDataFormat<double>& f) override { prepare_(f); }
    void prepareData(const CscDataFormat<vexa::Complex<float>>& f) override { prepare_(f); }
    void prepareData(const CscDataFormat<vexa::Complex<double>>& f) override { prepare_(f); }
    void prepareData(const MatrixFreeDataFormat<float>& f) override { prepare_(f); }
    void prepareData(const MatrixFreeDataFormat<double>& f) override { prepare_(f); }
    void prepareData(const MatrixFreeDataFormat<vexa::Complex<float>>& f) override { prepare_(f); }
    void prepareData(const MatrixFreeDataFormat<vexa::Complex<double>>& f) override { prepare_(f); }

    using Platform::cleanupData;
    using Platform::prepareData;

    std::shared_ptr<Vector<float>> makeVector(float* tag, int n) const override { return makeVector_(tag, n); }
    std::shared_ptr<Vector<double>> makeVector(double* tag, int n) const override { return makeVector_(tag, n); }
    std::shared_ptr<Vector<vexa::Complex<float>>> makeVector(vexa::Complex<float>* tag, int n) const override {
        return makeVector_(tag, n);
    }
    std::shared_ptr<Vector<vexa::Complex<double>>> makeVector(vexa::Complex<double>* tag, int n) const override {
        return makeVector_(tag, n);
    }
    std::shared_ptr<Matrix<float>> makeCsrMatrix(float* tag, int n, int nnz, IndexType index) const override {
        return makeCsrMatrix_(tag, n, nnz, index);
    }
    std::shared_ptr<Matrix<double>> makeCsrMatrix(double* tag, int n, int nnz, IndexType index) const override {
        return makeCsrMatrix_(tag, n, nnz, index);
    }
    std::shared_ptr<Matrix<vexa::Complex<float>>> makeCsrMatrix(vexa::Complex<float>* tag, int n, int nnz,
                                                                IndexType index) const override {
        return makeCsrMatrix_(tag, n, nnz, index);
    }
    std::shared_ptr<Matrix<vexa::Complex<double>>> makeCsrMatrix(vexa::Complex<double>* tag, int n, int nnz,
                                                                 IndexType index) const override {
        return makeCsrMatrix_(tag, n, nnz, index);
    }

private:
    template <typename T> void prepare_(const CooDataFormat<T>& format);
    template <typename T> void prepare_(const CsrDataFormat<T>& format);
    template <typename T> void prepare_(const CscDataFormat<T>& format);
    template <typename T> void prepare_(const MatrixFreeDataFormat<T>& format);
    // Stores the prepared matrix, reordered when the options ask for it.
    template <typename T> void prepare(std::shared_ptr<HostCsrMatrix<T>> A, T* callerX, const T* callerB, int n);
    template <typename T> std::shared_ptr<Vector<T>> makeVector_(T* tag, int n) const;
    template <typename T> std::shared_ptr<Matrix<T>> makeCsrMatrix_(T* tag, int n, int nnz, IndexType index) const;

    vexaSparseHostOptions options_;
};

} // namespace Iterative
