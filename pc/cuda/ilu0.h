// Device ILU(0): the device library's incomplete LU with zero fill. The input
// arrays are copied into the output arrays (device to device), which are then
// factored in place: unit lower factor below the diagonal, upper factor on and
// above it. Every row's columns must be strictly increasing. The library divides
// by a missing or zero pivot as it is; the factor's pivots are then read back
// and checked as the host kernel checks them (pc/ilu0.h), with the same errors.
#pragma once

namespace pc::cuda {

// Returns the device library's status (cudalib::device::SparseNotSupported where
// it has no incomplete LU); a failed copy raises the runtime's error, a factor
// with a missing or unusable pivot the host kernel's preconditioner error.
template <typename T>
int ilu0(void* sparseHandle, int m, int n, int nnz, int base, const T* values, const int* rowPtr,
         const int* colInd, T* outValues, int* outRowPtr, int* outColInd);

} // namespace pc::cuda
