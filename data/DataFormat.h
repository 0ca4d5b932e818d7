// The caller's linear system as handed to a plan: the matrix in CSR, CSC, COO or
// matrix-free form plus the solution and right-hand-side arrays. A data format
// records the caller's pointers after checking them and copies nothing.
#pragma once

#include "data/Complex.h"
#include "data/PublicTypes.h"
#include "vexasparse.h"

#include <string>

namespace Iterative {

class DataFormatBase {
public:
    virtual ~DataFormatBase() = default;
    virtual std::string name() const = 0;
    // Precision code: 1 float, 2 double, 3 complex float, 4 complex double; 0 none.
    virtual int dataType() const { return 0; }
    // Storage code: 1 COO, 2 CSR, 3 CSC, 4 matrix free, 5 distributed CSR; 0 none.
    virtual int storageFormat() const { return 0; }
};

// The data format of a plan without data.
class NoDataFormat : public DataFormatBase {
public:
    std::string name() const override { return "None"; }
};

template <typename T> class DataFormat : public DataFormatBase {
public:
    int dataType() const override;
};

template <typename T> struct CsrData {
    int n;
    int nnz;
    const T* a;
    const int* rowPtr;
    const int* colInd;
    T* x;
    const T* b;
};

template <typename T> struct CscData {
    int n;
    int nnz;
    const T* a;
    const int* rowInd;
    const int* colPtr;
    T* x;
    const T* b;
};

template <typename T> struct CooData {
    int n;
    int nnz;
    const T* a;
    const int* rowInd;
    const int* colInd;
    T* x;
    const T* b;
};

template <typename T> class CsrDataFormat : public DataFormat<T> {
public:
    CsrDataFormat(const vexaSparseCsrOptions* options, const CsrData<T>& data);
    std::string name() const override { return "csr"; }
    int storageFormat() const override { return 2; }

    vexaSparseCsrOptions options;
    int n;
    int nnz;
    const T* a;
    const int* rowPtr;
    const int* colInd;
    T* x;
    const T* b;
};

template <typename T> class CscDataFormat : public DataFormat<T> {
public:
    CscDataFormat(const vexaSparseCscOptions* options, const CscData<T>& data);
    std::string name() const override { return "csc"; }
    int storageFormat() const override { return 3; }

    vexaSparseCscOptions options;
    int n;
    int nnz;
    const T* a;
    const int* rowInd;
    const int* colPtr;
    T* x;
    const T* b;
};

template <typename T> class CooDataFormat : public DataFormat<T> {
public:
    CooDataFormat(const vexaSparseCooOptions* options, const CooData<T>& data);
    std::string name() const override { return "coo"; }
    int storageFormat() const override { return 1; }

    vexaSparseCooOptions options;
    int n;
    int nnz;
    const T* a;
    const int* rowInd;
    const int* colInd;
    T* x;
    const T* b;
};

template <typename T> class MatrixFreeDataFormat : public DataFormat<T> {
public:
    // y = op(A) x for op 'N', 'T' or 'C'; must write all n outputs.
    using function_t = ProductFunction<T>;

    MatrixFreeDataFormat(const vexaSparseMatrixFreeOptions* options, int n, function_t ax, void* userData,
                         T* x, const T* b);
    std::string name() const override { return "matrix free"; }
    int storageFormat() const override { return 4; }

    vexaSparseMatrixFreeOptions options;
    int n;
    function_t ax;
    void* userData;
    T* x;
    const T* b;
};

// One rank's block of rows of a matrix spread over the ranks of a communicator, with
// its parts of x and b; only the MPI platform takes it. The block's fit with the
// other ranks' blocks is checked when the platform prepares it.
template <typename T> struct DistributedCsrData {
    int firstRow;
    int localRows;
    int localNnz;
    const T* a;
    const int* rowPtr;
    const int* colInd; // global column indices
    T* x;
    const T* b;
};

template <typename T> class DistributedCsrDataFormat : public DataFormat<T> {
public:
    DistributedCsrDataFormat(const vexaSparseCsrOptions* options, const DistributedCsrData<T>& data);
    std::string name() const override { return "distributed csr"; }
    int storageFormat() const override { return 5; }

    vexaSparseCsrOptions options;
    DistributedCsrData<T> data;
};

} // namespace Iterative
