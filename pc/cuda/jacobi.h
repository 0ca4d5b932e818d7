// Device Jacobi kernel: the twin of pc::host::jacobi, with the same arguments
// (device pointers). Returns once the kernel is queued on the default stream.
#pragma once

namespace pc::cuda {

template <typename T>
void jacobi(int m, int n, int nnz, int base, const T* values, const int* rowPtr, const int* colInd,
            T* outValues, int* outRowPtr, int* outColInd);

} // namespace pc::cuda
