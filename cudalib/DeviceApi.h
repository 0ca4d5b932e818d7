// The device layer: every call the GPU back end makes into the CUDA runtime,
// cuBLAS, cuSPARSE, Thrust and its own kernels goes through these functions.
// The library forwards them to the GPU back-end module loaded at run time
// (DeviceModule.h), which implements them with cudalib/cuda (the real libraries)
// or cudalib/sim (a simulated device in host memory, for testing on machines
// without a GPU). Every function here is also listed in DeviceTable.h, and so are
// the preconditioners' own (pc/cuda/device_kernels.h). Nothing here throws: each call returns the status of
// the library it stands for (cudaError_t, cublasStatus_t or cusparseStatus_t
// values), and the error checkers turn statuses into exceptions.
#pragma once

#include "data/Complex.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cudalib {

struct Dim3 {
    unsigned x = 1;
    unsigned y = 1;
    unsigned z = 1;
};

namespace device {

// --- CUDA runtime (statuses are cudaError_t values) --------------------------

enum RuntimeStatus : int {
    Success = 0,
    ErrorInvalidValue = 1,
    ErrorMemoryAllocation = 2,
    ErrorInvalidConfiguration = 9,
    ErrorInvalidDevice = 101,
    ErrorNoDevice = 100,
    ErrorInsufficientDriver = 35,
    ErrorIllegalAddress = 700,
};

// The CUDA runtime version the library was compiled against (CUDART_VERSION).
int builtRuntimeVersion();
int runtimeGetVersion(int* version);
// Leaves *count unwritten when it fails (35 without a driver, 100 without a device).
int getDeviceCount(int* count);
int getDevice(int* device);
int setDevice(int device);
// Returns the last error of this thread and clears it.
int getLastError();
// The runtime's text for a status.
std::string errorString(int status);

struct DeviceProperties {
    std::string name;
    int major = 0;
    int minor = 0;
    int maxGridSize[3] = {0, 0, 0};
    // Able to copy and compute concurrently (the GPU-overlap attribute).
    int gpuOverlap = 0;
    std::size_t totalGlobalMem = 0;
};
int getDeviceProperties(DeviceProperties* properties, int device);

// Allocations are at least 256-byte aligned.
int malloc(void** pointer, std::size_t bytes);
int free(void* pointer);
enum class CopyKind { HostToDevice = 1, DeviceToHost = 2, DeviceToDevice = 3 };
int memcpy(void* destination, const void* source, std::size_t bytes, CopyKind kind);
int deviceSynchronize();

using StreamHandle = void*;
int streamCreate(StreamHandle* stream);
int streamDestroy(StreamHandle stream);
int streamSynchronize(StreamHandle stream);

// --- Kernels of the library's own, on the default stream ---------------------
// A launch returns at once; a refused configuration launches nothing and is
// reported by the next getLastError().

template <typename T> void launchFill(Dim3 grid, Dim3 threads, T* array, T value, std::uint64_t n);
// The preconditioners' own kernels are declared beside them (pc/cuda/device_kernels.h).

// y[i] <- alpha*(d[i]*x[i]) + beta*y[i] for i < m, d[i] conjugated when asked;
// beta == 0 does not read y.
template <typename T>
void launchDiagonalProduct(Dim3 grid, Dim3 threads, int m, bool conjugate, T alpha, const T* d, const T* x,
                           T beta, T* y);

// --- Device-wide primitives (Thrust on a real device) -------------------------
// They complete before returning. A failure to allocate their scratch space is
// ErrorMemoryAllocation; any other failure another runtime status.

// p[i] = i for i < n
int sequence(std::int64_t* p, int n);
// Stable sort of keys[0..n) carrying values along.
int stableSortByKey(int* keys, std::int64_t* values, int n);
// out[i] = in[map[i]] for i < n
template <typename T> int gather(const std::int64_t* map, int n, const T* in, T* out);
// out[r] = number of sorted[0..nnz) at most first + r, for r < count
int upperBoundSequence(const int* sorted, int nnz, int first, int count, int* out);
// a[i] += c for i < n
int addConstant(int* a, int n, int c);

// --- cuBLAS (statuses are cublasStatus_t values) -------------------------------

using BlasHandle = void*;
int blasCreate(BlasHandle* handle);
int blasDestroy(BlasHandle handle);
// Scalars and results are in host memory; dot and nrm2 wait for the device.
template <typename T> int blasAxpy(BlasHandle h, int n, const T* alpha, const T* x, int incx, T* y, int incy);
template <typename T> int blasCopy(BlasHandle h, int n, const T* x, int incx, T* y, int incy);
// sum conj(x_i) * y_i
template <typename T> int blasDot(BlasHandle h, int n, const T* x, int incx, const T* y, int incy, T* result);
template <typename T> int blasNrm2(BlasHandle h, int n, const T* x, int incx, vexa::Real<T>* result);
template <typename T> int blasScal(BlasHandle h, int n, const T* alpha, T* x, int incx);

// --- cuSPARSE (statuses are cusparseStatus_t values) ---------------------------

enum SparseStatus : int {
    SparseSuccess = 0,
    SparseNotInitialized = 1,
    SparseAllocFailed = 2,
    SparseInvalidValue = 3,
    SparseNotSupported = 10,
};

// Operations as cuSPARSE numbers them.
enum SparseOperation : int { OpNoTrans = 0, OpTrans = 1, OpConjTrans = 2 };
enum FillMode : int { FillLower = 0, FillUpper = 1 };
enum DiagKind : int { DiagNonUnit = 0, DiagUnit = 1 };

using SparseHandle = void*;
int sparseCreate(SparseHandle* handle);
int sparseDestroy(SparseHandle handle);

// A CSR matrix as cuSPARSE sees it (a generic sparse-matrix descriptor over the
// caller's device arrays). The arrays must outlive it.
using SparseMatrix = void*;
template <typename T>
int sparseMatrixCreate(SparseMatrix* matrix, int m, int n, int nnz, int* rowPtr, int* colInd, T* values,
                       int base);
// Marks the matrix as a triangle for the triangular solves.
int sparseMatrixSetTriangle(SparseMatrix matrix, FillMode fill, DiagKind diag);
int sparseMatrixDestroy(SparseMatrix matrix);

// y <- alpha op(A) x + beta y. A product plan holds the workspace of one matrix and
// one operation; preprocessed, it also holds the analysed form of the matrix.
using ProductPlan = void*;
template <typename T>
int productCreate(SparseHandle h, SparseMatrix A, SparseOperation op, bool preprocess, ProductPlan* plan);
template <typename T>
int productRun(SparseHandle h, ProductPlan plan, const T* alpha, const T* x, const T* beta, T* y);
int productDestroy(ProductPlan plan);

// y <- op(A)^-1 x for the triangle marked on A. The analysis holds its own device
// buffer and must be destroyed before A's descriptor.
using SolveAnalysis = void*;
template <typename T>
int solveAnalysisCreate(SparseHandle h, SparseMatrix A, SparseOperation op, SolveAnalysis* a);
template <typename T> int solveRun(SparseHandle h, SolveAnalysis a, const T* x, T* y);
int solveAnalysisDestroy(SolveAnalysis a);

// The CSR arrays of an m x n matrix become the CSR arrays of its n x m transpose
// (outRowPtr has n + 1 elements); indices keep the input base.
template <typename T>
int csrTranspose(SparseHandle h, int m, int n, int nnz, const T* values, const int* rowPtr, const int* colInd,
                 T* outValues, int* outRowPtr, int* outColInd, int base);

} // namespace device
} // namespace cudalib
