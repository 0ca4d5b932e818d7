// Incomplete LU with zero fill by cuSPARSE's csrilu02 family, the one routine of
// the layer that still needs the legacy matrix descriptor. cuSPARSE marks the
// family deprecated and offers no successor, so the warnings are silenced here
// and nowhere else.
//
// Analysis and factorisation use the level-scheduled policy (USE_LEVEL): the
// levels found by the analysis let rows of one level be eliminated in parallel.
// A structural or numerical zero pivot is not an error here: the factors are
// returned as computed, and the caller (pc/cuda/ilu0.cpp) checks every pivot.
#include "cudalib/DeviceApi.h"
#include "cudalib/cuda/LibraryTypes.h"
#include "cudalib/cuda/Workspace.h"
#include "pc/cuda/device_kernels.h"

#include <cusparse.h>

#include "data/ScalarTypes.h"
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace cudalib::device {

namespace {

constexpr cusparseSolvePolicy_t policy = CUSPARSE_SOLVE_POLICY_USE_LEVEL;

// What the call creates, released on every path.
struct Ilu0Resources {
    cusparseMatDescr_t descriptor = nullptr;
    csrilu02Info_t info = nullptr;
    Workspace buffer;

    Ilu0Resources() = default;
    Ilu0Resources(const Ilu0Resources&) = delete;
    Ilu0Resources& operator=(const Ilu0Resources&) = delete;
    ~Ilu0Resources() {
        if (info) cusparseDestroyCsrilu02Info(info);
        if (descriptor) cusparseDestroyMatDescr(descriptor);
    }
};

template <typename T>
int bufferSize(cusparseHandle_t h, int m, int nnz, cusparseMatDescr_t d, T* values, const int* rowPtr,
               const int* colInd, csrilu02Info_t info, int* bytes) {
    auto* v = libraryArray(values);
    if constexpr (std::is_same_v<T, float>)
        return cusparseScsrilu02_bufferSize(h, m, nnz, d, v, rowPtr, colInd, info, bytes);
    else if constexpr (std::is_same_v<T, double>)
        return cusparseDcsrilu02_bufferSize(h, m, nnz, d, v, rowPtr, colInd, info, bytes);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return cusparseCcsrilu02_bufferSize(h, m, nnz, d, v, rowPtr, colInd, info, bytes);
    else
        return cusparseZcsrilu02_bufferSize(h, m, nnz, d, v, rowPtr, colInd, info, bytes);
}

template <typename T>
int analysis(cusparseHandle_t h, int m, int nnz, cusparseMatDescr_t d, const T* values, const int* rowPtr,
             const int* colInd, csrilu02Info_t info, void* buffer) {
    const auto* v = libraryArray(values);
    if constexpr (std::is_same_v<T, float>)
        return cusparseScsrilu02_analysis(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
    else if constexpr (std::is_same_v<T, double>)
        return cusparseDcsrilu02_analysis(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return cusparseCcsrilu02_analysis(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
    else
        return cusparseZcsrilu02_analysis(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
}

template <typename T>
int factorise(cusparseHandle_t h, int m, int nnz, cusparseMatDescr_t d, T* values, const int* rowPtr,
              const int* colInd, csrilu02Info_t info, void* buffer) {
    auto* v = libraryArray(values);
    if constexpr (std::is_same_v<T, float>)
        return cusparseScsrilu02(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
    else if constexpr (std::is_same_v<T, double>)
        return cusparseDcsrilu02(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
    else if constexpr (std::is_same_v<T, vexa::Complex<float>>)
        return cusparseCcsrilu02(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
    else
        return cusparseZcsrilu02(h, m, nnz, d, v, rowPtr, colInd, info, policy, buffer);
}

} // namespace

template <typename T>
int incompleteLu0(SparseHandle handle, int m, int nnz, T* values, const int* rowPtr, const int* colInd,
                  int base) {
    if (base != 0 && base != 1) return CUSPARSE_STATUS_INVALID_VALUE;
    const auto h = static_cast<cusparseHandle_t>(handle);
    Ilu0Resources r;
    // What a failed creation leaves in its output may already be released: it is
    // kept only on success.
    cusparseMatDescr_t descriptor = nullptr;
    int status = cusparseCreateMatDescr(&descriptor);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    r.descriptor = descriptor;
    status = cusparseSetMatType(r.descriptor, CUSPARSE_MATRIX_TYPE_GENERAL);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status =
        cusparseSetMatIndexBase(r.descriptor, base == 0 ? CUSPARSE_INDEX_BASE_ZERO : CUSPARSE_INDEX_BASE_ONE);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    csrilu02Info_t info = nullptr;
    status = cusparseCreateCsrilu02Info(&info);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    r.info = info;
    int bytes = 0;
    status = bufferSize(h, m, nnz, r.descriptor, values, rowPtr, colInd, r.info, &bytes);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status = r.buffer.allocate(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status = analysis<T>(h, m, nnz, r.descriptor, values, rowPtr, colInd, r.info, r.buffer.get());
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    status = factorise(h, m, nnz, r.descriptor, values, rowPtr, colInd, r.info, r.buffer.get());
    if (status != CUSPARSE_STATUS_SUCCESS) return status;
    // Freeing the buffer waits for the factorisation.
    return r.buffer.release() == cudaSuccess ? CUSPARSE_STATUS_SUCCESS : CUSPARSE_STATUS_INTERNAL_ERROR;
}

#define VEXA_INSTANTIATE_ILU0(T)                                                                             \
    template int incompleteLu0<T>(SparseHandle, int, int, T*, const int*, const int*, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE_ILU0)

} // namespace cudalib::device

#pragma GCC diagnostic pop
