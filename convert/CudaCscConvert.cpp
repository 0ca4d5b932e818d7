/*
 * Converts a device CSC matrix to CSR by treating the CSC arrays as the CSR arrays of the
 * transpose. After the argument check, every step runs inside conversionStatus, so anything thrown
 * becomes a status. The index arrays are validated on the device first. A non-empty matrix is then
 * transposed by cuSPARSE in the input base, while an empty one gets a row pointer holding only
 * base values. Indices are shifted last, when the output base differs.
 */
#include "convert/CudaConversionStatus.h"
#include "convert/CudaConvert.h"

#include "cudalib/DeviceApi.h"
#include "cudalib/ErrorCheckers.h"
#include "platform/CudaIndexChecks.h"
#include "platform/Cusparse.h"

#include "data/ScalarTypes.h"
#include <new>
#include <vector>

namespace Iterative {

namespace device = cudalib::device;
using cudalib::CudaErrorChecker;

// The CSC arrays are the CSR arrays of the transpose: transposing them gives the
// CSR form, in the input's base, which is then shifted to the output base.
template <typename T>
vexaSparseStatus cudaDeviceCsc2csr(int n, int nnz, const int* cscColPtr, const int* cscRowInd,
                                   const T* cscValues, int* csrColInd, int* csrRowPtr, T* csrValues,
                                   int cscBase, int csrBase) {
    if (!cudaConversionArgumentsValid(n, nnz, cscColPtr, cscRowInd, cscValues, csrColInd, csrRowPtr,
                                      csrValues, cscBase, csrBase))
        return vexaSparseArgumentError;
    return conversionStatus([&] {
        // The transpose writes through the row indices: they must describe the matrix.
        if (!deviceCsrArraysFault(n, nnz, cscColPtr, cscRowInd, cscBase).empty()) throw OutsideMatrix();
        CudaErrorChecker check;
        if (nnz > 0) {
            // The cuSPARSE context is only created when there are entries to transpose.
            Cusparse::Context ctx;
            cudalib::CusparseErrorChecker::check(device::csrTranspose<T>(ctx.get(), n, n, nnz, cscValues,
                                                                         cscColPtr, cscRowInd, csrValues,
                                                                         csrRowPtr, csrColInd, cscBase));
        } else {
            // No entries means n empty rows: for n = 3 and base 1 the row pointer becomes {1, 1,
            // 1, 1}.
            const std::vector<int> rows(static_cast<std::size_t>(n) + 1, cscBase);
            check = device::memcpy(csrRowPtr, rows.data(), rows.size() * sizeof(int),
                                   device::CopyKind::HostToDevice);
        }
        if (csrBase != cscBase) {
            // The shift is +1 or -1: CSC base 1 to CSR base 0 turns row pointers {1, 3, 4} into
            // {0, 2, 3}.
            check = device::addConstant(csrRowPtr, n + 1, csrBase - cscBase);
            if (nnz > 0) check = device::addConstant(csrColInd, nnz, csrBase - cscBase);
        }
    });
}

#define VEXA_INSTANTIATE(T)                                                                                  \
    template vexaSparseStatus cudaDeviceCsc2csr(int, int, const int*, const int*, const T*, int*, int*, T*,  \
                                                int, int);
VEXA_FOR_EACH_SCALAR(VEXA_INSTANTIATE)
#undef VEXA_INSTANTIATE

} // namespace Iterative
