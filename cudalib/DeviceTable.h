// The device layer as a table of function pointers: the one list from which the
// library's forwarding functions (DeviceDispatch.cpp) and the back-end module's
// table (module/ModuleEntry.cpp) are both generated, so that the seam between
// them is written once. Each entry is
//   X(kind, return type, name, (parameters), (arguments))
// and must match its declaration (DeviceApi.h, or pc/cuda/device_kernels.h for
// the preconditioners' kernels) exactly: the library defines the declared
// functions by qualified name and the module takes their addresses by the listed
// type, so a mismatch on either side does not compile.
// `kind` says what a forwarding function answers while no module is loaded.
#pragma once

#include "cudalib/DeviceApi.h"
#include "pc/cuda/device_kernels.h"

#include "data/ScalarTypes.h"
#include <cstdint>
#include <string>
#include <type_traits>

// Functions that are not templates.
#define VEXA_DEVICE_FUNCTIONS(X)                                                                             \
    X(Version, int, builtRuntimeVersion, (), ())                                                             \
    X(Runtime, int, runtimeGetVersion, (int* version), (version))                                            \
    X(Runtime, int, getDeviceCount, (int* count), (count))                                                   \
    X(Runtime, int, getDevice, (int* device), (device))                                                      \
    X(Runtime, int, setDevice, (int device), (device))                                                       \
    X(Runtime, int, getLastError, (), ())                                                                    \
    X(Text, std::string, errorString, (int status), (status))                                                \
    X(Runtime, int, getDeviceProperties, (DeviceProperties * properties, int device), (properties, device))  \
    X(Runtime, int, malloc, (void** pointer, std::size_t bytes), (pointer, bytes))                           \
    X(Runtime, int, free, (void* pointer), (pointer))                                                        \
    X(Runtime, int, memcpy, (void* destination, const void* source, std::size_t bytes, CopyKind kind),       \
      (destination, source, bytes, kind))                                                                    \
    X(Runtime, int, deviceSynchronize, (), ())                                                               \
    X(Runtime, int, streamCreate, (StreamHandle * stream), (stream))                                         \
    X(Runtime, int, streamDestroy, (StreamHandle stream), (stream))                                          \
    X(Runtime, int, streamSynchronize, (StreamHandle stream), (stream))                                      \
    X(Runtime, int, sequence, (std::int64_t * p, int n), (p, n))                                             \
    X(Runtime, int, stableSortByKey, (int* keys, std::int64_t* values, int n), (keys, values, n))            \
    X(Runtime, int, upperBoundSequence, (const int* sorted, int nnz, int first, int count, int* out),        \
      (sorted, nnz, first, count, out))                                                                      \
    X(Runtime, int, addConstant, (int* a, int n, int c), (a, n, c))                                          \
    X(Blas, int, blasCreate, (BlasHandle * handle), (handle))                                                \
    X(Blas, int, blasDestroy, (BlasHandle handle), (handle))                                                 \
    X(Sparse, int, sparseCreate, (SparseHandle * handle), (handle))                                          \
    X(Sparse, int, sparseDestroy, (SparseHandle handle), (handle))                                           \
    X(Sparse, int, sparseMatrixSetTriangle, (SparseMatrix matrix, FillMode fill, DiagKind diag),             \
      (matrix, fill, diag))                                                                                  \
    X(Sparse, int, sparseMatrixDestroy, (SparseMatrix matrix), (matrix))                                     \
    X(Sparse, int, productDestroy, (ProductPlan plan), (plan))                                               \
    X(Sparse, int, solveAnalysisDestroy, (SolveAnalysis a), (a))

