// Holders of cuSPARSE resources: the library handle's cuSPARSE handle, the
// descriptor facts of a matrix (index base and, on a triangular view, fill mode
// and diagonal kind), the generic sparse-matrix descriptor over a matrix's device
// arrays, the product plans (workspace, optionally the pre-analysed form) and the
// triangular-solve analyses. Each is created and destroyed with the matching
// device-layer calls, creation checked.
#pragma once

#include "cudalib/DeviceApi.h"
#include "data/CodeTypes.h"

#include <memory>

namespace Iterative {

namespace Cusparse {

namespace device = cudalib::device;

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    device::SparseHandle get() const { return handle_; }

private:
    int device_ = 0;
    device::SparseHandle handle_ = nullptr;
};

// What a matrix tells cuSPARSE besides its arrays.
struct Descriptor {
    IndexType index = IndexType::ZeroBased;
    bool triangular = false;
    SideType fill = SideType::Lower;
    DiagType diag = DiagType::NonUnit;
};

// The generic descriptor over one matrix's arrays; the arrays must outlive it.
class SparseMatrix {
public:
    template <typename T>
    SparseMatrix(T*, int m, int n, int nnz, const int* rowPtr, const int* colInd, const T* values,
                 const Descriptor& descriptor);
    ~SparseMatrix();
    SparseMatrix(const SparseMatrix&) = delete;
    SparseMatrix& operator=(const SparseMatrix&) = delete;
    device::SparseMatrix get() const { return matrix_; }

private:
    device::SparseMatrix matrix_ = nullptr;
};

device::SparseOperation operation(TransOp op, bool complex);

// y <- alpha op(A) x + beta y with a workspace kept for the matrix and operation.
// Preprocessed, it holds the analysed form of the matrix that later products use.
class Product {
public:
    template <typename T>
    Product(T*, std::shared_ptr<Context> ctx, std::shared_ptr<SparseMatrix> A, TransOp op, bool preprocess);
    ~Product();
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;
    template <typename T> void run(T alpha, const T* x, T beta, T* y) const;
    bool preprocessed() const { return preprocessed_; }

private:
    std::shared_ptr<Context> ctx_;
    std::shared_ptr<SparseMatrix> A_; // outlives the plan
    device::ProductPlan plan_ = nullptr;
    bool preprocessed_;
};

// The analysis of one triangular view for one operation, with its device buffer.
class Analysis {
public:
    template <typename T>
    Analysis(T*, std::shared_ptr<Context> ctx, std::shared_ptr<SparseMatrix> A, TransOp op);
    ~Analysis();
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;
    template <typename T> void solve(const T* x, T* y) const;

private:
    std::shared_ptr<Context> ctx_;
    std::shared_ptr<SparseMatrix> A_; // outlives the analysis
    device::SolveAnalysis analysis_ = nullptr;
};

} // namespace Cusparse

} // namespace Iterative
