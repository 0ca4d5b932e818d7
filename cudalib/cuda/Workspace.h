// Device scratch memory owned by one object or one call of the cuSPARSE layer,
// released on every path by the destructor.
#pragma once

#include <cuda_runtime_api.h>
#include <cusparse.h>

#include <cstddef>

namespace cudalib::device {

class Workspace {
public:
    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace() { release(); }

    // Replaces the buffer by one of at least `bytes` bytes (none for 0). Returns a
    // cuSPARSE status, since the failure is reported as the cuSPARSE call's.
    int allocate(std::size_t bytes) {
        release();
        if (bytes == 0) return CUSPARSE_STATUS_SUCCESS;
        const cudaError_t status = cudaMalloc(&pointer_, bytes);
        if (status == cudaSuccess) return CUSPARSE_STATUS_SUCCESS;
        pointer_ = nullptr;
        // The failure is reported through the returned status; left as the last
        // error it would surface again at an unrelated later check.
        cudaGetLastError();
        return status == cudaErrorMemoryAllocation ? CUSPARSE_STATUS_ALLOC_FAILED
                                                   : CUSPARSE_STATUS_INTERNAL_ERROR;
    }

    // cudaFree waits for the work queued before it, so the buffer may be released
    // right after the call that used it was issued.
    cudaError_t release() {
        const cudaError_t status = pointer_ ? cudaFree(pointer_) : cudaSuccess;
        pointer_ = nullptr;
        return status;
    }

    void* get() const { return pointer_; }
    template <typename T> T* as(std::size_t offset = 0) const { return static_cast<T*>(pointer_) + offset; }

private:
    void* pointer_ = nullptr;
};

} // namespace cudalib::device