// Templates over the four scalar types T; X also receives the type.
#define VEXA_DEVICE_SCALAR_FUNCTIONS(X, T)                                                                   \
    X(T, Kernel, void, launchFill, (Dim3 grid, Dim3 threads, T * array, T value, std::uint64_t n),           \
      (grid, threads, array, value, n))                                                                      \
    X(T, Kernel, void, launchDiagonalProduct,                                                                \
      (Dim3 grid, Dim3 threads, int m, bool conjugate, T alpha, const T* d, const T* x, T beta, T* y),       \
      (grid, threads, m, conjugate, alpha, d, x, beta, y))                                                   \
    X(T, Blas, int, blasAxpy, (BlasHandle h, int n, const T* alpha, const T* x, int incx, T* y, int incy),   \
      (h, n, alpha, x, incx, y, incy))                                                                       \
    X(T, Blas, int, blasCopy, (BlasHandle h, int n, const T* x, int incx, T* y, int incy),                   \
      (h, n, x, incx, y, incy))                                                                              \
    X(T, Blas, int, blasDot, (BlasHandle h, int n, const T* x, int incx, const T* y, int incy, T* result),   \
      (h, n, x, incx, y, incy, result))                                                                      \
    X(T, Blas, int, blasNrm2, (BlasHandle h, int n, const T* x, int incx, vexa::Real<T>* result),            \
      (h, n, x, incx, result))                                                                               \
    X(T, Blas, int, blasScal, (BlasHandle h, int n, const T* alpha, T* x, int incx), (h, n, alpha, x, incx)) \
    X(T, Sparse, int, sparseMatrixCreate,                                                                    \
      (SparseMatrix * matrix, int m, int n, int nnz, int* rowPtr, int* colInd, T* values, int base),         \
      (matrix, m, n, nnz, rowPtr, colInd, values, base))                                                     \
    X(T, Sparse, int, productCreate,                                                                         \
      (SparseHandle h, SparseMatrix A, SparseOperation op, bool preprocess, ProductPlan* plan),              \
      (h, A, op, preprocess, plan))                                                                          \
    X(T, Sparse, int, productRun,                                                                            \
      (SparseHandle h, ProductPlan plan, const T* alpha, const T* x, const T* beta, T* y),                   \
      (h, plan, alpha, x, beta, y))                                                                          \
    X(T, Sparse, int, solveAnalysisCreate,                                                                   \
      (SparseHandle h, SparseMatrix A, SparseOperation op, SolveAnalysis * a), (h, A, op, a))                \
    X(T, Sparse, int, solveRun, (SparseHandle h, SolveAnalysis a, const T* x, T* y), (h, a, x, y))           \
    X(T, Sparse, int, csrTranspose,                                                                          \
      (SparseHandle h, int m, int n, int nnz, const T* values, const int* rowPtr, const int* colInd,         \
       T* outValues, int* outRowPtr, int* outColInd, int base),                                              \
      (h, m, n, nnz, values, rowPtr, colInd, outValues, outRowPtr, outColInd, base))                         \
    VEXA_PC_DEVICE_FUNCTIONS(X, T)

// Templates over every element type a device array holds, the scalars and the indices.
#define VEXA_DEVICE_ELEMENT_FUNCTIONS(X, T)                                                                  \
    X(T, Runtime, int, gather, (const std::int64_t* map, int n, const T* in, T* out), (map, n, in, out))

namespace cudalib::device {

// What a function of each kind answers while no module is loaded: the runtime's
// status for a library that failed to load, the libraries' "not initialized", no
// version, and the reason as the text of every status.
enum class Kind { Runtime, Version, Text, Kernel, Blas, Sparse };

// The runtime's status for a shared library that failed to initialise
// (cudaErrorSharedObjectInitFailed), which is what a missing module amounts to.
constexpr int ErrorModuleNotLoaded = 303;

#define VEXA_DEVICE_FIELD(kind, R, name, params, args) R(*name) params = nullptr;
#define VEXA_DEVICE_TEMPLATE_FIELD(T, kind, R, name, params, args) R(*name) params = nullptr;

template <typename T> struct ScalarFunctions { VEXA_DEVICE_SCALAR_FUNCTIONS(VEXA_DEVICE_TEMPLATE_FIELD, T) };

template <typename T> struct ElementFunctions {
    VEXA_DEVICE_ELEMENT_FUNCTIONS(VEXA_DEVICE_TEMPLATE_FIELD, T)
};

struct DeviceTable {
    VEXA_DEVICE_FUNCTIONS(VEXA_DEVICE_FIELD)
    ScalarFunctions<float> scalarFloat;
    ScalarFunctions<double> scalarDouble;
    ScalarFunctions<vexa::Complex<float>> scalarComplexFloat;
    ScalarFunctions<vexa::Complex<double>> scalarComplexDouble;
    ElementFunctions<int> elementInt;
    ElementFunctions<std::int64_t> elementInt64;
    ElementFunctions<float> elementFloat;
    ElementFunctions<double> elementDouble;
    ElementFunctions<vexa::Complex<float>> elementComplexFloat;
    ElementFunctions<vexa::Complex<double>> elementComplexDouble;

