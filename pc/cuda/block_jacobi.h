// Device block Jacobi kernel: the twin of pc::host::block_jacobi, with the same
// arguments (device pointers) and the same output layout. Two kernels queued on
// the default stream: row extraction, then one thread per diagonal block inverting
// it in place.
#pragma once

namespace pc::cuda {

template <typename T>
void block_jacobi(int bs, int m, int n, int nnz, int base, const T* values, const int* rowPtr,
                  const int* colInd, T* outValues, int* outRowPtr, int* outColInd);

} // namespace pc::cuda
