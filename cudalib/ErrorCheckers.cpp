#include "cudalib/ErrorCheckers.h"

#include "cudalib/DeviceApi.h"

namespace cudalib {

CudaErrorChecker::CudaErrorChecker() {
    (*this)();
}

void CudaErrorChecker::operator()() const {
    check(device::getLastError());
}

void CudaErrorChecker::check(int status) {
    if (status == device::Success) return;
    // The failing call also left its status as the thread's last error: consume it,
    // or the next check of the last error would report this failure a second time.
    device::getLastError();
    if (status == device::ErrorMemoryAllocation || status == 32)
        throw CudaMemoryException(device::errorString(status));
    throw CudaRuntimeException(status, device::errorString(status));
}

void CublasStatusTable::check(int status) {
    if (status == 0) return;
    if (status == 3) throw CudaMemoryException("CUBLAS Allocation Failure");
    throw CublasException(status);
}

void CusparseStatusTable::check(int status) {
    // Codes above 8 came after this table was drawn up; they keep an empty message.
    static const char* const names[] = {nullptr,
                                        "CUSPARSE_STATUS_NOT_INITIALIZED",
                                        nullptr,
                                        "CUSPARSE_STATUS_INVALID_VALUE",
                                        "CUSPARSE_STATUS_ARCH_MISMATCH",
                                        "CUSPARSE_STATUS_MAPPING_ERROR",
                                        "CUSPARSE_STATUS_EXECUTION_FAILED",
                                        "CUSPARSE_STATUS_INTERNAL_ERROR",
                                        "CUSPARSE_STATUS_MATRIX_TYPE_NOT_SUPPORTED"};
    if (status == 0) return;
    if (status == 2) throw CudaMemoryException("CUSPARSE Allocation Failure");
    if (status > 0 && status <= 8) throw CusparseException(status, names[status]);
    throw CusparseException(status, "");
}

} // namespace cudalib