    template <typename T> auto& scalar() {
        if constexpr (std::is_same_v<T, float>)
            return scalarFloat;
        else if constexpr (std::is_same_v<T, double>)
            return scalarDouble;
        else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
            return scalarComplexFloat;
        else
            return scalarComplexDouble;
    }
    template <typename T> const auto& scalar() const { return const_cast<DeviceTable*>(this)->scalar<T>(); }

    template <typename T> auto& element() {
        if constexpr (std::is_same_v<T, int>)
            return elementInt;
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return elementInt64;
        else if constexpr (std::is_same_v<T, float>)
            return elementFloat;
        else if constexpr (std::is_same_v<T, double>)
            return elementDouble;
        else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
            return elementComplexFloat;
        else
            return elementComplexDouble;
    }
    template <typename T> const auto& element() const { return const_cast<DeviceTable*>(this)->element<T>(); }
};

#undef VEXA_DEVICE_FIELD
#undef VEXA_DEVICE_TEMPLATE_FIELD

// The scalar and element types, for generating one entry per instantiation.
#define VEXA_DEVICE_SCALAR_TYPES(Y) VEXA_FOR_EACH_SCALAR(Y)
#define VEXA_DEVICE_ELEMENT_TYPES(Y) Y(int) Y(std::int64_t) VEXA_DEVICE_SCALAR_TYPES(Y)

namespace detail {

#define VEXA_DEVICE_ECHO(...) (__VA_ARGS__)
#define VEXA_DEVICE_TEXT(...) VEXA_DEVICE_TEXT_(__VA_ARGS__)
#define VEXA_DEVICE_TEXT_(...) #__VA_ARGS__

constexpr std::uint64_t fnv1a(const char* text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (; *text != '\0'; ++text)
        hash = (hash ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
    return hash;
}

} // namespace detail

// Changes whenever the list or the records passed through it change, so that a
// module built from other sources is refused instead of called through a table
// of another shape.
constexpr std::uint64_t tableKey =
    detail::fnv1a(VEXA_DEVICE_TEXT(VEXA_DEVICE_FUNCTIONS(VEXA_DEVICE_ECHO) VEXA_DEVICE_SCALAR_FUNCTIONS(
        VEXA_DEVICE_ECHO, T) VEXA_DEVICE_ELEMENT_FUNCTIONS(VEXA_DEVICE_ECHO, T))) ^
    (sizeof(DeviceTable) << 48) ^ (sizeof(DeviceProperties) << 32) ^ (sizeof(Dim3) << 24);

} // namespace cudalib::device

extern "C" {

// What the module's one entry point, vexaSparseDeviceModule(), returns. The
// library reads the first two fields before anything else, so they keep their
// place in every version.
struct VexaSparseDeviceModuleInfo {
    // The library version the module was built with ("0.1.0").
    const char* libraryVersion;
    // cudalib::device::tableKey of the module's build.
    std::uint64_t tableKey;
    // "cuda" or "simulated".
    const char* backEnd;
    const cudalib::device::DeviceTable* table;
};

typedef const VexaSparseDeviceModuleInfo* (*VexaSparseDeviceModuleEntry)(void);
}
